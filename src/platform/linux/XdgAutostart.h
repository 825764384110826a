#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/LoginItems.h"

namespace pv {

// Login items as XDG autostart entries: $XDG_CONFIG_HOME/autostart/
// <identifier>.desktop, whose command starts the program with
// "--launchedAtLogin". An entry marked Hidden counts as removed, as the
// desktops treat it.
class XdgAutostart final : public LoginItems {
 public:
  // The program the entries start; `folder` is the autostart folder, by
  // default the one under the XDG config home at each call.
  explicit XdgAutostart(std::filesystem::path program,
                        std::optional<std::filesystem::path> folder = std::nullopt);

  bool isEnabled(const std::string& identifier) override;
  Status registerItem(const std::string& identifier) override;
  Status unregisterItem(const std::string& identifier) override;

  // The entry's file, or none when there is no config folder to put it in.
  std::optional<std::filesystem::path> entryPath(const std::string& identifier) const;
  // The entry's text for the program.
  std::string entryText() const;

 private:
  std::filesystem::path program_;
  std::optional<std::filesystem::path> folder_;
};

// The program path as one argument of a desktop entry's Exec key.
std::string desktopExecArgument(const std::string& argument);

}  // namespace pv
