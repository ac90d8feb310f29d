/*
 * Supplies the parts that lists of messages share: sender avatars, row ids, common view settings,
 * a busy band and a pull-down refresh. senderAvatarData makes the description of an avatar that
 * RowAvatarPainter::paint draws, from a picture if one is at hand. PullRefresh watches the events
 * of a list's viewport: wheel steps and drags add up in pull, which starts the refresh at the
 * threshold. From then on further pulls are ignored until finished is called, so whoever handles
 * the refresh has to call it when done.
 */
#include "app/features/chat/found_message_rows.h"

#include "app/core/async/unhandled.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar_pictures.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr int kAvatarCache = 128;
constexpr double kDotShare = 0.27;  // the online dot's size, of the avatar's

}  // namespace

Avatar::Data senderAvatarData(const TelegramAccount& account, const td_api::MessageSender* sender, double size,
                              const QWidget* context) {
  if (const auto* user = td_api::as<td_api::MessageSenderUser>(sender)) {
    // The shared pointer returned by value lives until the end of this statement, so the raw
    // pointer is good for the call but must not be kept by it.
    return userAvatarData(account.users.value(user->userId).get(), size, true, context);
  }
  std::shared_ptr<const td_api::Chat> chat;
  if (const auto* from = td_api::as<td_api::MessageSenderChat>(sender)) chat = account.chats.value(from->chatId);
  // A sender that is neither a user nor a chat, or a chat the account doesn't hold, arrives here
  // as a null chat.
  return chatAvatarData(&account, chat.get(), size, true, context);
}

// The message stays owned by its row; the pointer is null when the index has no row.
const td_api::Message* foundMessageAt(const QModelIndex& index) {
  const FoundMessageRow* row = FoundMessagesModel::shownAt(index);
  return row != nullptr ? row->message.get() : nullptr;
}

// Message ids can repeat between chats, so both ids are mixed into one. The arithmetic is unsigned
// because it is meant to wrap. Within one chat, different messages never get the same id, as each
// step can be undone; across chats a clash is possible, though unlikely. The result may be
// negative.
std::int64_t chatMessageRowId(ChatId chatId, MessageId messageId) {
  std::uint64_t x = static_cast<std::uint64_t>(chatId.value()) * 0x9E3779B97F4A7C15ULL ^
                    static_cast<std::uint64_t>(messageId.value());
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 29;
  return static_cast<std::int64_t>(x);
}

void setUpMessageList(QListView* list) {
  list->setFrameShape(QFrame::NoFrame);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  // Without tracking, the viewport gets mouse moves only while a button is held, so rows could not
  // react to the pointer passing over them.
  list->setMouseTracking(true);
  list->setAutoFillBackground(false);
  list->viewport()->setAutoFillBackground(false);
}

QLabel* newBodyMessage(QWidget* parent, const QString& objectName, int margin) {
  auto* label = new Label(parent);
  label->setObjectName(objectName);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setMargin(margin);
  setInk(label, Ink::Hint);
  return label;
}

RowAvatarPainter::RowAvatarPainter(QAbstractItemView* view, std::shared_ptr<TelegramAccount> account, QObject* parent)
    : QObject(parent), account_(std::move(account)), pictures_(new AvatarPictures(kAvatarCache, this)) {
  // The painter's parent need not be the view, so the view may go first; the guarded pointer then
  // turns null and the repaint is skipped.
  QPointer<QAbstractItemView> shown(view);
  connect(pictures_, &AvatarPictures::ready, this, [shown](const QString&) {
    if (shown) shown->viewport()->update();
  });
}

QPixmap RowAvatarPainter::pictureOf(const Avatar::Data& data, double dpr) const {
  // Rounded once and used for both the key and the request, so 43.6 and 44 share one picture.
  const int size = static_cast<int>(std::lround(data.size));
  const QString scale = QStringLiteral(":%1:%2").arg(size).arg(dpr);
  std::shared_ptr<const td_api::File> file = data.photo;
  // Without an account the photo's own record of its download decides.
  if (file && account_) {
    if (auto cached = account_->files.value(file->id)) file = cached;
  }
  if (file && file->local && file->local->isDownloadingCompleted && !file->local->path.empty()) {
    const QPixmap photo = pictures_->file(QStringLiteral("f:%1").arg(file->id) + scale,
                                          QString::fromStdString(file->local->path), size, dpr);
    if (!photo.isNull()) return photo;
  }
  if (!data.minithumbnail) return {};
  return pictures_->minithumbnail(QStringLiteral("m:%1:%2").arg(data.seed).arg(file ? file->id : 0) + scale,
                                  QByteArray::fromStdString(data.minithumbnail->data), size, dpr);
}

void RowAvatarPainter::paint(QPainter& p, const QRectF& box, const Avatar::Data& data, const Theme& theme,
                             const QWidget* widget) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (data.empty) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.hint, 0.18));
    p.drawEllipse(box);
    p.restore();
    return;
  }
  const double dpr = widget != nullptr ? widget->devicePixelRatioF() : 1.0;
  // An icon takes precedence over a photo, so no picture is looked up for it.
  const QPixmap picture = data.icon == AvatarIcon::None ? pictureOf(data, dpr) : QPixmap();
  if (!picture.isNull()) {
    // The picture is requested at data.size and drawn without scaling, so the box should have that
    // side.
    p.drawPixmap(box.topLeft(), picture);
  } else {
    paintAvatarBase(p, box, data, theme.font(theme.typography.bodyMedium), theme.textScale);
  }
  if (data.online) {
    // A 44 pixel avatar gives 11.88, rounded to a dot of 12.
    const double dot = std::round(box.width() * kDotShare);
    const QRectF ring(box.right() - dot, box.bottom() - dot, dot, dot);
    p.setPen(QPen(theme.page, 2));
    p.setBrush(chatColorsOf(widget).online);
    p.drawEllipse(ring);
  }
  p.restore();
}

