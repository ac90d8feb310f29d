#include "app/widgets/lottie_animation.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QThreadPool>

#include <rlottie.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace norvel {

bool looksGzipped(const QByteArray& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

QByteArray gunzip(const QByteArray& bytes, qsizetype limit) {
  if (!looksGzipped(bytes)) return {};
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  QByteArray out;
  char buffer[16384];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
    if (out.size() > limit) {
      status = Z_DATA_ERROR;
      break;
    }
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END ? out : QByteArray();
}

LottieAnimation::LottieAnimation(std::unique_ptr<rlottie::Animation> animation) : animation_(std::move(animation)) {}
LottieAnimation::~LottieAnimation() = default;

std::unique_ptr<LottieAnimation> LottieAnimation::fromData(const QByteArray& bytes) {
  const QByteArray json = looksGzipped(bytes) ? gunzip(bytes, kMaxJsonBytes) : bytes;
  if (json.isEmpty() || json.size() > kMaxJsonBytes || !json.trimmed().startsWith('{')) return nullptr;
  // No cache key: rlottie's cache would keep every animation for the life of the process.
  auto animation = rlottie::Animation::loadFromData(json.toStdString(), std::string(), std::string(), false);
  if (!animation) return nullptr;
  return std::unique_ptr<LottieAnimation>(new LottieAnimation(std::move(animation)));
}

std::unique_ptr<LottieAnimation> LottieAnimation::fromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return fromData(file.read(kMaxJsonBytes + 1));
}

int LottieAnimation::frameCount() const { return static_cast<int>(animation_->totalFrame()); }
double LottieAnimation::frameRate() const { return animation_->frameRate(); }

QSize LottieAnimation::naturalSize() const {
  size_t w = 0;
  size_t h = 0;
  animation_->size(w, h);
  return QSize(static_cast<int>(w), static_cast<int>(h));
}

QImage LottieAnimation::frame(int index, QSize size) const {
  if (size.isEmpty()) size = naturalSize();
  if (size.isEmpty()) return {};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  rlottie::Surface surface(reinterpret_cast<std::uint32_t*>(image.bits()), static_cast<size_t>(size.width()),
                           static_cast<size_t>(size.height()), static_cast<size_t>(image.bytesPerLine()));
  animation_->renderSync(static_cast<size_t>(std::clamp(index, 0, std::max(0, frameCount() - 1))), surface);
  return image;
}

// ---- the players and their budget -------------------------------------------------------------

namespace {

// The renders of every player: two threads, so a screenful of stickers never holds the UI.
QThreadPool& renderPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(2);
    p->setExpiryTimeout(-1);
    return p;
  }();
  return *pool;
}

}  // namespace

// What a render posts its result through: alive as long as its player.
struct LottiePlayer::Channel {
  LottiePlayer* player = nullptr;
};

// The players that want to move, the most recently shown last, and the count of running ones.
// UI thread.
struct LottieBudget {
  static std::vector<LottiePlayer*>& wanting() {
    static std::vector<LottiePlayer*> list;
    return list;
  }
  static int& running() {
    static int n = 0;
    return n;
  }
  static void remove(LottiePlayer* player) { std::erase(wanting(), player); }
  // Grants running to the kMaxRunning most recent, holds the others.
  static void apply() {
    auto& list = wanting();
    int granted = 0;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      LottiePlayer* p = *it;
      if (p->exempt_) {
        p->setRunning(true);
      } else {
        p->setRunning(granted < LottiePlayer::kMaxRunning);
        ++granted;
      }
    }
  }
};

LottiePlayer::LottiePlayer(QString path, QObject* parent)
    : QObject(parent), channel_(std::make_shared<Channel>(Channel{this})) {
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  const std::weak_ptr<Channel> channel = channel_;
  renderPool().start([path = std::move(path), channel] {
    std::shared_ptr<LottieAnimation> animation(LottieAnimation::fromFile(path).release());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [channel, animation] {
          if (const auto c = channel.lock(); c && c->player) c->player->loaded(animation, QImage());
        },
        Qt::QueuedConnection);
  });
}

LottiePlayer::LottiePlayer(std::unique_ptr<LottieAnimation> animation, QObject* parent)
    : QObject(parent), channel_(std::make_shared<Channel>(Channel{this})) {
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  std::shared_ptr<LottieAnimation> shared(animation.release());
  // Delivered like a loaded file, so a caller connects before anything is emitted.
  const std::weak_ptr<Channel> channel = channel_;
  QMetaObject::invokeMethod(
      this,
      [channel, shared] {
        if (const auto c = channel.lock(); c && c->player) c->player->loaded(shared, QImage());
      },
      Qt::QueuedConnection);
}

LottiePlayer::~LottiePlayer() {
  channel_->player = nullptr;
  if (running_) --LottieBudget::running();
  running_ = false;
  LottieBudget::remove(this);
  LottieBudget::apply();
}

