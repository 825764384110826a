#include "platform/linux/SelectionTargets.h"

#include <algorithm>
#include <cctype>

#include "platform/Pasteboard.h"

namespace pv::selectiontargets {
namespace {

constexpr std::string_view kUtf8String = "UTF8_STRING";
constexpr std::string_view kString = "STRING";
constexpr std::string_view kText = "TEXT";
constexpr std::string_view kPlainUtf8 = "text/plain;charset=utf-8";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool isPlainUtf8(std::string_view target) {
  return equalsIgnoringCase(target, kPlainUtf8) ||
         equalsIgnoringCase(target, "text/plain;charset=UTF-8");
}

const std::string* find(const Entries& entries, std::string_view type) {
  for (const auto& [entryType, bytes] : entries) {
    if (entryType == type) return &bytes;
  }
  return nullptr;
}

}  // namespace

bool isTextOrHTML(std::string_view type) {
  return type == pasteboardtype::kString || type == pasteboardtype::kHTML;
}

std::vector<std::string> offeredTargets(const Entries& entries) {
  std::vector<std::string> targets;
  auto add = [&](std::string_view target) {
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
      targets.emplace_back(target);
    }
  };
  for (const auto& entry : entries) {
    add(entry.first);
    if (entry.first == pasteboardtype::kString) {
      for (std::string_view alias : {kUtf8String, kPlainUtf8, kText, kString}) add(alias);
    }
  }
  for (std::string_view own : {"TARGETS", "TIMESTAMP", "MULTIPLE"}) add(own);
  return targets;
}

std::optional<Answer> answerFor(const Entries& entries, const std::string& target) {
  if (const std::string* bytes = find(entries, target)) return Answer{target, *bytes, target};
  const std::string* text = find(entries, pasteboardtype::kString);
  if (!text) return std::nullopt;
  if (target == kUtf8String || target == kText) {
    return Answer{std::string(kUtf8String), *text, pasteboardtype::kString};
  }
  if (isPlainUtf8(target)) return Answer{target, *text, pasteboardtype::kString};
  if (target == kString) return Answer{target, utf8ToLatin1(*text), pasteboardtype::kString};
  return std::nullopt;
}

std::vector<ReadStep> planRead(const std::vector<std::string>& targets) {
  auto offered = [&](std::string_view target) {
    return std::find(targets.begin(), targets.end(), target) != targets.end();
  };
  std::vector<ReadStep> steps;
  // GTK's bare text/plain is ASCII only: the UTF-8 names come first.
  if (offered(kUtf8String)) steps.push_back({std::string(kUtf8String), pasteboardtype::kString});
  for (const std::string& target : targets) {
    if (isPlainUtf8(target)) {
      steps.push_back({target, pasteboardtype::kString});
      break;
    }
  }
  if (offered(pasteboardtype::kString)) {
    steps.push_back({pasteboardtype::kString, pasteboardtype::kString});
  }
  if (offered(kString)) steps.push_back({std::string(kString), pasteboardtype::kString, true});
  if (offered(pasteboardtype::kHTML))
    steps.push_back({pasteboardtype::kHTML, pasteboardtype::kHTML});

  for (const std::string& target : targets) {
    bool mime = target.find('/') != std::string::npos;
    if (target == pasteboardtype::kPasswordManagerHint) mime = true;
    if (!mime || isTextOrHTML(target) || isPlainUtf8(target)) continue;
    bool seen = std::any_of(steps.begin(), steps.end(),
                            [&](const ReadStep& step) { return step.savedAs == target; });
    if (!seen) steps.push_back({target, target});
  }
  return steps;
}

std::string latin1ToUtf8(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size());
  for (char c : latin1) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

std::string utf8ToLatin1(std::string_view utf8) {
  std::string latin1;
  latin1.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    size_t length = 1;
    if (lead >= 0xC0 && lead < 0xE0) length = 2;
    if (lead >= 0xE0 && lead < 0xF0) length = 3;
    if (lead >= 0xF0 && lead < 0xF8) length = 4;
    if (lead < 0x80) {
      latin1 += utf8[i];
    } else if (length == 2 && i + 1 < utf8.size() && lead <= 0xC3) {
      latin1 += static_cast<char>(((lead & 0x1F) << 6) |
                                  (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
    } else {
      latin1 += '?';
    }
    i += length;
  }
  return latin1;
}

}  // namespace pv::selectiontargets