BusyBar::BusyBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("busy_bar"));
  setFixedHeight(kHeight);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // 120 steps of 16 ms make one crossing take about 1.9 seconds.
    phase_ = (phase_ + 1) % 120;
    update();
  });
}

void BusyBar::setBusy(bool busy) {
  // A repeated call with the same value leaves the phase alone, so the band doesn't jump back to
  // the start.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    phase_ = 0;
    timer_.start();
  } else {
    timer_.stop();
  }
  update();
}

void BusyBar::paintEvent(QPaintEvent*) {
  if (!busy_) return;
  QPainter p(this);
  const Theme& theme = themeOf(this);
  p.fillRect(rect(), withOpacity(theme.scheme.primary, 0.2));
  // A band of a third of the width that crosses the bar and comes in again from the left.
  const double band = width() / 3.0;
  // Starts one band's width left of the bar and ends at its right edge. At a width of 300 the band
  // is 100: phase 0 puts it at -100, phase 60 at 100, phase 119 near 297, so the jump back to 0
  // happens out of sight.
  const double left = (width() + band) * phase_ / 120.0 - band;
  p.fillRect(QRectF(left, 0, band, height()), theme.scheme.primary);
}

PullRefresh::PullRefresh(QAbstractScrollArea* list, std::function<void()> onRefresh)
    : QWidget(list), list_(list), onRefresh_(std::move(onRefresh)) {
  setObjectName(QStringLiteral("pull_refresh"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(kSize + 8, kSize + 8);
  hide();
  // A scroll area's wheel and mouse events go to its viewport, so a filter on the list itself
  // would miss them.
  list->viewport()->installEventFilter(this);
  turning_.setInterval(16);
  connect(&turning_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 8) % 360;
    update();
  });
  // A wheel has no release: a pull that stops short of the threshold goes back on its own.
  settle_.setSingleShot(true);
  settle_.setInterval(400);
  connect(&settle_, &QTimer::timeout, this, [this] { release(); });
}

bool PullRefresh::atTop() const { return list_ != nullptr && list_->verticalScrollBar()->value() <= 0; }

void PullRefresh::place() {
  if (list_ == nullptr) return;
  const double travel = std::min(pulled_, static_cast<double>(kThreshold));
  // The disc moves down by half the pull and stops at half the threshold, however far the pull
  // goes.
  move((list_->width() - width()) / 2, static_cast<int>(std::lround(travel / 2)));
  raise();
}

void PullRefresh::pull(double by) {
  if (refreshing_) return;
  pulled_ = std::max(0.0, pulled_ + by);
  setVisible(pulled_ > 0);
  place();
  update();
  if (pulled_ >= kThreshold) trigger();
}

void PullRefresh::release() {
  // Forgets the drag even during a refresh, while the disc stays in place until finished is
  // called.
  dragFrom_ = -1;
  if (refreshing_) return;
  pulled_ = 0;
  hide();
}

void PullRefresh::trigger() {
  if (refreshing_) return;
  // Set before the handler runs: if it calls finished at once, the widget ends at rest. Set
  // afterwards, it would stay busy.
  refreshing_ = true;
  pulled_ = kThreshold;
  show();
  place();
  turning_.start();
  catchAll("pull to refresh", [this] {
    if (onRefresh_) onRefresh_();
  });
}

void PullRefresh::finished() {
  refreshing_ = false;
  turning_.stop();
  pulled_ = 0;
  hide();
}

bool PullRefresh::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel: {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      // Touchpads report pixels, plain wheels just an angle: one usual notch of 120 counts as 30
      // pixels of pull.
      const int dy = wheel->pixelDelta().isNull() ? wheel->angleDelta().y() / 4 : wheel->pixelDelta().y();
      if (dy > 0 && atTop()) {
        pull(dy);
        // Each step starts the wait anew, so the pull is let go 400 ms after the last one.
        settle_.start();
        // Keeps the step from the list, which is already at its top.
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress:
      if (atTop()) dragFrom_ = static_cast<QMouseEvent*>(event)->position().y();
      break;
    case QEvent::MouseMove:
      if (dragFrom_ >= 0 && atTop()) {
        const double y = static_cast<QMouseEvent*>(event)->position().y();
        if (y > dragFrom_) {
          // y - dragFrom_ is the whole distance since the press, while pull adds to what is there.
          // Without the reset, moves to 10 and then 25 would count as 35.
          pulled_ = 0;
          pull(y - dragFrom_);
        }
      }
      break;
    case QEvent::MouseButtonRelease:
      release();
      break;
    default:
      break;
  }
  // The base class lets the event through, so presses, moves and releases still reach the list and
  // clicks on rows keep working.
  return QWidget::eventFilter(watched, event);
}

void PullRefresh::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  const QRectF disc(4, 4, kSize, kSize);
  p.setPen(QPen(withOpacity(theme.outline, 0.4), 1));
  p.setBrush(theme.raised);
  p.drawEllipse(disc);
  const QRectF arc = disc.adjusted(9, 9, -9, -9);
  p.setPen(QPen(theme.scheme.primary, kStroke, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  if (refreshing_) {
    paintBusyArc(p, arc, theme.scheme.primary, kStroke, angle_);
  } else {
    const double share = std::clamp(pulled_ / kThreshold, 0.0, 1.0);
    // Qt counts arcs in sixteenths of a degree from three o'clock, with negative spans clockwise.
    // The arc starts at the top and grows with the pull: half the threshold gives 150 degrees, the
    // full one 300.
    p.drawArc(arc, 90 * 16, -static_cast<int>(std::lround(share * 300 * 16)));
  }
}

}  // namespace norvel
