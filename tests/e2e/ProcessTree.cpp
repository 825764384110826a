#include "ProcessTree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace pv::e2e {
namespace {

// The parent of every live process.
std::multimap<long, long> childrenOfAll() {
  std::multimap<long, long> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: read after the last ')'.
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    children.emplace(parent, std::atol(name.c_str()));
  }
  return children;
}

}  // namespace

std::vector<long> processTree(long pid) {
  auto children = childrenOfAll();
  std::vector<long> tree{pid};
  for (size_t i = 0; i < tree.size(); ++i) {
    auto [from, to] = children.equal_range(tree[i]);
    for (auto it = from; it != to; ++it) tree.push_back(it->second);
  }
  return tree;
}

long pssKiB(long pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  }
  return 0;
}

long ussKiB(long pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  long total = 0;
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Private_Clean:", 0) == 0) total += std::atol(line.c_str() + 14);
    if (line.rfind("Private_Dirty:", 0) == 0) total += std::atol(line.c_str() + 14);
  }
  return total;
}

long treeUssKiB(long pid) {
  long total = 0;
  for (long member : processTree(pid)) total += ussKiB(member);
  return total;
}

long treePssKiB(long pid) {
  long total = 0;
  for (long member : processTree(pid)) total += pssKiB(member);
  return total;
}

std::string commandLine(long pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

int rendererCount(long pid) {
  int count = 0;
  for (long member : processTree(pid))
    if (processType(member) == "renderer") ++count;
  return count;
}

std::string processType(long pid) {
  std::string command = commandLine(pid);
  auto at = command.find("--type=");
  if (at == std::string::npos) return "main";
  at += 7;
  return command.substr(at, command.find(' ', at) - at);
}

}  // namespace pv::e2e
