// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts (the buttons of message boxes, the folder chooser, the edit
// menus of text fields) in the language of the loaded pack, from the
// translations Qt ships (Debian's qt6-translations-l10n).
#pragma once

#include <QString>

#include <string>

namespace rivadov {

// The Qt locale name of a pack's `localid` ("zh_CN", "zh_TW"), or empty for
// English and every id Qt needs no translation for.
QString QtLocaleForLanguageId(const std::string& localid);

class LanguagePacks;

// Installs the translation of Qt's texts (the application's: Qt has one set of
// them) for the pack chosen in `lang`, and removes the one installed before.
// False when the pack needs one that is not installed.
bool InstallQtTranslations(const LanguagePacks& lang);

}  // namespace rivadov
