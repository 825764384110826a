#include "expansion/NormalizeImageStyles.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/text/Utf8.h"

namespace pv {
namespace {

// The tags are read as a browser's HTML tokenizer reads them, so that a ">"
// or a quote inside a quoted value never ends a tag or an attribute early:
// what the target parses is what the note held, plus the image style.

struct Attribute {
  std::string_view name;   // as written
  std::string_view value;  // as written, quotes excluded, references not decoded
  std::size_t begin = 0;   // the name's first byte
  std::size_t end = 0;     // one past the value (or the name)
};

struct Tag {
  std::string_view name;  // as written
  bool endTag = false;
  std::size_t end = 0;  // one past its closing ">"
  std::vector<Attribute> attributes;

  // The first attribute of the name: later ones are dropped by parsers.
  const Attribute* find(std::string_view wanted) const;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

const Attribute* Tag::find(std::string_view wanted) const {
  for (const Attribute& attribute : attributes) {
    if (equalsIgnoringCase(attribute.name, wanted)) return &attribute;
  }
  return nullptr;
}

// The tag whose "<" is at `at`, or none when the tag runs to the end of the
// text (which a parser drops).
std::optional<Tag> readTag(std::string_view html, std::size_t at) {
  Tag tag;
  std::size_t i = at + 1;
  if (html[i] == '/') {
    tag.endTag = true;
    ++i;
  }
  std::size_t nameBegin = i;
  while (i < html.size() && !isSpace(html[i]) && html[i] != '/' && html[i] != '>') ++i;
  tag.name = html.substr(nameBegin, i - nameBegin);
  while (i < html.size()) {
    char c = html[i];
    if (isSpace(c) || c == '/') {
      ++i;
      continue;
    }
    if (c == '>') {
      tag.end = i + 1;
      return tag;
    }
    // An attribute name; a leading "=" belongs to it.
    Attribute attribute;
    attribute.begin = i;
    ++i;
    while (i < html.size() && !isSpace(html[i]) && html[i] != '/' && html[i] != '>' &&
           html[i] != '=') {
      ++i;
    }
    attribute.name = html.substr(attribute.begin, i - attribute.begin);
    attribute.end = i;
    std::size_t j = i;
    while (j < html.size() && isSpace(html[j])) ++j;
    if (j < html.size() && html[j] == '=') {
      ++j;
      while (j < html.size() && isSpace(html[j])) ++j;
      if (j >= html.size()) return std::nullopt;
      if (html[j] == '"' || html[j] == '\'') {
        std::size_t close = html.find(html[j], j + 1);
        if (close == std::string_view::npos) return std::nullopt;
        attribute.value = html.substr(j + 1, close - j - 1);
        i = close + 1;
      } else if (html[j] == '>') {
        i = j;  // "name=>": an empty value
      } else {
        std::size_t k = j;
        while (k < html.size() && !isSpace(html[k]) && html[k] != '>') ++k;
        attribute.value = html.substr(j, k - j);
        i = k;
      }
      attribute.end = i;
    }
    tag.attributes.push_back(attribute);
  }
  return std::nullopt;
}

// Elements whose content the tokenizer reads as text up to their end tag.
bool holdsRawText(std::string_view name) {
  for (std::string_view raw : {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                               "noframes", "noscript"}) {
    if (equalsIgnoringCase(name, raw)) return true;
  }
  return false;
}

// Where the text of a raw-text element ends: at its end tag, or the end.
std::size_t rawTextEnd(std::string_view html, std::size_t from, std::string_view name) {
  for (std::size_t at = html.find("</", from); at != std::string_view::npos;
       at = html.find("</", at + 2)) {
    std::size_t after = at + 2 + name.size();
    if (startsWithIgnoringCase(html.substr(at + 2), name) &&
        (after >= html.size() || isSpace(html[after]) || html[after] == '/' ||
         html[after] == '>')) {
      return at;
    }
  }
  return html.size();
}

// One past a comment, a doctype or another "<!", "<?" or "</" construct at `at`
// that is not a tag.
std::size_t markupDeclarationEnd(std::string_view html, std::size_t at) {
  std::string_view rest = html.substr(at);
  if (rest.substr(0, 4) == "<!--") {
    if (rest.substr(4, 1) == ">") return at + 5;
    if (rest.substr(4, 2) == "->") return at + 6;
    std::size_t close = html.find("-->", at + 4);
    std::size_t bang = html.find("--!>", at + 4);
    if (bang < close) return bang + 4;
    return close == std::string_view::npos ? html.size() : close + 3;
  }
  std::size_t close = html.find('>', at + 2);
  return close == std::string_view::npos ? html.size() : close + 1;
}

// The value with numeric and the common named references decoded. Other
// references stay as written, which can only make a source look foreign.
std::string decodedValue(std::string_view raw) {
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp;", "&"},   {"lt;", "<"},  {"gt;", ">"},   {"quot;", "\""},   {"apos;", "'"},
      {"colon;", ":"}, {"sol;", "/"}, {"Tab;", "\t"}, {"NewLine;", "\n"}};
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] != '&') {
      out += raw[i++];
      continue;
    }
    std::string_view rest = raw.substr(i + 1);
    if (!rest.empty() && rest[0] == '#') {
      bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
      std::size_t j = hex ? 2 : 1;
      std::uint32_t code = 0;
      std::size_t digits = 0;
      for (; j < rest.size(); ++j, ++digits) {
        char c = rest[j];
        int digit = c >= '0' && c <= '9'                        ? c - '0'
                    : hex && lower(c) >= 'a' && lower(c) <= 'f' ? lower(c) - 'a' + 10
                                                                : -1;
        if (digit < 0) break;
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit),
                                       0x110000);
      }
      if (digits > 0) {
        bool scalar = code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        utf8::append(out, scalar ? code : 0xFFFD);
        if (j < rest.size() && rest[j] == ';') ++j;
        i += 1 + j;
        continue;
      }
    }
    bool named = false;
    for (const auto& [name, text] : kNamed) {
      if (rest.substr(0, name.size()) == name) {
        out += text;
        i += 1 + name.size();
        named = true;
        break;
      }
    }
    if (!named) out += raw[i++];
  }
  return out;
}

