#include "network/LogAttribute.h"

#include <nlohmann/json.hpp>

namespace pv::Network {
namespace {

constexpr std::array<const char*, 40> kKeys = {
    "uid",
    "subscription",
    "final_text",
    "variable_text_json",
    "variable_texts",
    "contain_files",
    "count",
    "id",
    "from_id",
    "to_id",
    "location",
    "title",
    "content",
    "note",
    "note_id",
    "expiration_option",
    "password",
    "user_id",
    "link_url",
    "message",
    "action",
    "note_ids",
    "url",
    "category_id",
    "category_name",
    "category_names",
    "shortcut_names",
    "name",
    "workspace_id",
    "is_locked",
    "from_name",
    "to_name",
    "is_favorite",
    "setting",
    "is_premium",
    "is_free_trial",
    "within_free_trial",
    "discount_premium",
    "sort_option",
    "",
};

// Joined with "," and nothing else: a comma inside a text is not escaped.
std::string joined(const LogAttribute::Texts& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    out += texts[i];
  }
  return out;
}

Json written(LogAttribute::Case kind, const LogAttribute::Value& value) {
  return std::visit(
      [kind](const auto& v) -> Json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          // A usage event is no place for a secret: only whether one was set.
          if (kind == LogAttribute::Case::password) return v.empty() ? "F" : "T";
          return v;
        } else if constexpr (std::is_same_v<V, bool>) {
          return v ? "T" : "F";
        } else if constexpr (std::is_same_v<V, int64_t>) {
          return std::to_string(v);
        } else if constexpr (std::is_same_v<V, LogAttribute::Texts>) {
          return joined(v);
        } else if constexpr (std::is_same_v<V, LogAttribute::TextMap>) {
          return Json(v);
        } else {
          return rawValue(v);
        }
      },
      value);
}

}  // namespace

const char* LogAttribute::key(Case kind) { return kKeys[static_cast<size_t>(kind)]; }

void LogAttribute::writeInto(Json& event) const {
  if (case_ == Case::json) {
    for (const auto& [entryKey, entryValue] : std::get<TextMap>(value_))
      event[entryKey] = entryValue;
    return;
  }
  event[key(case_)] = written(case_, value_);
}

}  // namespace pv::Network
