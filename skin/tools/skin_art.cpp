// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the skin's images (our own simple artwork) into a folder, and with a
// second folder the program's icon for the desktop's icon theme there:
//   skin_art OUTPUT_FOLDER [ICON_FOLDER]
// Run through skin/tools/make-images.sh; the PNG, BMP, ICO and SVG files it
// writes are committed under skin/ and dist/icons/.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <functional>
#include <iostream>

namespace {

// Output folder for every skin image, set by main from the first argument before any drawing; Save
// joins it with a slash and the image name, so an image name may hold no folder of its own.
QString g_out;
// Counts the images and icons that could not be written; a failed write does not stop the run, and
// main turns a nonzero count into exit status 1 once every image has been tried.
int g_failures = 0;

// Colours shared across many images: kInk, for example, is the resting glyph of the toolbar
// buttons, the combo triangle, share24, setting and menu_expand, so changing one changes all of
// them at once.
const QColor kWhite(255, 255, 255);
const QColor kInk(0x4A, 0x5A, 0x6A);
const QColor kBlue(0x2F, 0x7B, 0xC4);
const QColor kBlueDark(0x1F, 0x5E, 0x9C);
const QColor kBorder(0x8F, 0xA3, 0xB4);

// QImage::save picks the file format from the name's extension (.png, .bmp, .ico here); a format
// it cannot write, or a folder it cannot write into, makes it return false, which is reported and
// counted.
void Save(const QImage& image, const QString& name) {
  if (!image.save(g_out + QLatin1Char('/') + name)) {
    std::cerr << "cannot write " << name.toStdString() << "\n";
    ++g_failures;
  }
}

// A QImage is created with undefined pixels, so the transparent fill is what keeps every unpainted
// pixel fully see-through; premultiplied ARGB is the format QPainter draws into fastest.
QImage Canvas(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Each image gets a fresh canvas and painter with antialiasing on, so no pen, brush or transform
// leaks from one image into the next; the painter must end before saving so that all drawing has
// reached the image.
void Draw(const QString& name, int w, int h, const std::function<void(QPainter&)>& paint) {
  QImage image = Canvas(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  paint(p);
  p.end();
  Save(image, name);
}

// Round caps and joins make short glyph strokes end in soft tips rather than square stubs; plain
// QPen is used where outlines must stay square.
QPen Pen(const QColor& c, qreal w) {
  QPen pen(c, w);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Caption buttons: a white glyph; hover a light disc, press a darker one.
void CaptionButtons(const QString& prefix, const std::function<void(QPainter&)>& glyph) {
  // The index s is also the state: 0 normal draws no backdrop, 1 hover and 2 press add one; the
  // files come out as prefix + state + ".png", e.g. "close1_press.png".
  const char* states[] = {"normal", "hover", "press"};
  for (int s = 0; s < 3; ++s) {
    Draw(prefix + QLatin1String(states[s]) + QStringLiteral(".png"), 28, 28, [&](QPainter& p) {
      if (s > 0) {
        // Only the close button is recognised, and only by its exact prefix: it gets an opaque red
        // backdrop, darker on press, while the others get white at alpha 46 on hover and 80 on
        // press, about 18% and 31% opaque.
        const bool close = prefix == QLatin1String("close1_");
        QColor bg = close ? QColor(0xE0, 0x4B, 0x3C) : QColor(255, 255, 255, s == 1 ? 46 : 80);
        if (close && s == 2) bg = QColor(0xB8, 0x36, 0x2A);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        // A 24-pixel square inset 2 pixels on every side of the 28-pixel canvas.
        p.drawRoundedRect(QRectF(2, 2, 24, 24), 4, 4);
      }
      // The glyph comes after the backdrop so it lies on top; the brush is cleared so closed glyph
      // shapes such as the maximize square stay outlines.
      p.setPen(Pen(kWhite, 1.6));
      p.setBrush(Qt::NoBrush);
      glyph(p);
    });
  }
}

// Tab icons are 24 x 24, a white 1.8-pixel stroke with no backdrop and a single state.
void TabIcon(const QString& name, const std::function<void(QPainter&)>& glyph) {
  Draw(name, 24, 24, [&](QPainter& p) {
    p.setPen(Pen(kWhite, 1.8));
    p.setBrush(Qt::NoBrush);
    glyph(p);
  });
}

void Arrow(QPainter& p, QPointF from, QPointF to, qreal head) {
  p.drawLine(from, to);
  const qreal angle = std::atan2(to.y() - from.y(), to.x() - from.x());
  const qreal a1 = angle + 2.5, a2 = angle - 2.5;
  p.drawLine(to, to + QPointF(head * std::cos(a1), head * std::sin(a1)));
  p.drawLine(to, to + QPointF(head * std::cos(a2), head * std::sin(a2)));
}

// Browser toolbar buttons 30 x 30: a grey glyph, blue on hover, a pressed disc.
void NavButton(const QString& name, int state, const std::function<void(QPainter&)>& glyph) {
  // State 0 draws no disc; 1 draws a light disc and 2 a darker one, and any state above 0 turns
  // the glyph from kInk to kBlueDark.
  Draw(name, 30, 30, [&](QPainter& p) {
    if (state > 0) {
      p.setPen(QPen(state == 1 ? QColor(0xB8, 0xCF, 0xE6) : QColor(0x8F, 0xB2, 0xD6), 1));
      p.setBrush(state == 1 ? QColor(0xEA, 0xF2, 0xFA) : QColor(0xD4, 0xE4, 0xF4));
      p.drawEllipse(QRectF(2.5, 2.5, 25, 25));
    }
    p.setPen(Pen(state == 0 ? kInk : kBlueDark, 2.0));
    p.setBrush(Qt::NoBrush);
    glyph(p);
  });
}

// The rectangle sits half a pixel in so its 1-pixel border falls on pixel centres and stays sharp;
// 46 x 18 plus that border fills the 47 x 19 canvas exactly, with the gradient running from top to
// bottom.
void PushButton(const QString& name, const QColor& top, const QColor& bottom, const QColor& border) {
  Draw(name, 47, 19, [&](QPainter& p) {
    QLinearGradient g(0, 0, 0, 19);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(border, 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 46, 18), 3, 3);
  });
}

// Draws one 22-pixel row of the combo sprite at height y: a 100-pixel white field, a filled button
// area from x 78, a separator at x 77.5 and a down-pointing triangle centred on x 88.
void ComboRow(QPainter& p, int y, const QColor& border, const QColor& button) {
  p.setPen(QPen(border, 1));
  p.setBrush(kWhite);
  p.drawRoundedRect(QRectF(0.5, y + 0.5, 99, 21), 2, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(button);
  p.drawRect(QRectF(78, y + 2, 20, 18));
  p.setPen(QPen(border, 1));
  p.drawLine(QPointF(77.5, y + 3), QPointF(77.5, y + 19));
  QPainterPath tri;
  tri.moveTo(84, y + 9);
  tri.lineTo(92, y + 9);
  tri.lineTo(88, y + 14);
  tri.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawPath(tri);
}

// A 48 x 64 sprite: three 16-pixel columns for normal, hot and pushed, each holding the up button
// at y 0, the track at 16, the down button at 32 and the thumb at 48.
void ScrollSprite() {
  Draw(QStringLiteral("scrollbar_v.png"), 48, 64, [](QPainter& p) {
    const QColor thumbs[] = {QColor(0xC4, 0xCC, 0xD4), QColor(0xA9, 0xB4, 0xBF), QColor(0x8E, 0x9B, 0xA8)};
    const QColor glyphs[] = {QColor(0x8A, 0x96, 0xA2), QColor(0x5B, 0x6B, 0x7A), QColor(0x3A, 0x48, 0x56)};
    for (int col = 0; col < 3; ++col) {
      const int x = col * 16;
      // track
      p.fillRect(QRect(x, 16, 16, 16), QColor(0xF1, 0xF3, 0xF5));
      // up and down buttons
      for (int row : {0, 32}) {
        p.fillRect(QRect(x, row, 16, 16), QColor(0xF1, 0xF3, 0xF5));
        // Column 0, the normal state, keeps a bare button; only hot and pushed get a rounded
        // backdrop.
        if (col > 0) {
          p.setPen(Qt::NoPen);
          p.setBrush(col == 1 ? QColor(0xE2, 0xE7, 0xEC) : QColor(0xD0, 0xD8, 0xE0));
          p.drawRoundedRect(QRectF(x + 1, row + 1, 14, 14), 2, 2);
        }
        QPainterPath tri;
        // In the top button the apex (y 5.5) lies above the base (y 10), so the triangle points
        // up; in the bottom button it lies below and points down.
        if (row == 0) {
          tri.moveTo(x + 4.5, row + 10);
          tri.lineTo(x + 11.5, row + 10);
          tri.lineTo(x + 8, row + 5.5);
        } else {
          tri.moveTo(x + 4.5, row + 6);
          tri.lineTo(x + 11.5, row + 6);
          tri.lineTo(x + 8, row + 10.5);
        }
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(glyphs[col]);
        p.drawPath(tri);
      }
      // thumb: a rounded bar whose ends stay in the 2-pixel corners
      p.fillRect(QRect(x, 48, 16, 16), QColor(0xF1, 0xF3, 0xF5));
      p.setPen(Qt::NoPen);
      p.setBrush(thumbs[col]);
      // The thumb is 8 pixels wide, centred in its 16-pixel column, and spans the full cell
      // height.
      p.drawRoundedRect(QRectF(x + 4, 48, 8, 16), 2, 2);
    }
  });
}

// The program icon on a 48-unit grid: a rounded blue tile with white hills and a
// sun. One description for the painter and for the scalable (SVG) form.
const QColor kIconTop(0x5C, 0xA8, 0xE8);
// These shapes are shared by AppIcon and AppIconSvg, so the painted sizes and the scalable icon
// always show the same picture.
const QColor kIconBottom(0x2A, 0x6F, 0xB5);
const QRectF kIconTile(2, 2, 44, 44);
const qreal kIconCorner = 10;
const QPolygonF kIconHills({QPointF(9, 34), QPointF(19, 20), QPointF(26, 29), QPointF(31, 23), QPointF(40, 34)});
const QPointF kIconSun(34, 13);
const qreal kIconSunRadius = 4;

// The scale maps the 48-unit grid onto size pixels: at size 16 the factor is 1/3, so the 44-unit
// tile spans about 14.7 pixels; the transform is never undone, so the caller's painter must not be
// reused for anything else.
void AppIcon(QPainter& p, qreal size) {
  p.scale(size / 48.0, size / 48.0);
  QLinearGradient g(0, 0, 0, 48);
  g.setColorAt(0, kIconTop);
  g.setColorAt(1, kIconBottom);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(kIconTile, kIconCorner, kIconCorner);
  p.setBrush(kWhite);
  QPainterPath hills;
  hills.addPolygon(kIconHills);
  hills.closeSubpath();
  p.drawPath(hills);
  p.drawEllipse(kIconSun, kIconSunRadius, kIconSunRadius);
}

// Builds the polygon's point list, e.g. "9,34 19,20 26,29 31,23 40,34 " before trimming, from the
// same constants the painter uses.
QString AppIconSvg() {
  QString points;
  for (const QPointF& point : kIconHills) points += QStringLiteral("%1,%2 ").arg(point.x()).arg(point.y());
  // QString::arg fills the lowest remaining placeholder at each call, so the calls must stay in
  // the order %1 to %11; %7 appears twice and one call fills both rx and ry.
  return QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">\n"
             "  <defs>\n"
             "    <linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"48\" gradientUnits=\"userSpaceOnUse\">\n"
             "      <stop offset=\"0\" stop-color=\"%1\"/>\n"
             "      <stop offset=\"1\" stop-color=\"%2\"/>\n"
             "    </linearGradient>\n"
             "  </defs>\n"
             "  <rect x=\"%3\" y=\"%4\" width=\"%5\" height=\"%6\" rx=\"%7\" ry=\"%7\" fill=\"url(#tile)\"/>\n"
             "  <polygon points=\"%8\" fill=\"#ffffff\"/>\n"
             "  <circle cx=\"%9\" cy=\"%10\" r=\"%11\" fill=\"#ffffff\"/>\n"
             "</svg>\n")
      .arg(kIconTop.name(), kIconBottom.name())
      .arg(kIconTile.x()).arg(kIconTile.y()).arg(kIconTile.width()).arg(kIconTile.height()).arg(kIconCorner)
      .arg(points.trimmed())
      .arg(kIconSun.x()).arg(kIconSun.y()).arg(kIconSunRadius);
}

// The program icon for the desktop's icon theme: FOLDER/hicolor/NxN/apps/rivadov.png
// at the usual sizes and FOLDER/hicolor/scalable/apps/rivadov.svg.
void ThemeIcons(const QString& folder) {
  // Each size gets its own canvas and folder, e.g. size 22 writes
  // FOLDER/hicolor/22x22/apps/rivadov.png, both %2 markers being filled by the same number.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
    QDir().mkpath(dir);
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    AppIcon(p, size);
    p.end();
    if (!image.save(dir + QStringLiteral("/rivadov.png"))) {
      std::cerr << "cannot write the " << size << " px icon\n";
      ++g_failures;
    }
  }
  const QString dir = folder + QStringLiteral("/hicolor/scalable/apps");
  QDir().mkpath(dir);
  QFile svg(dir + QStringLiteral("/rivadov.svg"));
  // A failed open or write is counted like a failed image and does not stop the run.
  if (!svg.open(QIODevice::WriteOnly) || svg.write(AppIconSvg().toUtf8()) < 0) {
    std::cerr << "cannot write the scalable icon\n";
    ++g_failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Set before the application object is built, because the platform is chosen at construction;
  // offscreen lets the tool run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Exactly one or two arguments; anything else prints the usage and exits with 2 before anything
  // is written.
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: skin_art OUTPUT_FOLDER [ICON_FOLDER]\n";
    return 2;
  }
  g_out = QString::fromLocal8Bit(argv[1]);
  // The result is not checked; if the folder cannot be made, every Save fails and is counted
  // instead.
  QDir().mkpath(g_out);

  // Caption buttons.
  CaptionButtons(QStringLiteral("mainmenu_"), [](QPainter& p) {
    for (int y : {9, 14, 19}) p.drawLine(QPointF(8, y), QPointF(20, y));
  });
  CaptionButtons(QStringLiteral("minsize_"), [](QPainter& p) { p.drawLine(QPointF(8, 18), QPointF(20, 18)); });
  CaptionButtons(QStringLiteral("maximize_"), [](QPainter& p) { p.drawRect(QRectF(8.5, 8.5, 11, 11)); });
  // The front window is a full square; the polyline draws only the visible top and right edges of
  // the window behind it.
  CaptionButtons(QStringLiteral("normal_"), [](QPainter& p) {
    p.drawRect(QRectF(8.5, 11.5, 9, 9));
    p.drawPolyline(QPolygonF({QPointF(11.5, 11.5), QPointF(11.5, 8.5), QPointF(20.5, 8.5),
                              QPointF(20.5, 17.5), QPointF(17.5, 17.5)}));
  });
  CaptionButtons(QStringLiteral("close1_"), [](QPainter& p) {
    p.drawLine(QPointF(9, 9), QPointF(19, 19));
    p.drawLine(QPointF(19, 9), QPointF(9, 19));
  });

  // Tab icons.
  TabIcon(QStringLiteral("ie.png"), [](QPainter& p) {  // a globe
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawEllipse(QRectF(8, 3, 8, 18));
    p.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
    p.drawLine(QPointF(5, 7.5), QPointF(19, 7.5));
    p.drawLine(QPointF(5, 16.5), QPointF(19, 16.5));
  });
  TabIcon(QStringLiteral("down.png"), [](QPainter& p) {  // arrow into a tray
    Arrow(p, QPointF(12, 3), QPointF(12, 15), 5.5);
    p.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(4, 20.5), QPointF(20, 20.5), QPointF(20, 15)}));
  });
  TabIcon(QStringLiteral("setting2.png"), [](QPainter& p) {  // a gear
    p.save();
    p.translate(12, 12);
    for (int i = 0; i < 8; ++i) {
      p.drawLine(QPointF(0, -7.5), QPointF(0, -10));
      p.rotate(45);
    }
    p.restore();
    p.drawEllipse(QPointF(12, 12), 7, 7);
    p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
  });
  TabIcon(QStringLiteral("help.png"), [](QPainter& p) {  // question mark in a circle
    p.drawEllipse(QRectF(3, 3, 18, 18));
    QPainterPath q;
    q.moveTo(9, 9.5);
    q.cubicTo(9, 6.5, 15, 6.5, 15, 9.5);
    q.cubicTo(15, 11.5, 12, 11.8, 12, 14);
    p.drawPath(q);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(12, 17.2), 0.6, 0.6);
  });
  TabIcon(QStringLiteral("watch.png"), [](QPainter& p) {  // a clock: watched, looked at again in time
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawLine(QPointF(12, 12), QPointF(12, 6.5));
    p.drawLine(QPointF(12, 12), QPointF(16, 14.5));
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(12, 12), 1.2, 1.2);
  });
  // A white triangle with its apex at the top centre (7, 0.5) and its base along the bottom edge.
  Draw(QStringLiteral("hoverArrow.png"), 14, 8, [](QPainter& p) {  // marker under the chosen tab
    QPainterPath tri;
    tri.moveTo(0, 8);
    tri.lineTo(7, 0.5);
    tri.lineTo(14, 8);
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPath(tri);
  });

  // Header: the logo is drawn squeezed into a 63 x 47 button from its 166 x 57
  // source, so it is painted pre-stretched.
  Draw(QStringLiteral("logo.png"), 166, 57, [](QPainter& p) {
    // Scaling by about 2.63 across and 1.21 down means a shape drawn on a 63 x 47 grid fills the
    // 166 x 57 image; when the layout squeezes it back into 63 x 47, it regains these proportions.
    p.scale(166.0 / 63.0, 57.0 / 47.0);
    QLinearGradient g(0, 0, 0, 47);
    g.setColorAt(0, QColor(0x5C, 0xA8, 0xE8));
    g.setColorAt(1, QColor(0x2A, 0x6F, 0xB5));
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(9.5, 2.5, 44, 42), 9, 9);
    // a picture (mountain and sun) with a download arrow
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    QPainterPath hills;
    hills.moveTo(15, 33);
    hills.lineTo(24, 20);
    hills.lineTo(30, 28);
    hills.lineTo(35, 23);
    hills.lineTo(46, 33);
    hills.closeSubpath();
    p.drawPath(hills);
    p.drawEllipse(QPointF(40, 13), 3.6, 3.6);
    p.setPen(Pen(QColor(0xFF, 0xD2, 0x7F), 2.6));
    Arrow(p, QPointF(31.5, 31), QPointF(31.5, 41), 4.5);
  });
  Draw(QStringLiteral("skin_dot200.png"), 16, 16, [](QPainter& p) {
    // The gradient centre (6,6) lies up and to the left of the circle's centre (8,8), so the light
    // part of the dot sits toward its top left.
    QRadialGradient g(QPointF(6, 6), 9);
    g.setColorAt(0, QColor(0xFF, 0x8A, 0x7A));
    g.setColorAt(1, QColor(0xE0, 0x2E, 0x1F));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(1, 1, 14, 14));
  });
  Draw(QStringLiteral("share.png"), 16, 15, [](QPainter& p) {
    p.setPen(Pen(kWhite, 1.4));
    p.drawLine(QPointF(4, 7.5), QPointF(12, 3));
    p.drawLine(QPointF(4, 7.5), QPointF(12, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    for (QPointF c : {QPointF(3.5, 7.5), QPointF(12.5, 3), QPointF(12.5, 12)}) p.drawEllipse(c, 2.4, 2.4);
  });
  // The update button shows the top-left 12 x 11 pixels of this picture.
  Draw(QStringLiteral("new.png"), 24, 23, [](QPainter& p) {
    p.setPen(Pen(kWhite, 1.4));
    QPainterPath arc;
    // Angles run counter-clockwise from three o'clock: the arc starts at 60 degrees and sweeps
    // 270, leaving a 90-degree gap where the two arrow strokes sit, all within the 12 x 11 corner
    // that is shown.
    arc.arcMoveTo(QRectF(1.5, 1, 9, 9), 60);
    arc.arcTo(QRectF(1.5, 1, 9, 9), 60, 270);
    p.drawPath(arc);
    p.drawLine(QPointF(8.5, 1.2), QPointF(8.5, 4));
    p.drawLine(QPointF(8.5, 4), QPointF(5.8, 3.6));
  });
  Draw(QStringLiteral("share24.png"), 24, 24, [](QPainter& p) {
    p.setPen(Pen(kInk, 2));
    p.drawLine(QPointF(6, 12), QPointF(18, 5));
    p.drawLine(QPointF(6, 12), QPointF(18, 19));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    for (QPointF c : {QPointF(5.5, 12), QPointF(18.5, 5), QPointF(18.5, 19)}) p.drawEllipse(c, 3.4, 3.4);
  });

  // Push buttons.
  PushButton(QStringLiteral("button_normal.png"), QColor(0xFB, 0xFC, 0xFD), QColor(0xE4, 0xEA, 0xEF), kBorder);
  PushButton(QStringLiteral("button_hover.png"), QColor(0xF2, 0xF8, 0xFE), QColor(0xD6, 0xE6, 0xF5), QColor(0x5E, 0x9B, 0xD6));
  PushButton(QStringLiteral("button_pushed.png"), QColor(0xD2, 0xE1, 0xF0), QColor(0xE8, 0xF0, 0xF8), QColor(0x3F, 0x7F, 0xBF));

  // Check boxes.
  Draw(QStringLiteral("unchecked.png"), 16, 16, [](QPainter& p) {
    p.setPen(QPen(QColor(0x7A, 0x8A, 0x99), 1));
    p.setBrush(kWhite);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
  });
  Draw(QStringLiteral("checked.png"), 16, 16, [](QPainter& p) {
    p.setPen(QPen(kBlueDark, 1));
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    p.setPen(Pen(kWhite, 1.8));
    p.drawPolyline(QPolygonF({QPointF(4.5, 8.2), QPointF(7, 10.8), QPointF(11.8, 5.2)}));
  });

  // Combo box sprite: normal, hot, pushed rows of 22 pixels.
  Draw(QStringLiteral("combo.png"), 100, 66, [](QPainter& p) {
    ComboRow(p, 0, kBorder, QColor(0xF1, 0xF4, 0xF7));
    ComboRow(p, 22, QColor(0x5E, 0x9B, 0xD6), QColor(0xE3, 0xEE, 0xF9));
    ComboRow(p, 44, QColor(0x3F, 0x7F, 0xBF), QColor(0xCF, 0xE1, 0xF3));
  });

  // List header.
  auto header = [](const QString& name, const QColor& top, const QColor& bottom) {
    // A 50 x 30 vertical gradient with a 1-pixel line along the bottom row (y 29).
    Draw(name, 50, 30, [&](QPainter& p) {
      QLinearGradient g(0, 0, 0, 30);
      g.setColorAt(0, top);
      g.setColorAt(1, bottom);
      p.fillRect(QRect(0, 0, 50, 30), g);
      p.fillRect(QRect(0, 29, 50, 1), QColor(0xC9, 0xD3, 0xDC));
    });
  };
  header(QStringLiteral("list_header_bg.png"), QColor(0xFA, 0xFB, 0xFC), QColor(0xEC, 0xF0, 0xF4));
  header(QStringLiteral("list_header_hot.png"), QColor(0xF3, 0xF8, 0xFD), QColor(0xE0, 0xEC, 0xF8));
  header(QStringLiteral("list_header_pushed.png"), QColor(0xDC, 0xE7, 0xF2), QColor(0xEC, 0xF2, 0xF8));
  Draw(QStringLiteral("list_header_sep.png"), 2, 30, [](QPainter& p) {
    // A dark line beside a white one gives the column separator its grooved look.
    p.fillRect(QRect(0, 5, 1, 20), QColor(0xC9, 0xD3, 0xDC));
    p.fillRect(QRect(1, 5, 1, 20), kWhite);
  });

  ScrollSprite();

  // Popup menu background with its 8-pixel shadow; the left 40 pixels hold a
  // light icon column.
  Draw(QStringLiteral("menu_bk.png"), 50, 30, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    // Each ring is the band between two nested rounded rectangles, a hole under QPainterPath's
    // default odd-even fill; alpha grows as 4 + i*i, from 4 at the outer edge to 53 at ring 7, so
    // the shadow darkens inward and, offset by a pixel, falls a little below the body.
    for (int i = 0; i < 8; ++i) {
      QPainterPath ring;
      ring.addRoundedRect(QRectF(i, i + 1, 50 - 2 * i, 29 - 2 * i), 6, 6);
      ring.addRoundedRect(QRectF(i + 1, i + 2, 48 - 2 * i, 27 - 2 * i), 6, 6);
      p.setBrush(QColor(0, 0, 0, 4 + i * i));
      p.drawPath(ring);
    }
    // The body and its frame sit on whole pixels, so they are drawn without antialiased blending
    // into the shadow.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(8, 8, 34, 14), kWhite);
    // White is laid 34 pixels wide first, then the light icon column covers the left 32 of it, and
    // a dark and a white line at x 40 and 41 separate the column from the body.
    p.fillRect(QRect(8, 8, 32, 14), QColor(0xF0, 0xF3, 0xF6));
    p.fillRect(QRect(40, 8, 1, 14), QColor(0xE1, 0xE6, 0xEB));
    p.fillRect(QRect(41, 8, 1, 14), kWhite);
    p.setPen(QPen(QColor(0xA8, 0xB4, 0xC0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(7, 7, 35, 15));
  });

  // Browser toolbar.
  const char* nav_states[] = {"normal", "hover", "press"};
  // NavBack and NavNext are written for all three states, using the same mirrored arrows as the
  // web buttons below.
  for (int s = 0; s < 3; ++s) {
    NavButton(QStringLiteral("NavBack_%1.png").arg(QLatin1String(nav_states[s])), s,
              [](QPainter& p) { Arrow(p, QPointF(21, 15), QPointF(9, 15), 5.5); });
    NavButton(QStringLiteral("NavNext_%1.png").arg(QLatin1String(nav_states[s])), s,
              [](QPainter& p) { Arrow(p, QPointF(9, 15), QPointF(21, 15), 5.5); });
  }
  auto refresh = [](QPainter& p) {
    QPainterPath arc;
    // The arc starts at 70 degrees and sweeps 290, leaving a gap at the top right where the arrow
    // tick at x 18.5 closes it.
    arc.arcMoveTo(QRectF(8, 8, 14, 14), 70);
    arc.arcTo(QRectF(8, 8, 14, 14), 70, 290);
    p.drawPath(arc);
    p.drawLine(QPointF(18.5, 7.5), QPointF(18.5, 11.5));
    p.drawLine(QPointF(18.5, 11.5), QPointF(14.5, 11));
  };
  // The pressed refresh image is named "click", unlike the "press" of the other toolbar buttons.
  NavButton(QStringLiteral("refresh_normal.png"), 0, refresh);
  NavButton(QStringLiteral("refresh_hover.png"), 1, refresh);
  NavButton(QStringLiteral("refresh_click.png"), 2, refresh);
  auto go = [](const QString& name, const QColor& fill) {
    Draw(name, 26, 30, [&](QPainter& p) {
      // The border is the fill colour made darker by a factor of 1.25, so each go button's outline
      // follows its own fill.
      p.setPen(QPen(fill.darker(125), 1));
      p.setBrush(fill);
      p.drawRoundedRect(QRectF(0.5, 2.5, 25, 25), 4, 4);
      p.setPen(Pen(kWhite, 2));
      Arrow(p, QPointF(7, 15), QPointF(19, 15), 5);
    });
  };
  go(QStringLiteral("webbtn_go.png"), kBlue);
  go(QStringLiteral("webbtn_go_hover.png"), QColor(0x44, 0x92, 0xDB));
  // The web buttons come in the resting state only.
  NavButton(QStringLiteral("webbtn_back.png"), 0, [](QPainter& p) { Arrow(p, QPointF(21, 15), QPointF(9, 15), 5.5); });
  NavButton(QStringLiteral("webbtn_forward.png"), 0, [](QPainter& p) { Arrow(p, QPointF(9, 15), QPointF(21, 15), 5.5); });
  NavButton(QStringLiteral("webbtn_refresh.png"), 0, refresh);

  // Settings page: the folder button inside the path field, the section icon.
  Draw(QStringLiteral("openfile.png"), 20, 18, [](QPainter& p) {
    QPainterPath folder;
    folder.moveTo(2, 4);
    folder.lineTo(8, 4);
    folder.lineTo(10, 6);
    folder.lineTo(18, 6);
    folder.lineTo(18, 15);
    folder.lineTo(2, 15);
    folder.closeSubpath();
    p.setPen(QPen(QColor(0xC2, 0x8A, 0x1E), 1));
    p.setBrush(QColor(0xF6, 0xC3, 0x4E));
    p.drawPath(folder);
    p.setBrush(QColor(0xFB, 0xD8, 0x7A));
    p.drawRect(QRectF(2.5, 8.5, 15, 6.5));
  });
  Draw(QStringLiteral("setting.png"), 16, 16, [](QPainter& p) {
    p.setPen(Pen(kInk, 1.4));
    p.save();
    p.translate(8, 8);
    for (int i = 0; i < 8; ++i) {
      p.drawLine(QPointF(0, -5), QPointF(0, -7));
      p.rotate(45);
    }
    p.restore();
    p.drawEllipse(QPointF(8, 8), 4.6, 4.6);
    p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
  });

  // Separators: 1-pixel lines.
  {
    // One-pixel separators are opaque RGB32 images; the .bmp extension makes Save write them as
    // bitmaps.
    QImage h(8, 1, QImage::Format_RGB32);
    h.fill(QColor(0xD5, 0xDD, 0xE4));
    Save(h, QStringLiteral("horizontal_border.bmp"));
    QImage v(1, 8, QImage::Format_RGB32);
    v.fill(QColor(0xD5, 0xDD, 0xE4));
    Save(v, QStringLiteral("vertical_border.bmp"));
  }

  // In the archive but named by no layout: program icon, menu expander, a spare mark.
  auto app_icon = [](QPainter& p, qreal size) { AppIcon(p, size); };
  Draw(QStringLiteral("icon.png"), 48, 48, [&](QPainter& p) { app_icon(p, 48); });
  {
    // A 32-pixel copy of the program icon; the .ico extension makes Save write it in that format,
    // and a failure is counted like any other.
    QImage icon = Canvas(32, 32);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing, true);
    app_icon(p, 32);
    p.end();
    Save(icon, QStringLiteral("icon.ico"));
  }
  Draw(QStringLiteral("menu_expand.png"), 8, 8, [](QPainter& p) {
    QPainterPath tri;
    tri.moveTo(2, 1);
    tri.lineTo(6.5, 4);
    tri.lineTo(2, 7);
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(tri);
  });
  Draw(QStringLiteral("ww.png"), 16, 16, [](QPainter& p) {
    p.setPen(Pen(kBlue, 1.5));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawLine(QPointF(4, 6), QPointF(6, 11));
    p.drawLine(QPointF(6, 11), QPointF(8, 6));
    p.drawLine(QPointF(8, 6), QPointF(10, 11));
    p.drawLine(QPointF(10, 11), QPointF(12, 6));
  });
  // The theme icons are written only when an icon folder is given, and only after every skin
  // image.
  if (argc == 3) ThemeIcons(QString::fromLocal8Bit(argv[2]));
  // Nonzero as soon as any single image or icon could not be written, even though the rest were
  // written.
  return g_failures == 0 ? 0 : 1;
}
