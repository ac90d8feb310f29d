#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace rlottie {
class Animation;
}

namespace norvel {

// One Lottie animation (an animated sticker): plain JSON, or the gzip-compressed JSON of .tgs
// files (inflated with zlib, at most 16 MB). Renders frames with rlottie. UI thread only.
class LottieAnimation {
 public:
  static constexpr qsizetype kMaxJsonBytes = 16 * 1024 * 1024;

  // Nothing when the bytes are not a Lottie animation.
  static std::unique_ptr<LottieAnimation> fromData(const QByteArray& bytes);
  static std::unique_ptr<LottieAnimation> fromFile(const QString& path);
  ~LottieAnimation();

  int frameCount() const;
  double frameRate() const;
  QSize naturalSize() const;
  QImage frame(int index, QSize size) const;

 private:
  explicit LottieAnimation(std::unique_ptr<rlottie::Animation> animation);
  std::unique_ptr<rlottie::Animation> animation_;
};

// Whether `bytes` start like gzip data.
bool looksGzipped(const QByteArray& bytes);
// The whole inflated gzip member, or empty when it is not gzip, is damaged or inflates beyond
// `limit` bytes.
QByteArray gunzip(const QByteArray& bytes, qsizetype limit);

// Plays a Lottie animation in a loop at its own frame rate, scaled into the widget.
class LottieView final : public QWidget {
 public:
  LottieView(std::unique_ptr<LottieAnimation> animation, QWidget* parent = nullptr);
  int currentFrame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<LottieAnimation> animation_;
  QTimer timer_;
  int frame_ = 0;
};

}  // namespace norvel
