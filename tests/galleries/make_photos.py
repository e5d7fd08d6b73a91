#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the 24 photos of the real-gallery tests: 3 albums of 8 real JPEGs.

Every photo has its own picture (colours, shapes and its number drawn large),
its own EXIF date and a size between 1800 and 2040 pixels on the long side:
larger than any thumbnail or rendition the gallery programs make (WordPress's
largest below it is 1536, thumbsup's 1000), below WordPress's 2,560-pixel limit
so that WordPress keeps the file as uploaded. The output is the same for the
same arguments (seeded), so the sha256 sums in the manifest are stable.

  make_photos.py OUT_DIR      writes OUT_DIR/<album>/<file> and OUT_DIR/manifest.tsv
                              (album, file name, sha256, width, height, EXIF date)
"""
import datetime
import hashlib
import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFont

# Album name, first date, file names. One album name is not ASCII, one file
# name has a space and an accent, one ends in .JPG.
ALBUMS = [
    ("Été à Paris", datetime.datetime(2023, 7, 14, 10, 0, 0),
     ["paris-01.jpg", "paris-02.jpg", "café crème.jpg", "paris-04.jpg",
      "paris-05.jpg", "paris-06.jpg", "paris-07.jpg", "paris-08.jpg"]),
    ("Mountain Lakes", datetime.datetime(2023, 9, 2, 8, 30, 0),
     ["lake-01.jpg", "lake-02.jpg", "lake-03.jpg", "IMG_0042.JPG",
      "lake-05.jpg", "lake-06.jpg", "lake-07.jpg", "lake-08.jpg"]),
    ("Harbour Nights", datetime.datetime(2024, 1, 20, 19, 15, 0),
     ["harbour-01.jpg", "harbour-02.jpg", "harbour-03.jpg", "harbour-04.jpg",
      "harbour-05.jpg", "harbour-06.jpg", "harbour-07.jpg", "harbour-08.jpg"]),
]

# (width, height): landscape, portrait and square-ish, long side 1800-2040.
SIZES = [(2000, 1333), (1920, 1280), (1800, 1350), (1360, 2040),
         (2040, 1530), (1900, 1425), (1500, 2000), (1840, 1840)]

EXIF_DATETIME_ORIGINAL = 0x9003
EXIF_DATETIME_DIGITIZED = 0x9004
TIFF_DATETIME = 0x0132
TIFF_MAKE = 0x010F
TIFF_MODEL = 0x0110
EXIF_IFD = 0x8769


def font(size):
    for path in ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                 "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"):
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


def draw_photo(index, width, height, label):
    rng = random.Random(1000 + index)
    base = [rng.randrange(40, 216) for _ in range(3)]
    # A vertical gradient (sky to ground), then shapes, then the number.
    img = Image.new("RGB", (width, height))
    draw = ImageDraw.Draw(img)
    for y in range(height):
        t = y / height
        colour = tuple(int(c * (1 - t) + (255 - c) * t * 0.6) for c in base)
        draw.line([(0, y), (width, y)], fill=colour)
    for _ in range(14):
        r = rng.randrange(60, 360)
        x, y = rng.randrange(width), rng.randrange(height)
        colour = tuple(rng.randrange(256) for _ in range(3))
        if rng.random() < 0.5:
            draw.ellipse([x - r, y - r, x + r, y + r], fill=colour)
        else:
            draw.polygon([(x + r * math.cos(a), y + r * math.sin(a))
                          for a in (rng.uniform(0, 6.3) for _ in range(5))], fill=colour)
    big = font(min(width, height) // 3)
    draw.text((width // 2, height // 2), "%02d" % (index + 1), fill=(255, 255, 255),
              font=big, anchor="mm", stroke_width=8, stroke_fill=(0, 0, 0))
    draw.text((40, height - 120), label, fill=(255, 255, 255), font=font(64),
              stroke_width=3, stroke_fill=(0, 0, 0))
    return img


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_photos.py OUT_DIR")
    out = sys.argv[1]
    rows = []
    index = 0
    for album, first, files in ALBUMS:
        os.makedirs(os.path.join(out, album), exist_ok=True)
        for n, name in enumerate(files):
            width, height = SIZES[n]
            taken = first + datetime.timedelta(hours=n, minutes=7 * n)
            stamp = taken.strftime("%Y:%m:%d %H:%M:%S")
            img = draw_photo(index, width, height, "%s — %s" % (album, name))
            exif = Image.Exif()
            exif[TIFF_MAKE] = "Rivadov"
            exif[TIFF_MODEL] = "Test Camera %d" % (index % 3 + 1)
            exif[TIFF_DATETIME] = stamp
            exif[EXIF_IFD] = {EXIF_DATETIME_ORIGINAL: stamp, EXIF_DATETIME_DIGITIZED: stamp}
            path = os.path.join(out, album, name)
            img.save(path, "JPEG", quality=88, exif=exif.tobytes())
            ts = taken.timestamp()
            os.utime(path, (ts, ts))
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            rows.append((album, name, digest, width, height, stamp))
            index += 1
    with open(os.path.join(out, "manifest.tsv"), "w", encoding="utf-8") as f:
        f.write("# album\tfile\tsha256\twidth\theight\texif_date\n")
        for row in rows:
            f.write("\t".join(str(c) for c in row) + "\n")


if __name__ == "__main__":
    main()