int LottiePlayer::runningCount() { return LottieBudget::running(); }

bool LottiePlayer::waitForRenders(int msecs) { return renderPool().waitForDone(msecs); }

void LottiePlayer::loaded(std::shared_ptr<LottieAnimation> animation, QImage) {
  if (animation == nullptr || animation->frameCount() < 1) {
    failed_ = true;
    Q_EMIT failed();
    return;
  }
  shared_ = std::move(animation);
  const double rate = shared_->frameRate() > 0 ? shared_->frameRate() : kMaxFrameRate;
  const double fps = std::min(rate, kMaxFrameRate);
  step_ = rate / fps;
  timer_.setInterval(static_cast<int>(std::lround(1000.0 / fps)));
  render(0);
  updateBudget();
}

void LottiePlayer::setSize(QSize devicePixels) {
  if (devicePixels == size_ || devicePixels.isEmpty()) return;
  size_ = devicePixels;
  if (shared_ != nullptr) render(frame_);
}

void LottiePlayer::setLooping(bool looping) {
  if (looping_ == looping) return;
  looping_ = looping;
  if (looping_ && finished_) {
    finished_ = false;
    updateBudget();
  }
}

void LottiePlayer::setPlaying(bool playing) {
  if (playing_ == playing) return;
  playing_ = playing;
  updateBudget();
}

void LottiePlayer::setShown(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  updateBudget();
}

void LottiePlayer::setExempt(bool exempt) {
  if (exempt_ == exempt) return;
  exempt_ = exempt;
  updateBudget();
}

bool LottiePlayer::wantsToRun() const { return shared_ != nullptr && playing_ && shown_ && !finished_; }

void LottiePlayer::updateBudget() {
  auto& list = LottieBudget::wanting();
  const bool listed = std::find(list.begin(), list.end(), this) != list.end();
  if (wantsToRun()) {
    // Shown again (or first): the most recent.
    if (listed) std::erase(list, this);
    list.push_back(this);
  } else {
    if (listed) std::erase(list, this);
    setRunning(false);
  }
  LottieBudget::apply();
}

void LottiePlayer::setRunning(bool running) {
  if (running_ == running) return;
  running_ = running;
  LottieBudget::running() += running ? 1 : -1;
  if (running) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

void LottiePlayer::tick() {
  if (shared_ == nullptr) return;
  const int count = shared_->frameCount();
  position_ += step_;
  if (position_ >= count) {
    if (looping_) {
      position_ = std::fmod(position_, static_cast<double>(count));
    } else {
      position_ = count - 1;
      finished_ = true;
      render(count - 1);
      updateBudget();
      return;
    }
  }
  render(static_cast<int>(position_));
}

void LottiePlayer::render(int index) {
  if (shared_ == nullptr || size_.isEmpty()) {
    frame_ = index;
    return;
  }
  if (rendering_) {
    // One render at a time: the newest wish waits for the running one.
    pendingFrame_ = index;
    return;
  }
  rendering_ = true;
  const std::weak_ptr<Channel> channel = channel_;
  renderPool().start([animation = shared_, index, size = size_, channel] {
    QImage image = animation->frame(index, size);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [channel, image = std::move(image), index, size] {
          if (const auto c = channel.lock(); c && c->player) c->player->delivered(image, index, size);
        },
        Qt::QueuedConnection);
  });
}

void LottiePlayer::delivered(QImage image, int index, QSize size) {
  rendering_ = false;
  if (size == size_) {
    image_ = std::move(image);
    frame_ = index;
    Q_EMIT frameReady();
  }
  if (pendingFrame_ >= 0 || size != size_) {
    const int next = pendingFrame_ >= 0 ? pendingFrame_ : index;
    pendingFrame_ = -1;
    render(next);
  }
}

// ---- the widget ---------------------------------------------------------------------------------

LottieView::LottieView(std::unique_ptr<LottieAnimation> animation, QWidget* parent)
    : QWidget(parent), player_(new LottiePlayer(std::move(animation), this)) {
  wire();
}

LottieView::LottieView(QString path, QWidget* parent)
    : QWidget(parent), player_(new LottiePlayer(std::move(path), this)) {
  wire();
}

void LottieView::wire() {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  player_->setPlaying(true);
  QObject::connect(player_, &LottiePlayer::frameReady, this, [this] { update(); });
}

void LottieView::paintEvent(QPaintEvent*) {
  const QImage& image = player_->frame();
  if (image.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(rect(), image);
}

void LottieView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  player_->setSize(size() * devicePixelRatioF());
  player_->setShown(true);
}

void LottieView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  player_->setShown(false);
}

void LottieView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  player_->setSize(size() * devicePixelRatioF());
}

}  // namespace norvel

#include "moc_lottie_animation.cpp"
