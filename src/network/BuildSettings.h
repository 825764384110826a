#pragma once

#include <optional>
#include <string>

namespace pv {

// The environment the program talks to, fixed when it is built (CMake
// cache variables); tests may lay their own over it.
struct BuildSettings {
  bool isProductionBuild = false;
  std::string productionAPIBase;
  std::string developmentAPIBase;
  std::string productionLogBase;
  std::string developmentLogBase;
  std::string productionWebBase;
  std::string developmentWebBase;

  // The settings in force: the compiled ones unless a test replaced them.
  static const BuildSettings& current();
  static const BuildSettings& compiled();

  // Only tests call this, to point the program at a server of their own;
  // none restores the compiled settings.
  static void overrideForTesting(std::optional<BuildSettings> settings);
};

bool isProductionBuild();
// The API base of the selected environment, without the version segment.
std::string apiBase();
// The log service base of the selected environment.
std::string logBase();
// The web application's base of the selected environment, for the pages
// opened in the browser.
std::string webBase();

}  // namespace pv
