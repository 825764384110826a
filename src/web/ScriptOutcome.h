#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pv {

// How one checked script call ended.
struct ScriptOutcome {
  enum class Kind {
    value,            // the script ran; `value` holds what it gave
    exception,        // it threw, or gave a value that cannot leave the page
    missingFunction,  // the function it calls does not exist in the page
    notLoaded,        // the page has not finished loading
  };
  Kind kind = Kind::value;
  // The script's value as JSON; none when it gave undefined.
  std::optional<nlohmann::json> value;
  // For the failures: one line saying what went wrong.
  std::string message;

  bool ok() const { return kind == Kind::value; }
};

}  // namespace pv
