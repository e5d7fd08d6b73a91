// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Numbered claims between the running copies of the program (which copy is
// downloading which run): a copy claims number N by a record lock on byte N of
// a lock file, and the system lets go of it when the copy ends, however it
// ends, so a crash or a kill never leaves a claim behind. Claims are the
// process's: two engines of one process share them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rivadov {

// Claims number `n` (at least 0) in the lock file at `lockFile` (made,
// private, when missing). Nothing when this process holds it now (it did
// already, or took it), or when claims cannot be kept (the file cannot be
// made, or is not the person's own: see OwnFileRefusal); else the number of
// the process that holds it.
std::optional<long> ClaimNumber(const std::string& lockFile, std::int64_t n);
// The number of this process, as ClaimNumber gives another's.
long ThisProcessNumber();
// Lets go of a claim of this process (nothing when it held none).
void ReleaseNumber(const std::string& lockFile, std::int64_t n);

}  // namespace rivadov
