#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace norvel::bench {

// `count` pictures of `side` px saved in `folder` as "<prefix><i>.png": a disc `margin` px from
// the edges on a transparent ground, each in its own hue (`hueStep` degrees apart), standing in
// for the stickers' thumbnails. Their paths, in order.
inline std::vector<std::string> roundPictures(const QTemporaryDir& folder, int count, const QString& prefix,
                                              int side = 256, int margin = 20, int hueStep = 37) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setBrush(QColor::fromHsv((i * hueStep) % 360, 150, 230));
    p.drawEllipse(QRectF(margin, margin, side - 2 * margin, side - 2 * margin));
    p.end();
    const QString path = QDir(folder.path()).filePath(prefix + QString::number(i) + QStringLiteral(".png"));
    image.save(path);
    paths.push_back(path.toStdString());
  }
  return paths;
}

}  // namespace norvel::bench
