#include "support/render_png.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// A widget that paints a gradient of every channel, so a lost or swapped channel shows.
class Swatch final : public QWidget {
 public:
  explicit Swatch(bool translucent) : translucent_(translucent) {
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
  }

 private:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (int x = 0; x < width(); ++x) {
      const int alpha = translucent_ ? 40 + (x * 200) / std::max(1, width()) : 255;
      p.fillRect(x, 0, 1, height() / 2, QColor(x % 256, (x * 7) % 256, 255 - x % 256, alpha));
      p.fillRect(x, height() / 2, 1, height() - height() / 2, QColor((x * 3) % 256, 128, x % 256, alpha));
    }
  }

  bool translucent_;
};

TEST(RenderPng, TheFileHoldsExactlyTheGrabbedPixels) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  qputenv("NORVEL_PNG_DIR", QFile::encodeName(dir.path()));
  for (const bool translucent : {false, true}) {
    SCOPED_TRACE(translucent ? "translucent" : "opaque");
    Swatch swatch(translucent);
    const QImage shot = renderPng(&swatch, QSize(301, 37), QStringLiteral("swatch"));
    ASSERT_FALSE(shot.isNull());
    const QImage read(QDir(dir.path()).filePath(QStringLiteral("swatch.png")));
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.size(), shot.size());
    EXPECT_EQ(read.hasAlphaChannel(), shot.hasAlphaChannel());
    EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), shot.convertToFormat(QImage::Format_ARGB32));
  }
  qunsetenv("NORVEL_PNG_DIR");
}

TEST(RenderPng, AFolderThatCannotBeWrittenStillGivesThePicture) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A file where the folder should be: neither the folder nor the picture can be made.
  const QString blocked = QDir(dir.path()).filePath(QStringLiteral("blocked"));
  QFile file(blocked);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  qputenv("NORVEL_PNG_DIR", QFile::encodeName(blocked));
  Swatch swatch(false);
  const QImage shot = renderPng(&swatch, QSize(40, 20), QStringLiteral("swatch"));
  EXPECT_EQ(shot.size(), QSize(40, 20));
  EXPECT_FALSE(QFile::exists(QDir(blocked).filePath(QStringLiteral("swatch.png"))));
  qunsetenv("NORVEL_PNG_DIR");
}

}  // namespace
}  // namespace norvel::testing
