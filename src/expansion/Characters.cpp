#include "expansion/Characters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace pv {
namespace {

icu::UnicodeString toUnicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// One iterator for the process: creating one costs far more than a key.
icu::BreakIterator* characterIterator() {
  static std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(created) : nullptr;
  }();
  return iterator.get();
}

// The boundaries of the text's characters, from 0 to its length in UTF-16 units.
std::vector<int32_t> boundaries(const icu::UnicodeString& text) {
  std::vector<int32_t> out{0};
  icu::BreakIterator* iterator = characterIterator();
  if (!iterator) {
    // Without ICU's data every code point stands alone.
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
      if (i) out.push_back(i);
    }
    if (text.length()) out.push_back(text.length());
    return out;
  }
  iterator->setText(text);
  iterator->first();
  for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
    out.push_back(end);
  }
  return out;
}

bool isWhitespaceOrNewline(UChar32 c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x85 || (U_GET_GC_MASK(c) & U_GC_Z_MASK) != 0;
}

}  // namespace

std::vector<std::string> graphemeClusters(std::string_view text) {
  icu::UnicodeString unicode = toUnicode(text);
  auto bounds = boundaries(unicode);
  std::vector<std::string> out;
  for (size_t i = 1; i < bounds.size(); ++i) {
    out.push_back(toUtf8(unicode.tempSubStringBetween(bounds[i - 1], bounds[i])));
  }
  return out;
}

size_t characterCount(std::string_view text) {
  if (text.empty()) return 0;
  return boundaries(toUnicode(text)).size() - 1;
}

std::string droppingLastCharacter(std::string_view text) {
  icu::UnicodeString unicode = toUnicode(text);
  auto bounds = boundaries(unicode);
  if (bounds.size() < 2) return {};
  return toUtf8(unicode.tempSubStringBetween(0, bounds[bounds.size() - 2]));
}

std::string lastCharacters(std::string_view text, size_t count) {
  // Every character takes at least one byte: the common short buffer needs
  // no segmenting.
  if (text.size() <= count) return std::string(text);
  icu::UnicodeString unicode = toUnicode(text);
  auto bounds = boundaries(unicode);
  size_t have = bounds.size() - 1;
  if (have <= count) return std::string(text);
  return toUtf8(unicode.tempSubStringBetween(bounds[have - count], unicode.length()));
}

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
  icu::UnicodeString unicode = toUnicode(text);
  int32_t start = 0, end = unicode.length();
  while (start < end && isWhitespaceOrNewline(unicode.char32At(start))) {
    start = unicode.moveIndex32(start, 1);
  }
  while (end > start) {
    int32_t previous = unicode.moveIndex32(end, -1);
    if (!isWhitespaceOrNewline(unicode.char32At(previous))) break;
    end = previous;
  }
  return toUtf8(unicode.tempSubStringBetween(start, end));
}

std::string lowercased(std::string_view text) {
  icu::UnicodeString unicode = toUnicode(text);
  unicode.toLower(icu::Locale::getRoot());
  return toUtf8(unicode);
}

std::string canonicalForm(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString normalized = nfc->normalize(toUnicode(text), status);
  return U_SUCCESS(status) ? toUtf8(normalized) : std::string(text);
}

}  // namespace pv
