// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/album_manifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "core/json_text.h"

namespace rivadov {

// The JSON is built by hand with two-space indentation, one picture per line. Every text goes
// through JsonString for quoting, so names with quotes or control characters stay valid.
std::string ManifestText(const ManifestAlbum& album) {
  std::string json = "{\n  \"name\": " + JsonString(album.name) +
                     ",\n  \"address\": " + JsonString(album.address) +
                     ",\n  \"date\": " + JsonString(album.dateText) +
                     ",\n  \"written\": " + JsonString(album.written) + ",\n  \"pictures\": [";
  for (size_t i = 0; i < album.pictures.size(); ++i) {
    const ManifestPicture& p = album.pictures[i];
    // Only a stored picture keeps its file name and byte count. Any other state writes a null file
    // and 0 bytes, plus a "reason" field when one is given.
    const bool stored = p.state == JournalState::kStored;
    json += std::string(i ? "," : "") + "\n    {\"file\": " + (stored ? JsonString(p.file) : "null") +
            ", \"address\": " + JsonString(p.address) +
            ", \"bytes\": " + std::to_string(stored ? p.bytes : 0) +
            ", \"state\": " + JsonString(JournalStateName(p.state));
    if (!stored && !p.reason.empty()) json += ", \"reason\": " + JsonString(p.reason);
    json += "}";
  }
  // An empty picture list stays as "[]" on the same line. Otherwise the closing bracket goes on
  // its own indented line.
  json += std::string(album.pictures.empty() ? "" : "\n  ") + "]\n}\n";
  return json;
}

// Gives nothing on a parse error, for a top-level value that is not an object, or for an "address"
// that is missing or not a string. For example, {"address": 5} gives nothing.
std::optional<std::string> ManifestAddress(const std::string& text) {
  QJsonParseError error;
  const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  if (error.error != QJsonParseError::NoError || !json.isObject()) return std::nullopt;
  const QJsonValue address = json.object().value(QStringLiteral("address"));
  if (!address.isString()) return std::nullopt;
  return address.toString().toStdString();
}

}  // namespace rivadov
