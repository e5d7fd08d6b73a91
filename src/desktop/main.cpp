// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov: the desktop program.
#include "desktop/desktop_app.h"

int main(int argc, char** argv) { return rivadov::RunDesktop(argc, argv); }
