// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/skin_archive.h"

#include "toolkit/toolkit_log.h"

#include <QFile>
#include <QHash>

#include <minizip/unzip.h>

#include <cstring>
#include <mutex>

namespace rivadov {
namespace {

// An entry larger than this is treated as damage, not allocated.
constexpr uLong kMaxEntrySize = 64u * 1024u * 1024u;

// minizip reads the archive from this buffer through the callbacks below.
struct MemoryStream {
  // The whole archive in memory; pos is the read cursor minizip moves through the callbacks.
  QByteArray bytes;
  ZPOS64_T pos = 0;
};

// The opaque pointer (the MemoryStream) becomes the stream handle; file name and mode are ignored.
voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* s = static_cast<MemoryStream*>(stream);
  const ZPOS64_T total = static_cast<ZPOS64_T>(s->bytes.size());
  // At or past the end 0 bytes come back; otherwise up to size bytes, fewer near the end.
  if (s->pos >= total) return 0;
  const ZPOS64_T left = total - s->pos;
  const uLong n = static_cast<uLong>(left < size ? left : size);
  std::memcpy(buf, s->bytes.constData() + s->pos, n);
  s->pos += n;
  return n;
}

// Writes always report 0 bytes; the stream is only read.
uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) {
  return static_cast<MemoryStream*>(stream)->pos;
}

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<MemoryStream*>(stream);
  const ZPOS64_T total = static_cast<ZPOS64_T>(s->bytes.size());
  ZPOS64_T base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = total; break;
    default: return -1;
  }
  const ZPOS64_T target = base + offset;
  // A target past the end fails with -1 and leaves pos unchanged; seeking exactly to the end is
  // allowed.
  if (target > total) return -1;
  s->pos = target;
  return 0;
}

// Nothing to close: the buffer belongs to Impl.
int ZCALLBACK MemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

}  // namespace

struct SkinArchive::Impl {
  MemoryStream stream;
  unzFile zip = nullptr;
  // Keys are names as stored; directory entries are not kept.
  QHash<QString, unz64_file_pos> entries;       // exact names
  // Allows lookups ignoring case; when two names differ only by case, the later one wins here.
  QHash<QString, QString> lower_names;          // lower-case name -> exact name
  // Read first moves the handle's single current-file cursor and then reads, so two reads at once
  // would interleave.
  mutable std::mutex lock;                      // minizip keeps one cursor

  // Runs before the members are destroyed, so the stream is still alive while minizip closes.
  ~Impl() {
    if (zip) unzClose(zip);
  }
};

SkinArchive::SkinArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SkinArchive::~SkinArchive() = default;

std::shared_ptr<SkinArchive> SkinArchive::FromBytes(const QByteArray& bytes, QString* error) {
  auto impl = std::make_unique<Impl>();
  impl->stream.bytes = bytes;
  zlib_filefunc64_def funcs;
  funcs.zopen64_file = MemOpen;
  funcs.zread_file = MemRead;
  funcs.zwrite_file = MemWrite;
  funcs.ztell64_file = MemTell;
  funcs.zseek64_file = MemSeek;
  funcs.zclose_file = MemClose;
  funcs.zerror_file = MemError;
  // Impl lives on the heap and only its pointer moves, so this address stays valid as long as zip.
  funcs.opaque = &impl->stream;
  // The name only reaches MemOpen, which ignores it.
  impl->zip = unzOpen2_64("skin", &funcs);
  if (!impl->zip) {
    *error = QStringLiteral("not a readable zip archive (%1 bytes)").arg(bytes.size());
    return nullptr;
  }
  int rc = unzGoToFirstFile(impl->zip);
  while (rc == UNZ_OK) {
    char name[512];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(impl->zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      break;
    }
    unz64_file_pos pos;
    // An entry whose position cannot be taken is left out without an error.
    if (unzGetFilePos64(impl->zip, &pos) == UNZ_OK) {
      const QString n = QString::fromUtf8(name);
      if (!n.endsWith(QLatin1Char('/'))) {
        impl->entries.insert(n, pos);
        impl->lower_names.insert(n.toLower(), n);
      }
    }
    rc = unzGoToNextFile(impl->zip);
  }
  // The loop normally ends with UNZ_END_OF_LIST_OF_FILE; the break on unreadable entry info leaves
  // rc at UNZ_OK, which keeps the entries read so far.
  if (rc != UNZ_END_OF_LIST_OF_FILE && rc != UNZ_OK) {
    *error = QStringLiteral("damaged zip directory (code %1)").arg(rc);
    return nullptr;
  }
  // Plain new because the constructor is private.
  return std::shared_ptr<SkinArchive>(new SkinArchive(std::move(impl)));
}

