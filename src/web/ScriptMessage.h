#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace pv {

// What a page posted with window.webkit.messageHandlers.<name>.postMessage(body).
struct ScriptMessage {
  std::string name;
  // The body as JSON (the page's value after JSON conversion); null when
  // it had none.
  nlohmann::json body;
};

}  // namespace pv
