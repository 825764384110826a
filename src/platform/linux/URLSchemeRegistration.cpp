#include "platform/linux/URLSchemeRegistration.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/Resources.h"
#include "platform/linux/FileReplacement.h"

namespace pv {
namespace {

constexpr const char* kSchemeMimeType = "x-scheme-handler/macpravik";

// Runs the program with its arguments as a list, never through a shell.
Status run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForStarted(5000))
    return Status::failure(program.toStdString() + " did not start");
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished(1000);
    return Status::failure(program.toStdString() + " did not finish");
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return Status::failure(program.toStdString() +
                           " failed: " + process.readAll().trimmed().toStdString());
  return Status::success();
}

}  // namespace

std::optional<std::filesystem::path> userApplicationsDirectory() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && std::filesystem::path(dataHome).is_absolute())
    return std::filesystem::path(dataHome) / "applications";
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return std::filesystem::path(home) / ".local" / "share" / "applications";
}

std::optional<std::string> execLineFor(const std::filesystem::path& program) {
  const std::string path = program.string();
  // Quoted only where the entry format needs it: xdg-open's own fallback
  // splits the line on spaces and cannot run a quoted program.
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  bool needsQuotes = path.find_first_of(kReserved) != std::string::npos;
  std::string argument = needsQuotes ? "\"" : "";
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return std::nullopt;
    if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
    // A lone '%' would read as a field code.
    if (c == '%') argument += '%';
    argument += char(c);
  }
  if (needsQuotes) argument += '"';
  // The value is a string of the entry file, whose own escape doubles backslashes.
  std::string value;
  for (char c : argument) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return value + " %u";
}

Status registerURLScheme(const std::filesystem::path& program) {
  if (!program.is_absolute()) return Status::failure("the program's path is not absolute");
  auto exec = execLineFor(program);
  if (!exec) return Status::failure("the program's path cannot be put in a desktop entry");
  auto folder = userApplicationsDirectory();
  if (!folder) return Status::failure("no applications folder (HOME is not set)");

  std::ifstream in(resourcePath(kURLHandlerDesktopEntry), std::ios::binary);
  if (!in) return Status::failure(std::string("missing resource ") + kURLHandlerDesktopEntry);
  std::ostringstream entry;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Exec=", 0) == 0) line = "Exec=" + *exec;
    entry << line << '\n';
  }

  // Whole or not at all, as a desktop database may read the folder meanwhile.
  if (auto written = replaceFileAtomically(*folder / kURLHandlerDesktopEntry, entry.str(), 0644);
      !written)
    return written;

  QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) return Status::failure("xdg-mime is not installed");
  if (auto made = run(xdgMime, {QStringLiteral("default"), QString(kURLHandlerDesktopEntry),
                                QString(kSchemeMimeType)});
      !made)
    return made;

  QString updater = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
  if (!updater.isEmpty()) return run(updater, {QString::fromStdString(folder->string())});
  return Status::success();
}

}  // namespace pv