std::shared_ptr<SkinArchive> SkinArchive::FromFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    return nullptr;
  }
  return FromBytes(file.readAll(), error);
}

QStringList SkinArchive::Names() const {
  // Sorted because QHash gives no fixed order.
  QStringList names = impl_->entries.keys();
  names.sort();
  return names;
}

bool SkinArchive::Contains(const QString& name) const {
  return impl_->entries.contains(name) || impl_->lower_names.contains(name.toLower());
}

bool SkinArchive::Read(const QString& name, QByteArray* out, QString* error) const {
  auto it = impl_->entries.constFind(name);
  if (it == impl_->entries.constEnd()) {
    auto lower = impl_->lower_names.constFind(name.toLower());
    // Case-insensitive hits are turned back into the exact name before the position lookup.
    if (lower != impl_->lower_names.constEnd()) it = impl_->entries.constFind(*lower);
  }
  if (it == impl_->entries.constEnd()) {
    *error = QStringLiteral("'%1' is not in the skin archive").arg(name);
    return false;
  }
  // Locked only for the minizip calls; the name tables are not changed after FromBytes.
  std::lock_guard<std::mutex> lock(impl_->lock);
  unz64_file_pos pos = *it;
  unz_file_info64 info;
  if (unzGoToFilePos64(impl_->zip, &pos) != UNZ_OK ||
      unzGetCurrentFileInfo64(impl_->zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      info.uncompressed_size > kMaxEntrySize || unzOpenCurrentFile(impl_->zip) != UNZ_OK) {
    *error = QStringLiteral("'%1' in the skin archive is damaged").arg(name);
    return false;
  }
  // Filled in a loop because one unzReadCurrentFile call may return fewer bytes; 0 or an error
  // before the buffer is full counts as damage.
  QByteArray data(static_cast<int>(info.uncompressed_size), Qt::Uninitialized);
  int got = 0;
  bool ok = true;
  while (got < data.size()) {
    const int n = unzReadCurrentFile(impl_->zip, data.data() + got,
                                     static_cast<unsigned>(data.size() - got));
    if (n <= 0) {
      ok = false;
      break;
    }
    got += n;
  }
  // Closing checks the CRC once the whole entry was read.
  if (unzCloseCurrentFile(impl_->zip) != UNZ_OK) ok = false;
  if (!ok) {
    *error = QStringLiteral("'%1' in the skin archive is damaged").arg(name);
    return false;
  }
  *out = data;
  return true;
}

namespace {

std::mutex g_default_lock;
// Makes a failed open happen and be logged once; later calls return null without retrying.
bool g_default_tried = false;
std::shared_ptr<SkinArchive> g_default;

}  // namespace

std::shared_ptr<SkinArchive> DefaultSkinArchive() {
  std::lock_guard<std::mutex> lock(g_default_lock);
  if (!g_default && !g_default_tried) {
    g_default_tried = true;
    QString error;
    g_default = SkinArchive::FromFile(QString::fromLatin1(kEmbeddedSkinPath), &error);
    if (!g_default) ToolkitLog(QStringLiteral("skin archive: %1").arg(error));
  }
  return g_default;
}

void SetDefaultSkinArchive(std::shared_ptr<SkinArchive> archive) {
  std::lock_guard<std::mutex> lock(g_default_lock);
  g_default = std::move(archive);
  // Setting the flag also stops the embedded archive from being opened later, even when the given
  // archive is null.
  g_default_tried = true;
}

}  // namespace rivadov
