/*
 * Copies a program's bundle into a destination folder so that the target changes in a single
 * rename. The first checks refuse a destination that is not a folder, that lies inside the bundle
 * or whose target is the bundle itself, and they refuse foreign content at the target. The bundle
 * is copied into a fresh hidden folder beside the target, then exchanged with the target or
 * renamed onto it. An older copy that cannot be exchanged is moved aside first and put back if the
 * final rename fails.
 */
#include "app/BundleMove.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "app/Bundle.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

std::string errnoText() { return std::strerror(errno); }

bool isInside(const fs::path& path, const fs::path& folder) {
  // Components are compared, not characters: folder /a/b with path /a/b/c gives true, but with
  // path /a/bc it gives false.
  auto [end, unused] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// Refuses what is at the target unless it is an older copy of the program.
Status checkTarget(const fs::path& target, const fs::path& programName) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(target, error);
  // symlink_status does not follow a link; nothing there, or a state that cannot be read, leaves
  // the target free to take.
  if (error || !fs::exists(status)) return Status::success();
  if (fs::is_symlink(status)) {
    return Status::failure(target.string() + " is a symbolic link, not a copy of Pravik.");
  }
  if (!fs::is_directory(status)) {
    return Status::failure(target.string() + " is a file, not a copy of Pravik.");
  }
  if (!isBundle(target, programName)) {
    return Status::failure(target.string() + " is a folder that is not a copy of Pravik.");
  }
  return Status::success();
}

// Copies the bundle's contents into the fresh folder, keeping its links as
// links and its files' permissions.
Status copyInto(const fs::path& bundle, const fs::path& folder) {
  std::error_code error;
  fs::copy(bundle, folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) {
    return Status::failure("cannot copy " + bundle.string() + " to " +
                           folder.parent_path().string() + ": " + error.message());
  }
  // mkdtemp made the folder mode 0700, and this gives it the bundle's own mode; an error here
  // still counts as success.
  fs::permissions(folder, fs::status(bundle, error).permissions(), error);
  return Status::success();
}

}  // namespace

Status copyBundleInto(const fs::path& bundle, const fs::path& destination,
                      const fs::path& programName) {
  const fs::path target = destination / bundle.filename();
  std::error_code error;
  if (!fs::is_directory(destination, error)) {
    return Status::failure(destination.string() + " is not a folder.");
  }
  // Both sides are resolved first, so a destination reached through a link into the bundle is
  // still caught.
  if (isInside(fs::weakly_canonical(destination, error), fs::weakly_canonical(bundle, error))) {
    return Status::failure(destination.string() + " lies inside the program's own folder.");
  }
  // equivalent compares the files themselves, so the bundle reached under another path is refused
  // as well.
  if (fs::exists(target, error) && fs::equivalent(target, bundle, error)) {
    return Status::failure(target.string() + " is the program itself.");
  }
  if (auto checked = checkTarget(target, programName); !checked) return checked;

  // The leading dot hides the folder, and mkdtemp fills in XXXXXX and creates it in the
  // destination, beside the target, so the renames below stay within one filesystem.
  std::string pattern =
      (destination / ("." + bundle.filename().string() + ".moving-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    return Status::failure("cannot write in " + destination.string() + ": " + errnoText());
  }
  const fs::path temporary = pattern;
  auto discardTemporary = [&] {
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
  };
  if (auto copied = copyInto(bundle, temporary); !copied) {
    discardTemporary();
    return copied;
  }

  bool placed = false;
  std::optional<fs::path> aside;
  // Anything present at the target, checked without following links, takes this branch;
  // checkTarget has already allowed only an older copy.
  if (fs::exists(fs::symlink_status(target, error))) {
    // One step: the new copy takes the older one's place, and the older one
    // the temporary name, whence it is removed.
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      placed = true;
      discardTemporary();
    } else {
      // The older copy goes aside whole before it is removed: removing it in
      // place could empty it part way and still fail at its top folder.
      std::string name =
          (destination / ("." + bundle.filename().string() + ".old-XXXXXX")).string();
      std::string reason;
      // The aside name is made as an empty folder that rename then replaces; if the rename fails,
      // that empty folder is removed and the reason is kept.
      if (!mkdtemp(name.data())) {
        reason = errnoText();
      } else if (::rename(target.c_str(), name.c_str()) != 0) {
        reason = errnoText();
        ::rmdir(name.c_str());
      } else {
        aside = name;
      }
      if (!aside) {
        discardTemporary();
        return Status::failure("cannot replace the older copy at " + target.string() + ": " +
                               reason);
      }
    }
  }
  // Runs when the target was empty or its older copy was moved aside; RENAME_NOREPLACE fails
  // rather than overwrite anything that appeared at the target meanwhile.
  if (!placed &&
      renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    std::string reason = errnoText();
    discardTemporary();
    // The older copy goes back to the target, so the failure leaves the destination as it found
    // it.
    if (aside) ::rename(aside->c_str(), target.c_str());
    return Status::failure("cannot put the copy in place at " + target.string() + ": " + reason);
  }
  // The aside copy is removed only once the new copy is in place; an error from this removal is
  // not reported.
  if (aside) fs::remove_all(*aside, error);
  return Status::success();
}

void removeOldBundle(const fs::path& bundle) {
  std::error_code error;
  // The bundle is removed only when this process can write its parent folder; otherwise, or on a
  // removal error, nothing is reported.
  if (access(bundle.parent_path().c_str(), W_OK) == 0) fs::remove_all(bundle, error);
}

}  // namespace pv
