#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pv {

// How MIME-typed contents meet X11 selection targets, without a display.
// Text goes by several names on X11 (UTF8_STRING, STRING, TEXT and the
// MIME names); everything else by its MIME type.
namespace selectiontargets {

using Entries = std::vector<std::pair<std::string, std::string>>;

bool isTextOrHTML(std::string_view type);

// The targets an offer of these entries answers TARGETS with: its types in
// order, the X11 names of its text after text/plain, then TARGETS,
// TIMESTAMP and MULTIPLE.
std::vector<std::string> offeredTargets(const Entries& entries);

// What a requestor of the target gets: the X type of the property, its
// bytes, and the entry's MIME type they came from.
struct Answer {
  std::string type;
  std::string bytes;
  std::string source;
};
// None when the entries hold nothing for the target.
std::optional<Answer> answerFor(const Entries& entries, const std::string& target);

// One conversion a read makes, and the type it saves the bytes as.
struct ReadStep {
  std::string target;
  std::string savedAs;
  // STRING holds ISO 8859-1.
  bool latin1 = false;
};
// The conversions that save what an owner offering these targets holds:
// text first (its best target; the others only if that one fails), then
// HTML, then every other MIME type in the owner's order. X11's own targets
// (TARGETS, UTF8_STRING, COMPOUND_TEXT, ...) are left out, but for the
// password-manager mark.
std::vector<ReadStep> planRead(const std::vector<std::string>& targets);

std::string latin1ToUtf8(std::string_view latin1);
// Characters past U+00FF become '?'.
std::string utf8ToLatin1(std::string_view utf8);

// Whether two resource ids (windows) belong to the same X client: a client
// makes its ids from its own base, above the server's id mask.
constexpr bool sameClient(uint32_t a, uint32_t b, uint32_t resourceIdMask) {
  return (a & ~resourceIdMask) == (b & ~resourceIdMask);
}

}  // namespace selectiontargets
}  // namespace pv
