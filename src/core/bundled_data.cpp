// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bundled_data.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "platform/program_folder.h"

namespace rivadov {
namespace {

// A file of the shipped data and where it goes.
struct BundledFile {
  std::string target;
  QByteArray bytes;
  size_t kind = 0;  // which of the installed folders it belongs to
};

// Makes the folder `target` and its sub-folders, and gathers the files under
// `resourceFolder` to be written there. False when a folder cannot be made or
// a file read.
bool GatherBundledFolder(const QString& resourceFolder, const std::string& target, size_t kind,
                         std::vector<BundledFile>& files) {
  if (!QDir(resourceFolder).exists() || !CreateFolder(target)) return false;
  bool ok = true;
  const QDir dir(resourceFolder);
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    ok = GatherBundledFolder(dir.filePath(name), target + kPathSeparator + name.toStdString(), kind, files) &&
         ok;
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
      ok = false;
      continue;
    }
    files.push_back({target + std::string(1, kPathSeparator) + name.toStdString(), file.readAll(), kind});
  }
  return ok;
}

// Writes the gathered files, a few at once: each is written whole and synced
// before it takes its name, and at a first start the syncs are most of the
// time. `written[kind]` turns false when a file of that kind is not written.
void WriteBundledFiles(const std::vector<BundledFile>& files, std::vector<char>& written) {
  constexpr size_t kAtOnce = 4;
  std::mutex mutex;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < files.size();) {
      const BundledFile& f = files[i];
      if (WriteFileAtomic(f.target, std::string_view(f.bytes.constData(), static_cast<size_t>(f.bytes.size()))))
        continue;
      std::lock_guard lock(mutex);
      written[f.kind] = 0;
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (size_t k = 1; k < std::min(kAtOnce, files.size()); ++k) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer helpers, or none: this thread writes what they do not.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

// The folder of one kind inside a source: a resource path or a native path. A
// kind missing from an installed folder comes from the built-in copy, so a
// damaged installation never leaves an empty folder in the program folder
// (which would then be kept as the user's own).
QString SourceFolder(const std::string& source, const char* kind) {
  const QString embedded = QString::fromLatin1(kEmbeddedBundledData) + QLatin1String(kind);
  if (source.rfind(kEmbeddedBundledData, 0) == 0) return QString::fromStdString(source + kind);
  const QString installed = QString::fromStdString(source + kind);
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
  // The folder in the program folder, and the kind of shipped data it gets.
  const std::pair<const char*, const char*> kinds[] = {{"lang", "lang"}, {"help", "help"}, {"script", "scripts"}};
  std::vector<std::string> folders;
  std::vector<char> complete;
  std::vector<BundledFile> files;
  for (const auto& [folderName, kind] : kinds) {
    const std::string folder = programFolder + folderName;
    if (PathExists(folder)) continue;
    const bool gathered = GatherBundledFolder(SourceFolder(source, kind), folder, folders.size(), files);
    folders.push_back(folder);
    complete.push_back(gathered ? 1 : 0);
  }
  WriteBundledFiles(files, complete);
  std::vector<std::string> installed;
  for (size_t i = 0; i < folders.size(); ++i)
    if (complete[i]) installed.push_back(folders[i]);
  return installed;
}

}  // namespace rivadov
