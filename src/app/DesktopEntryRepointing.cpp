/*
 * Rewrites the user's desktop entries that start one program so that they start another. Each
 * entry file is read line by line. Inside the [Desktop Entry] group, an Exec value is unescaped
 * and its first argument is parsed and compared with the old program. On a match, the new program
 * is quoted and escaped and joined to the unchanged raw rest of the value. A changed file is
 * written to a temporary file beside it and renamed over it.
 */
#include "app/DesktopEntryRepointing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/Directories.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

// A value of the string type unescaped (\s \n \t \r \\), with the raw
// index of each unescaped character, so that the raw text after a part can
// be kept byte for byte.
struct Unescaped {
  std::string text;
  std::vector<size_t> rawIndex;  // one more than text: the end
};

// An unknown escape such as \x, or a lone trailing backslash, is kept as it stands.
Unescaped unescapeString(const std::string& raw) {
  Unescaped out;
  for (size_t i = 0; i < raw.size(); ++i) {
    // Each text character records the raw index where it began; for raw a\sb the text is "a b" and
    // rawIndex is 0, 1, 3, then 4 for the end.
    out.rawIndex.push_back(i);
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      char next = raw[i + 1];
      char replaced = next == 's'    ? ' '
                      : next == 'n'  ? '\n'
                      : next == 't'  ? '\t'
                      : next == 'r'  ? '\r'
                      : next == '\\' ? '\\'
                                     : '\0';
      if (replaced) {
        out.text += replaced;
        ++i;
        continue;
      }
    }
    out.text += raw[i];
  }
  out.rawIndex.push_back(raw.size());
  return out;
}

// The first argument of an unescaped Exec value and where it ends.
std::optional<std::pair<std::string, size_t>> firstArgument(const std::string& value) {
  // Only spaces are skipped here; a value made of nothing else has no program.
  size_t i = value.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  std::string argument;
  // Inside quotes a backslash makes the next character literal; a quote that is never closed gives
  // none.
  if (value[i] == '"') {
    for (++i; i < value.size() && value[i] != '"'; ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      argument += value[i];
    }
    if (i == value.size()) return std::nullopt;
    ++i;
  } else {
    // An unquoted argument ends at the first space, and its backslashes are kept as they are.
    for (; i < value.size() && value[i] != ' '; ++i) argument += value[i];
  }
  std::string program;
  // A doubled %% stands for one %, so /opt/50%%/x gives the program /opt/50%/x.
  for (size_t k = 0; k < argument.size(); ++k) {
    if (argument[k] == '%' && k + 1 < argument.size() && argument[k + 1] == '%') ++k;
    program += argument[k];
  }
  // The second value is the index in the unescaped text just past the argument (past the closing
  // quote), which execWithProgram maps back to raw text.
  return std::make_pair(program, i);
}

// The program as the first argument of an Exec value, then string-escaped.
std::optional<std::string> quotedProgram(const std::string& program) {
  // Any of these characters in the path makes the whole argument quoted.
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = program.find_first_of(kReserved) != std::string::npos;
  std::string argument = quote ? "\"" : "";
  for (unsigned char c : program) {
    // Control characters cannot be written in an entry, so they give none.
    if (c < 0x20 || c == 0x7f) return std::nullopt;
    // Inside quotes these four characters take a backslash; for example /opt/a b/x becomes "/opt/a
    // b/x" with its quotes.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
    // % is doubled whether quoted or not, the inverse of the %% step in firstArgument.
    if (c == '%') argument += '%';
    argument += char(c);
  }
  if (quote) argument += '"';
  std::string escaped;
  // The string-type escape applied last: each backslash doubles, so a quoted path's \" ends up as
  // \\" in the file.
  for (char c : argument) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return escaped;
}