// Only images a target can show without running or reaching into anything
// of the user's: the web and embedded image data.
bool isPermittedImageSource(std::string_view raw) {
  std::string url = decodedValue(raw);
  // As a URL parser takes it: no tab or line break anywhere, no control or
  // space at the ends.
  std::erase_if(url, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  std::size_t first = 0;
  while (first < url.size() && static_cast<unsigned char>(url[first]) <= 0x20) ++first;
  std::string_view trimmed = std::string_view(url).substr(first);
  return startsWithIgnoringCase(trimmed, "http:") || startsWithIgnoringCase(trimmed, "https:") ||
         startsWithIgnoringCase(trimmed, "data:image/");
}

// An attribute value shown as text: no markup, references left to mean what
// they meant, a lone "&" written as one.
std::string textOfValue(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      std::size_t j = i + 1;
      bool numeric = j < raw.size() && raw[j] == '#';
      if (numeric) ++j;
      if (numeric && j < raw.size() && (raw[j] == 'x' || raw[j] == 'X')) ++j;
      std::size_t start = j;
      while (j < raw.size() && (isAsciiAlpha(raw[j]) || (raw[j] >= '0' && raw[j] <= '9'))) ++j;
      bool reference = j > start && j < raw.size() && raw[j] == ';';
      out += reference ? "&" : "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

void appendImage(std::string& out, std::string_view html, std::size_t begin, const Tag& tag) {
  std::string_view source = html.substr(begin, tag.end - begin);
  if (const Attribute* src = tag.find("src"); src && !isPermittedImageSource(src->value)) {
    if (const Attribute* alt = tag.find("alt")) out += textOfValue(alt->value);
    return;
  }
  const Attribute* style = tag.find("style");
  if (!style) {
    out += source.substr(0, source.size() - 1);
    out += " style=\"";
    out += kImageStyleDeclarations;
    out += "\">";
    return;
  }
  if (style->value.find("max-width") != std::string_view::npos) {
    out += source;
    return;
  }
  out += html.substr(begin, style->begin - begin);
  out += "style=\"";
  for (char c : style->value) {
    if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  out += ' ';
  out += kImageStyleDeclarations;
  out += '"';
  out += html.substr(style->end, tag.end - style->end);
}

}  // namespace

std::string normalizeImageStyles(const std::string& html) {
  std::string_view text(html);
  std::string out;
  out.reserve(html.size());
  std::size_t done = 0;
  std::size_t at = text.find('<');
  while (at != std::string_view::npos && at + 1 < text.size()) {
    char next = text[at + 1];
    std::size_t resume = at + 1;
    bool endTag = next == '/' && at + 2 < text.size() && isAsciiAlpha(text[at + 2]);
    if (next == '!' || next == '?' || (next == '/' && !endTag)) {
      resume = markupDeclarationEnd(text, at);
    } else if (isAsciiAlpha(next) || endTag) {
      std::optional<Tag> tag = readTag(text, at);
      if (!tag) break;
      resume = tag->end;
      if (!tag->endTag && equalsIgnoringCase(tag->name, "img")) {
        out.append(text.substr(done, at - done));
        appendImage(out, text, at, *tag);
        done = tag->end;
      } else if (!tag->endTag && equalsIgnoringCase(tag->name, "plaintext")) {
        break;
      } else if (!tag->endTag && holdsRawText(tag->name)) {
        resume = rawTextEnd(text, tag->end, tag->name);
      }
    }
    at = text.find('<', resume);
  }
  if (done == 0) return html;
  out.append(text.substr(done));
  return out;
}

}  // namespace pv
