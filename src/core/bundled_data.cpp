// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bundled_data.h"

#include <QDir>
#include <QFile>

#include "platform/files.h"
#include "platform/program_folder.h"

namespace rivadov {
namespace {

bool CopyBundledFolder(const QString& resourceFolder, const std::string& target) {
  if (!QDir(resourceFolder).exists() || !CreateFolder(target)) return false;
  bool ok = true;
  const QDir dir(resourceFolder);
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    ok = CopyBundledFolder(dir.filePath(name), target + kPathSeparator + AnsiPath(name.toStdString())) && ok;
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
      ok = false;
      continue;
    }
    QByteArray bytes = file.readAll();
    ok = WriteFileAtomic(target + std::string(1, kPathSeparator) + AnsiPath(name.toStdString()),
                         std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))) && ok;
  }
  return ok;
}

// The folder of one kind inside a source: a resource path or a native path. A
// kind missing from an installed folder comes from the built-in copy, so a
// damaged installation never leaves an empty folder in the program folder
// (which would then be kept as the user's own).
QString SourceFolder(const std::string& source, const char* kind) {
  const QString embedded = QString::fromLatin1(kEmbeddedBundledData) + QLatin1String(kind);
  if (source.rfind(kEmbeddedBundledData, 0) == 0) return QString::fromStdString(source + kind);
  const QString installed = QString::fromStdString(NativePath(source) + kind);
  return QDir(installed).exists() ? installed : embedded;
}

}  // namespace

std::string BundledDataSource() {
  std::string installed = InstalledDataFolder(ExecutableFolder());
  return installed.empty() ? std::string(kEmbeddedBundledData) : installed;
}

std::vector<std::string> BundledFiles(const std::string& kind, const std::string& source) {
  std::vector<std::string> names;
  for (const QString& name : QDir(SourceFolder(source, kind.c_str())).entryList(QDir::Files, QDir::Name))
    names.push_back(name.toStdString());
  return names;
}

std::vector<std::string> InstallBundledData(const std::string& programFolder, const std::string& source) {
  std::vector<std::string> installed;
  const std::string lang = programFolder + "lang";
  if (!PathExists(lang) && CopyBundledFolder(SourceFolder(source, "lang"), lang)) installed.push_back(lang);
  const std::string help = programFolder + "help";
  if (!PathExists(help) && CopyBundledFolder(SourceFolder(source, "help"), help)) installed.push_back(help);
  const std::string script = programFolder + "script";
  if (!PathExists(script) && CopyBundledFolder(SourceFolder(source, "scripts"), script)) installed.push_back(script);
  return installed;
}

}  // namespace rivadov
