// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures named by layouts: decoded once and kept, keyed by file name; drawn from
// image strings with a nine-grid (corner) so borders keep their size.
//
// A name is looked up in the skin archive first; a name that is an absolute path
// (an album preview in the temporary folder) is read from disk. A picture that
// cannot be found or decoded is reported once and drawn as nothing. Names holding
// "://" are addresses (the promotion button keeps one in its bkimage): they are
// never loaded and never reported.

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace rivadov {

class SkinArchive;

// The decoded picture, or a null pixmap. Window thread only.
QPixmap LoadSkinImage(const SkinArchive* archive, const QString& file);

// Loads a picture to learn its size; false when it cannot be read.
bool LoadImageSize(const SkinArchive* archive, const QString& file, QSize* size);

// Draws an image attribute value (bare name or image string) into the control
// rectangle `control` of the painter. False when nothing was drawn (empty value,
// malformed string, missing picture); faults are reported once per value.
bool DrawImageString(QPainter& painter, const QRect& control, const QString& image,
                     const SkinArchive* archive);

// Forgets every decoded picture and parsed image string (tests, skin switch).
void ClearImageCache();

}  // namespace rivadov
