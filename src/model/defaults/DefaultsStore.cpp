#include "model/defaults/DefaultsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "model/document/JsonString.h"

namespace pv {
namespace {

// Deeper than any value the program keeps. Encoding, decoding and copying a
// value recurse once per level, so deeper values and files are refused
// rather than let them exhaust the stack at every start.
constexpr size_t kMaxValueDepth = 100;
// On disk each dictionary level is two: the wrapper and its members.
constexpr size_t kMaxStoredDepth = 2 * kMaxValueDepth;

// What replaceFileAtomically names its temporary file: the target's name,
// ".tmp-" and six characters from mkstemp.
constexpr std::string_view kTemporaryInfix = ".tmp-";

bool isTemporaryOf(const std::string& name, const std::string& target) {
  if (name.size() != target.size() + kTemporaryInfix.size() + 6) return false;
  if (name.compare(0, target.size(), target) != 0) return false;
  if (name.compare(target.size(), kTemporaryInfix.size(), kTemporaryInfix) != 0) return false;
  for (size_t i = target.size() + kTemporaryInfix.size(); i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// Temporary files of writes that died before their rename. A write takes
// milliseconds, so one untouched for a minute is no longer in use.
void removeStaleTemporaries(const std::filesystem::path& path) {
  std::error_code ec;
  const auto cutoff = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
  const std::string target = path.filename().string();
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
    if (!isTemporaryOf(entry.path().filename().string(), target)) continue;
    auto modified = entry.last_write_time(ec);
    if (!ec && modified < cutoff && entry.is_regular_file(ec)) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
}

// On disk a JSON object is always a one-member wrapper that names what it
// holds, so that bytes and odd doubles cannot be mistaken for a dictionary:
// {"dict": {...}}, {"data": "<hex>"}, {"double": "nan" | "inf" | "-inf"}.
// Every other value is written as itself.
Json encode(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      Json members = Json::object();
      for (const auto& [key, member] : value.items()) members[key] = encode(member);
      return Json{{"dict", std::move(members)}};
    }
    case Json::value_t::array: {
      Json elements = Json::array();
      for (const auto& element : value) elements.push_back(encode(element));
      return elements;
    }
    case Json::value_t::binary: {
      static const char* kDigits = "0123456789abcdef";
      std::string hex;
      for (uint8_t byte : value.get_binary()) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
      }
      return Json{{"data", hex}};
    }
    case Json::value_t::number_float: {
      double d = value.get<double>();
      if (std::isnan(d)) return Json{{"double", "nan"}};
      if (std::isinf(d)) return Json{{"double", d > 0 ? "inf" : "-inf"}};
      return value;
    }
    default:
      return value;
  }
}

std::optional<Json> decodeHex(const std::string& hex) {
  if (hex.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return Json::binary(std::move(bytes));
}

// None for a form that encode never writes.
std::optional<Json> decode(const Json& stored) {
  switch (stored.type()) {
    case Json::value_t::object: {
      if (stored.size() != 1) return std::nullopt;
      auto member = stored.begin();
      const std::string& tag = member.key();
      const Json& inner = member.value();
      if (tag == "dict" && inner.is_object()) {
        Json members = Json::object();
        for (const auto& [key, member] : inner.items()) {
          auto decoded = decode(member);
          if (!decoded) return std::nullopt;
          members[key] = std::move(*decoded);
        }
        return members;
      }
      if (tag == "data" && inner.is_string()) return decodeHex(inner.get<std::string>());
      if (tag == "double" && inner.is_string()) {
        const auto& text = inner.get_ref<const std::string&>();
        if (text == "nan") return Json(std::nan(""));
        if (text == "inf") return Json(HUGE_VAL);
        if (text == "-inf") return Json(-HUGE_VAL);
      }
      return std::nullopt;
    }
    case Json::value_t::array: {
      Json elements = Json::array();
      for (const auto& element : stored) {
        auto decoded = decode(element);
        if (!decoded) return std::nullopt;
        elements.push_back(std::move(*decoded));
      }
      return elements;
    }
    case Json::value_t::number_unsigned: {
      // Parsed non-negative integers come back unsigned; they are integers.
      auto u = stored.get<uint64_t>();
      if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
      return Json(static_cast<int64_t>(u));
    }
    case Json::value_t::discarded:
    case Json::value_t::binary:
      return std::nullopt;
    default:
      return stored;
  }
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Write to a temporary file beside the target, flush it to the disk, then
// rename it over the target and flush the folder, so that the target is
// always either the old file or the new one.
bool replaceFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string temporary = path.string() + std::string(kTemporaryInfix) + "XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

DefaultsStore::DefaultsStore(std::optional<std::filesystem::path> path) : path_(std::move(path)) {
  if (!path_) return;
  removeStaleTemporaries(*path_);
  std::ifstream in(*path_, std::ios::binary);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  // Parsing keeps a stack of its own; decoding recurses, so an entry nested
  // too deeply is dropped before it, alone.
  auto parsed = jsonread::parse(text.str());
  if (!parsed || !parsed->is_object()) return;
  for (const auto& [key, stored] : parsed->items()) {
    if (jsonDepthExceeds(stored, kMaxStoredDepth)) continue;
    if (auto value = decode(stored)) values_[key] = std::move(*value);
  }
}

std::optional<Json> DefaultsStore::object(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool DefaultsStore::set(const std::string& key, Json value) {
  if (jsonDepthExceeds(value, kMaxValueDepth)) return false;
  std::lock_guard lock(mutex_);
  values_[key] = std::move(value);
  return writeFile();
}

void DefaultsStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (values_.erase(key)) writeFile();
}

bool DefaultsStore::synchronize() {
  std::lock_guard lock(mutex_);
  return writeFile();
}

bool DefaultsStore::writeFile() {
  if (!path_) return true;
  Json file = Json::object();
  for (const auto& [key, value] : values_) file[key] = encode(value);
  // Texts that are not UTF-8 are replaced rather than making the write fail.
  return replaceFileAtomically(*path_, file.dump(2, ' ', false, Json::error_handler_t::replace));
}

}  // namespace pv
