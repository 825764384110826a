#include "platform/linux/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace pv {
namespace {

std::string errnoText() { return std::strerror(errno); }

}  // namespace

Status replaceFileAtomically(const std::filesystem::path& target, const std::string& text,
                             mode_t mode) {
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) {
    return Status::failure("cannot create " + target.parent_path().string() + ": " +
                           error.message());
  }
  std::string temporary = target.string() + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0)
    return Status::failure("cannot write in " + target.parent_path().string() + ": " + errnoText());
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      std::string reason = errnoText();
      ::close(fd);
      ::unlink(temporary.c_str());
      return Status::failure("cannot write " + temporary + ": " + reason);
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  fchmod(fd, mode);
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string reason = errnoText();
    ::unlink(temporary.c_str());
    return Status::failure("cannot write " + temporary + ": " + reason);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    std::string reason = errnoText();
    ::unlink(temporary.c_str());
    return Status::failure("cannot replace " + target.string() + ": " + reason);
  }
  int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return Status::success();
}

}  // namespace pv
