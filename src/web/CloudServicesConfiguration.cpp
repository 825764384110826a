/*
 * Reads the realtime database settings: the project ID and API key, both required, and, outside
 * production builds, an emulator address. That address comes from the environment or, failing
 * that, from the file. parseHostPort checks the address. loadCloudServicesConfiguration gathers
 * the file, the build switch and the environment and hands them to the parser.
 */
#include "web/CloudServicesConfiguration.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "model/document/JsonReader.h"
#include "platform/Resources.h"

namespace pv {

std::optional<std::pair<std::string, uint16_t>> parseHostPort(std::string_view text) {
  // Splitting at the last colon lets a bracketed IPv6 host keep its own colons. Example:
  // "[::1]:8080" gives host "::1" and port 8080, while "::1:8080" is rejected because the host
  // holds a colon outside brackets.
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  if (host.empty() || port.empty()) return std::nullopt;
  unsigned value = 0;
  // from_chars rejects signs and values that overflow unsigned. Requiring end to reach the end of
  // the text rejects "80x", and the range check rejects 0 and 65536. An empty host, as in "[]:80",
  // is rejected before this.
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
    return std::nullopt;
  }
  return std::make_pair(std::string(host), static_cast<uint16_t>(value));
}

Expected<CloudServicesConfiguration> parseCloudServicesConfiguration(
    std::string_view text, bool productionBuild, std::optional<std::string_view> emulatorOverride) {
  auto json = jsonread::parse(text);
  if (!json || !json->is_object()) {
    return Error{"the cloud services configuration is not a JSON object"};
  }
  CloudServicesConfiguration configuration;
  auto projectId = jsonread::string(*json, "projectId");
  auto apiKey = jsonread::string(*json, "apiKey");
  if (!projectId || projectId->empty()) {
    return Error{"the cloud services configuration has no \"projectId\" text"};
  }
  if (!apiKey || apiKey->empty()) {
    return Error{"the cloud services configuration has no \"apiKey\" text"};
  }
  configuration.projectId = *projectId;
  configuration.apiKey = *apiKey;
  // A production build returns before reading any emulator setting, so a malformed "emulatorHost"
  // in the file is no error there.
  if (productionBuild) return configuration;

  std::optional<std::string> address;
  std::string source;
  // An empty environment value counts as unset and falls through to the file.
  if (emulatorOverride && !emulatorOverride->empty()) {
    address = std::string(*emulatorOverride);
    source = "FIRESTORE_EMULATOR_HOST";
  } else if (json->contains("emulatorHost")) {
    address = jsonread::string(*json, "emulatorHost");
    source = "\"emulatorHost\"";
    // A present but non-text "emulatorHost" is an error, while an absent one means no emulator.
    if (!address) return Error{"the cloud services configuration's \"emulatorHost\" is not a text"};
  }
  if (address) {
    auto hostPort = parseHostPort(*address);
    // The message names where the address came from, the environment variable or the file key.
    if (!hostPort) return Error{source + " is not host:port: \"" + *address + "\""};
    configuration.emulatorHost = hostPort->first;
    configuration.emulatorPort = hostPort->second;
  }
  return configuration;
}

Expected<CloudServicesConfiguration> loadCloudServicesConfiguration() {
  auto path = resourcePath("cloud-services.json");
  std::ifstream file(path, std::ios::binary);
  if (!file) return Error{"cannot read the cloud services configuration " + path.string()};
  std::stringstream text;
  text << file.rdbuf();
  // getenv gives null when the variable is unset, which becomes nullopt.
  const char* emulator = std::getenv("FIRESTORE_EMULATOR_HOST");
  return parseCloudServicesConfiguration(
      text.str(), PV_IS_PRODUCTION_BUILD != 0,
      emulator ? std::optional<std::string_view>(emulator) : std::nullopt);
}

}  // namespace pv
