// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/product.h"

// The build passes both to this one file, so that a new day rebuilds only it.
#ifndef RIVADOV_VERSION
#error "the build sets RIVADOV_VERSION"
#endif
#ifndef RIVADOV_BUILD_DATE
#error "the build sets RIVADOV_BUILD_DATE"
#endif

namespace rivadov::product {

const char* Version() { return RIVADOV_VERSION; }
const char* BuildDate() { return RIVADOV_BUILD_DATE; }

}  // namespace rivadov::product
