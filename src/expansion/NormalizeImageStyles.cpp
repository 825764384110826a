#include "expansion/NormalizeImageStyles.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <memory>
#include <optional>
#include <vector>

namespace pv {
namespace {

struct Range {
  size_t begin;
  size_t end;
};

struct Match {
  Range whole;
  std::optional<Range> group;
};

std::unique_ptr<icu::RegexPattern> compile(const char* pattern, uint32_t flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, parseError, status));
  if (U_FAILURE(status)) return nullptr;
  return compiled;
}

const icu::RegexPattern* imageTagPattern() {
  static const auto pattern = compile("<img\\b[^>]*>", UREGEX_CASE_INSENSITIVE);
  return pattern.get();
}

const icu::RegexPattern* styleMentionPattern() {
  static const auto pattern = compile("style=", UREGEX_CASE_INSENSITIVE | UREGEX_LITERAL);
  return pattern.get();
}

const icu::RegexPattern* styleAttributePattern() {
  static const auto pattern = compile("style=\"([^\"]*)\"", UREGEX_CASE_INSENSITIVE);
  return pattern.get();
}

// Matches over the UTF-8 text itself, so that positions are byte offsets
// and malformed bytes are never rewritten.
std::vector<Match> findMatches(const icu::RegexPattern& pattern, std::string_view text,
                               bool firstOnly = false) {
  std::vector<Match> matches;
  UErrorCode status = U_ZERO_ERROR;
  UText* input = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
  if (U_FAILURE(status) || !matcher) {
    utext_close(input);
    return matches;
  }
  matcher->reset(input);
  while (matcher->find(status) && U_SUCCESS(status)) {
    Match match{{static_cast<size_t>(matcher->start64(status)),
                 static_cast<size_t>(matcher->end64(status))},
                std::nullopt};
    if (matcher->groupCount() >= 1 && matcher->start64(1, status) >= 0) {
      match.group = Range{static_cast<size_t>(matcher->start64(1, status)),
                          static_cast<size_t>(matcher->end64(1, status))};
    }
    matches.push_back(match);
    if (firstOnly) break;
  }
  matcher.reset();
  utext_close(input);
  return matches;
}

std::string styledTag(std::string_view tag) {
  const icu::RegexPattern* mention = styleMentionPattern();
  if (!mention) return std::string(tag);
  if (findMatches(*mention, tag, true).empty()) {
    size_t close = tag.find('>');
    std::string out(tag.substr(0, close));
    out += " style=\"";
    out += kImageStyleDeclarations;
    out += '"';
    out += tag.substr(close);
    return out;
  }

  const icu::RegexPattern* attribute = styleAttributePattern();
  if (!attribute) return std::string(tag);
  std::vector<Match> matches = findMatches(*attribute, tag);
  if (matches.empty() || !matches.front().group) return std::string(tag);
  Range value = *matches.front().group;
  std::string_view captured = tag.substr(value.begin, value.end - value.begin);
  if (captured.find("max-width") != std::string_view::npos) return std::string(tag);

  std::string replacement = "style=\"";
  replacement += captured;
  replacement += ' ';
  replacement += kImageStyleDeclarations;
  replacement += '"';
  std::string out;
  size_t done = 0;
  for (const Match& match : matches) {
    out += tag.substr(done, match.whole.begin - done);
    out += replacement;
    done = match.whole.end;
  }
  out += tag.substr(done);
  return out;
}

}  // namespace

std::string normalizeImageStyles(const std::string& html) {
  const icu::RegexPattern* images = imageTagPattern();
  if (!images) return html;
  std::vector<Match> tags = findMatches(*images, html);
  if (tags.empty()) return html;
  std::string out;
  size_t done = 0;
  for (const Match& tag : tags) {
    out.append(html, done, tag.whole.begin - done);
    out +=
        styledTag(std::string_view(html).substr(tag.whole.begin, tag.whole.end - tag.whole.begin));
    done = tag.whole.end;
  }
  out.append(html, done, std::string::npos);
  return out;
}

}  // namespace pv
