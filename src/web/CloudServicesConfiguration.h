#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Expected.h"

namespace pv {

// Where the realtime database lives, from resources/cloud-services.json:
//   {"projectId": "...", "apiKey": "...", "emulatorHost": "127.0.0.1:8080"}
// The API key is a setting: the file in git holds a placeholder, which the
// emulator accepts; a release replaces the file.
struct CloudServicesConfiguration {
  std::string projectId;
  std::string apiKey;
  // Development builds only: the Firestore emulator to talk to instead.
  std::optional<std::string> emulatorHost;
  uint16_t emulatorPort = 0;
};

// "host:port" with a port from 1 to 65535; an IPv6 host goes in brackets.
std::optional<std::pair<std::string, uint16_t>> parseHostPort(std::string_view text);

// A production build ignores every emulator address. In a development build
// an emulator address given in the environment (FIRESTORE_EMULATOR_HOST)
// replaces the file's, so that tests reach the emulator they started.
Expected<CloudServicesConfiguration> parseCloudServicesConfiguration(
    std::string_view text, bool productionBuild, std::optional<std::string_view> emulatorOverride);

// The program's own: the resource file, the build's production switch and
// the environment.
Expected<CloudServicesConfiguration> loadCloudServicesConfiguration();

}  // namespace pv
