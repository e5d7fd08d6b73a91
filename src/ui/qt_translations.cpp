// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <cstdlib>

#include "core/language_packs.h"

namespace rivadov {

QString QtLocaleForLanguageId(const std::string& localid) {
  const int id = std::atoi(localid.c_str());
  // The same identifiers that choose the Chinese packs at start.
  if (id == 2052 || id == 4100) return QStringLiteral("zh_CN");
  if (id == 1028 || id == 3076 || id == 5124) return QStringLiteral("zh_TW");
  return {};
}

bool InstallQtTranslations(const LanguagePacks& lang) {
  static QPointer<QTranslator> installed;
  QString locale;
  const std::string current = lang.CurrentPackPath();
  for (const LanguagePacks::LangInfo& pack : lang.Packs())
    if (pack.file == current) locale = QtLocaleForLanguageId(pack.localid);
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed.data();
  }
  if (locale.isEmpty()) return true;  // Qt speaks English itself
  auto* translator = new QTranslator(QCoreApplication::instance());
  // "qt_zh_CN" gathers Qt's modules (qtbase_zh_CN and the others).
  if (!translator->load(QStringLiteral("qt_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
  return true;
}

}  // namespace rivadov
