// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The skin archive: a zip of layout files and images with flat names, read from
// memory with minizip. The program carries it as the Qt resource
// kEmbeddedSkinPath (packed from skin/ at build time).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace rivadov {

inline constexpr const char kEmbeddedSkinPath[] = ":/skin/skin.zip";

class SkinArchive {
 public:
  ~SkinArchive();
  SkinArchive(const SkinArchive&) = delete;
  SkinArchive& operator=(const SkinArchive&) = delete;

  // Opens a zip held in memory. Returns null (and a reason in *error) when the
  // bytes are not a readable zip.
  static std::shared_ptr<SkinArchive> FromBytes(const QByteArray& bytes, QString* error);
  // Opens a zip file or Qt resource (":/...").
  static std::shared_ptr<SkinArchive> FromFile(const QString& path, QString* error);

  QStringList Names() const;
  bool Contains(const QString& name) const;
  // Reads one entry (exact name first, then ignoring case). False with a reason
  // for a missing or damaged entry.
  bool Read(const QString& name, QByteArray* out, QString* error) const;

 private:
  struct Impl;
  explicit SkinArchive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The archive every window reads unless told otherwise: the embedded one, opened on
// first use (a failure is reported once and leaves it null). Tests may replace it.
std::shared_ptr<SkinArchive> DefaultSkinArchive();
void SetDefaultSkinArchive(std::shared_ptr<SkinArchive> archive);

}  // namespace rivadov
