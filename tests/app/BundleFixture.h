#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Bundle.h"

namespace pv::test {

namespace fs = std::filesystem;

inline void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A bundle as the install lays it out: the program, its resources with the
// marker, and a library link, each with content of its own to check.
inline fs::path makeBundle(const fs::path& bundle, const std::string& version = "1") {
  writeFile(bundle / "bin" / "pravik", "#!/bin/sh\n# program " + version + "\n");
  fs::permissions(bundle / "bin" / "pravik", fs::perms::owner_all | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec);
  writeFile(bundle / "resources" / kBundleMarker, "");
  writeFile(bundle / "resources" / "pages" / "index.html", "<p>page " + version + "</p>");
  writeFile(bundle / "lib" / "libnote.so.1", "library " + version);
  fs::create_symlink("libnote.so.1", bundle / "lib" / "libnote.so");
  return bundle;
}

// A complete bundle of makeBundle's version 1 is at the place.
inline void expectBundleAt(const fs::path& bundle) {
  EXPECT_EQ(readFile(bundle / "bin" / "pravik"), "#!/bin/sh\n# program 1\n") << bundle;
  EXPECT_EQ(readFile(bundle / "resources" / "pages" / "index.html"), "<p>page 1</p>") << bundle;
  EXPECT_TRUE(fs::is_regular_file(bundle / "resources" / kBundleMarker)) << bundle;
}

// A temporary folder removed with everything in it, even what a test made
// unwritable.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "pravik-move-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TemporaryFolder();
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Makes a folder that not even root may change: the immutable attribute,
// which root is refused by too (plain permissions do not stop root). False
// where the file system has no such attribute.
inline bool setImmutable(const fs::path& path, bool immutable) {
  if (getuid() != 0) {
    std::error_code error;
    fs::permissions(
        path, immutable ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all,
        error);
    return !error;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

inline TemporaryFolder::~TemporaryFolder() {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) setImmutable(it->path(), false);
  }
  fs::remove_all(path_, error);
}

// The entries of a folder, by name.
inline std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pv::test
