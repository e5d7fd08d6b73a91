# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Packs the files named in LIST (relative to the working folder) into the flat
# zip OUTPUT. Written under a temporary name first, so a failed run never leaves
# a half-written archive behind.
file(READ ${LIST} files)
file(ARCHIVE_CREATE OUTPUT ${OUTPUT}.tmp PATHS ${files} FORMAT zip MTIME 0)
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