std::string trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// Write beside, then rename: the desktop never reads half an entry.
Status replaceFile(const fs::path& path, const std::string& text) {
  std::string temporary = path.string() + ".XXXXXX";
  // mkstemp creates the file in the entry's own folder, so the rename replaces the entry in one
  // step.
  int fd = mkstemp(temporary.data());
  if (fd < 0) return Status::failure("cannot write beside " + path.string());
  struct stat old {};
  // Keeps the old entry's permission bits, or 0644 when the old entry cannot be read.
  fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // Each step runs even after an earlier one fails; the file is renamed only when write, fsync and
  // close all succeeded.
  written = ::fsync(fd) == 0 && written;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return Status::failure("cannot rewrite " + path.string());
  }
  return Status::success();
}

}  // namespace

std::optional<std::string> execProgram(const std::string& execValue) {
  auto argument = firstArgument(unescapeString(execValue).text);
  if (!argument) return std::nullopt;
  return argument->first;
}

std::optional<std::string> execWithProgram(const std::string& execValue,
                                           const std::string& program) {
  Unescaped value = unescapeString(execValue);
  auto argument = firstArgument(value.text);
  auto quoted = quotedProgram(program);
  if (!argument || !quoted) return std::nullopt;
  // rawIndex maps the argument's end back to the raw value, so the rest is kept byte for byte; for
  // /old/x %U the argument ends at index 6, and the new program is joined with " %U".
  return *quoted + execValue.substr(value.rawIndex[argument->second]);
}

Expected<bool> repointDesktopEntry(const fs::path& entry, const fs::path& from,
                                   const fs::path& to) {
  std::ifstream in(entry, std::ios::binary);
  if (!in) return Error{"cannot read " + entry.string()};
  std::ostringstream out;
  bool inEntry = false;
  bool changed = false;
  std::string line;
  while (std::getline(in, line)) {
    std::string content = trimmed(line);
    // A group header switches inEntry, so Exec lines in other groups are never touched.
    if (!content.empty() && content[0] == '[') inEntry = content == "[Desktop Entry]";
    size_t equals = line.find('=');
    if (inEntry && equals != std::string::npos) {
      std::string key = trimmed(line.substr(0, equals));
      std::string value = trimmed(line.substr(equals + 1));
      // A value that does not parse gives none and never equals the path; a rewritten line loses
      // any spacing around the = sign.
      if (key == "Exec" && execProgram(value) == from.string()) {
        if (auto rewritten = execWithProgram(value, to.string())) {
          line = "Exec=" + *rewritten;
          changed = true;
        }
      }
    }
    // Each line is written back ending in \n, so a changed file gains a final newline if it had
    // none.
    out << line << '\n';
  }
  // A file with no match is not rewritten at all.
  if (!changed) return false;
  if (Status replaced = replaceFile(entry, out.str()); !replaced) return Error{replaced.message};
  return true;
}

std::vector<fs::path> userDesktopEntryFolders() {
  std::vector<fs::path> folders;
  if (auto config = configHome()) folders.push_back(*config / "autostart");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // An unset or relative XDG_DATA_HOME falls back to ~/.local/share, and to nothing when HOME is
  // also empty.
  if (dataHome && fs::path(dataHome).is_absolute()) {
    folders.push_back(fs::path(dataHome) / "applications");
  } else if (home && *home) {
    folders.push_back(fs::path(home) / ".local" / "share" / "applications");
  }
  return folders;
}

void repointDesktopEntries(const fs::path& from, const fs::path& to) {
  for (const fs::path& folder : userDesktopEntryFolders()) {
    std::error_code error;
    // A folder that cannot be opened sets the error and gives an empty range, so it is skipped
    // without a message.
    for (const auto& file : fs::directory_iterator(folder, error)) {
      // is_regular_file follows links, so a .desktop link to a regular file is also read and
      // replaced.
      if (file.path().extension() != ".desktop" || !file.is_regular_file(error)) continue;
      Expected<bool> repointed = repointDesktopEntry(file.path(), from, to);
      if (!repointed) std::fprintf(stderr, "%s\n", repointed.error().message.c_str());
    }
  }
}

}  // namespace pv
