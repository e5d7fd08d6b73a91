// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/picture_names.h"

#include "engine/engine.h"
#include "platform/files.h"

namespace rivadov {

FormatNaming SharedRunNames::ForFormat(const std::string& folder, bool newFolder, int album, int k) {
  return [this, folder, album, k, newFolder](const std::string& target, const std::string& extension) {
    // With newFolder, a path inside the folder (a prefix compare on the folder string) counts as
    // free without asking the disk; any other path is checked with PathExists.
    auto exists = [&](const std::string& path) {
      return (!newFolder || path.compare(0, folder.size(), folder) != 0) && PathExists(path);
    };
    std::string name;
    {
      // Only the name table is under the lock; recorded_ runs after it is released.
      std::lock_guard lock(mutex_);
      name = names_.TakeForFormat(folder, k, target, extension, engine_.Config().NumberFolders(), exists);
    }
    // A name that equals target needs no record; only a changed name is reported to recorded_.
    if (name != target) recorded_(album, k, name);
    return name;
  };
}

TakenNaming SharedRunNames::ForTaken(const std::string& own, int album, int k) {
  return [this, own, album, k](const std::string& taken, bool sameBytes) -> std::string {
    // Equal bytes give an empty name, and the existing file is left as it is.
    if (sameBytes) return {};
    // The file a stopped run named for this picture is taken over under the same name.
    if (!own.empty() && taken == own) return taken;
    std::string next;
    {
      std::lock_guard lock(mutex_);
      // The lock keeps two workers from drawing a free name from names_ at the same moment.
      next = names_.NextFree(taken, [](const std::string& path) { return PathExists(path); });
    }
    engine_.LogText("log_name_taken_stored_as", "a different file has the name %s: this picture is stored as %s",
                    {taken, next});
    recorded_(album, k, next);
    return next;
  };
}

}  // namespace rivadov
