#include "platform/image_info.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include "platform/files.h"

namespace rivadov {

std::optional<std::pair<int, int>> ReadImageSize(const std::string& ansiPath) {
  if (ansiPath.empty() || !FileExists(ansiPath)) return std::nullopt;
  const QString path = QString::fromUtf8(NativePath(ansiPath).c_str());
  QSize size;
  {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (reader.canRead()) size = reader.size();
  }
  if (!size.isValid()) {
    // Some readers cannot tell the size without decoding the picture.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image;
    if (reader.read(&image)) size = image.size();
  }
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  return std::make_pair(size.width(), size.height());
}

}  // namespace rivadov
