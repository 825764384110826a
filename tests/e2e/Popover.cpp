#include "Popover.h"

#include "Desktop.h"
#include "support/ShellOutput.h"

namespace pv::e2e::popover {

bool press(long pid, const std::string& button) {
  return run(std::string(PV_POPOVER_TOOL) + " " + std::to_string(pid) + " press " + quoted(button) +
             " 2>/dev/null");
}

std::optional<std::string> valueOf(long pid, const std::string& label) {
  std::string command = std::string(PV_POPOVER_TOOL) + " " + std::to_string(pid) + " text " +
                        quoted(label) + " 2>/dev/null";
  std::string value = test::shellOutput(command + " || echo '\x01'");
  if (value == "\x01" || value.empty()) return std::nullopt;
  return value;
}

bool shows(long pid, const std::string& name) {
  std::string names = test::shellOutput(std::string(PV_POPOVER_TOOL) + " " + std::to_string(pid) +
                                        " names 2>/dev/null");
  return names.find("'" + name + "'") != std::string::npos;
}

}  // namespace pv::e2e::popover
