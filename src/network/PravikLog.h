#pragma once

#include <nlohmann/json.hpp>

#include "network/APIDefinition.h"

namespace pv {

// A usage event posted to the log service.
class PravikLog final : public APIDefinition {
 public:
  using Result = EmptyResult;

  explicit PravikLog(Json param) : param(std::move(param)) {}

  std::string path() const override { return "log"; }
  QZHTTPMethod method() const override { return QZHTTPMethod::post; }
  std::optional<Json> parameters() const override { return param; }
  std::optional<std::string> baseURL() const override;

  // The event dictionary: text keys, values of any JSON type.
  Json param;
};

}  // namespace pv
