/*
 * Copies the Qt resource folders bundled under ":/bundled" onto disk and lists bundled files by
 * kind. CopyBundledFolder walks a resource folder depth first, subfolders before files, and writes
 * each file atomically. It keeps going after a failure and returns false if anything failed.
 * InstallBundledData installs lang, help and script only where no such path exists. A copy that
 * fails partway leaves its folder behind, so it is not retried at the next start.
 */
#include "app/bundled_data.h"

#include <QDir>
#include <QFile>

#include "platform/files.h"

namespace rivadov {
namespace {

bool CopyBundledFolder(const QString& resourceFolder, const std::string& target) {
  if (!CreateFolder(target)) return false;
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

}  // namespace

// Lists files only, sorted by name. A kind with no bundled folder gives an empty list.
std::vector<std::string> BundledFiles(const std::string& kind) {
  std::vector<std::string> names;
  for (const QString& name : QDir(":/bundled/" + QString::fromStdString(kind)).entryList(QDir::Files, QDir::Name))
    names.push_back(name.toStdString());
  return names;
}

std::vector<std::string> InstallBundledData(const std::string& programFolder) {
  std::vector<std::string> installed;
  const std::string lang = programFolder + "lang";
  if (!PathExists(lang) && CopyBundledFolder(":/bundled/lang", lang)) installed.push_back(lang);
  const std::string help = programFolder + "help";
  if (!PathExists(help) && CopyBundledFolder(":/bundled/help", help)) installed.push_back(help);
  const std::string script = programFolder + "script";
  if (!PathExists(script) && CopyBundledFolder(":/bundled/scripts", script)) installed.push_back(script);
  return installed;
}

}  // namespace rivadov
