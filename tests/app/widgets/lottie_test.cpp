#include "app/widgets/lottie_animation.h"
#include "app/widgets/td_image.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

namespace norvel {
namespace {

// A 64 x 64 animation of 30 frames: one red square filling it.
const char kRedSquare[] = R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":64,"h":64,"layers":[
  {"ty":1,"ind":1,"sc":"#ff0000","sw":64,"sh":64,"ip":0,"op":30,"st":0,
   "ks":{"o":{"a":0,"k":100},"p":{"a":0,"k":[32,32]},"a":{"a":0,"k":[32,32]},
         "s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0}}}]})";

QByteArray gzip(const QByteArray& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
  return out;
}

TEST(Lottie, ACompressedStickerDecodesAndRendersItsFrames) {
  const QByteArray tgs = gzip(kRedSquare);
  ASSERT_TRUE(looksGzipped(tgs));
  const auto animation = LottieAnimation::fromData(tgs);
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->frameCount(), 30);
  EXPECT_EQ(animation->frameRate(), 30);
  EXPECT_EQ(animation->naturalSize(), QSize(64, 64));
  const QImage frame = animation->frame(12, QSize(32, 32));
  ASSERT_EQ(frame.size(), QSize(32, 32));
  EXPECT_EQ(frame.pixelColor(16, 16).rgb(), QColor(Qt::red).rgb());
}

TEST(Lottie, StillPicturesOfStickerFilesOnDisk) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    QByteArray bytes;
    bool decodes;
  } cases[] = {
      {"sticker.tgs", gzip(kRedSquare), true},
      {"plain.json", QByteArray(kRedSquare), true},
      {"broken.tgs", gzip("{\"not\": \"lottie\"}"), false},
      {"cut.tgs", gzip(kRedSquare).left(20), false},
      {"noise.bin", QByteArray("\x1f\x8b\x08garbage", 10), false},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(c.name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    const QImage image = decodePicture(path, QSize(48, 48));
    EXPECT_EQ(!image.isNull(), c.decodes) << c.name;
    if (c.decodes) EXPECT_EQ(image.pixelColor(24, 24).rgb(), QColor(Qt::red).rgb()) << c.name;
  }
}

TEST(Lottie, InflatingStopsAtTheLimit) {
  const QByteArray big(100'000, ' ');
  EXPECT_EQ(gunzip(gzip(big), 200'000).size(), big.size());
  EXPECT_TRUE(gunzip(gzip(big), 50'000).isEmpty());
  EXPECT_TRUE(gunzip(big, 200'000).isEmpty());  // not gzip at all
}

}  // namespace
}  // namespace norvel
