#include "network/BuildSettings.h"

namespace pv {
namespace {

std::optional<BuildSettings>& override() {
  static std::optional<BuildSettings> settings;
  return settings;
}

}  // namespace

const BuildSettings& BuildSettings::compiled() {
  static const BuildSettings settings{
      PV_IS_PRODUCTION_BUILD != 0, PV_PRODUCTION_API_BASE,  PV_DEVELOPMENT_API_BASE,
      PV_PRODUCTION_LOG_BASE,      PV_DEVELOPMENT_LOG_BASE, PV_PRODUCTION_WEB_BASE,
      PV_DEVELOPMENT_WEB_BASE,
  };
  return settings;
}

const BuildSettings& BuildSettings::current() { return override() ? *override() : compiled(); }

void BuildSettings::overrideForTesting(std::optional<BuildSettings> settings) {
  override() = std::move(settings);
}

bool isProductionBuild() { return BuildSettings::current().isProductionBuild; }

std::string apiBase() {
  const auto& settings = BuildSettings::current();
  return settings.isProductionBuild ? settings.productionAPIBase : settings.developmentAPIBase;
}

std::string logBase() {
  const auto& settings = BuildSettings::current();
  return settings.isProductionBuild ? settings.productionLogBase : settings.developmentLogBase;
}

std::string webBase() {
  const auto& settings = BuildSettings::current();
  return settings.isProductionBuild ? settings.productionWebBase : settings.developmentWebBase;
}

}  // namespace pv
