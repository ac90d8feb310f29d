/*
 * Draws two kinds of sideways rows, chips and chats, over a base class that owns the scroll
 * offset. Positions are worked out in content coordinates and the offset is subtracted when a box
 * is asked for; painting and hit tests both use these boxes, so what is drawn is what reacts.
 * Nothing of the layout is cached, so new chips, chats or a new width count from the next call on.
 * Content and size changes go through scrollTo, which keeps the offset within the content. Clicks
 * leave only as an index or a chat id through the callbacks, which may be unset.
 */
#include "app/features/search/search_strips.h"

#include "app/core/formatters/message_formatters.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/widgets/icons.h"
#include "app/widgets/painted_avatars.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr double kChipHeight = 32;
constexpr double kChipPadding = 12;
constexpr double kChipSpacing = 8;
constexpr double kSide = 16;  // the margin before the first chip and after the last
constexpr double kLines = 8;  // above and below the chips of a wrapped flow
constexpr double kChipAvatar = 24;
constexpr double kDelete = 16;
constexpr int kStripHeight = 48;
constexpr int kHoldMs = 500;

QFont chipFont(const Theme& theme) { return theme.font(14); }

}  // namespace

// ---- SideScroller ----

void SideScroller::scrollTo(double offset) {
  // Content 500 wide in a row of 300 gives a largest offset of 200. Content that fits gives 0,
  // which pins the row to its start.
  const double most = std::max(0.0, contentWidth() - width());
  const double next = std::clamp(offset, 0.0, most);
  if (next == offset_) return;
  offset_ = next;
  update();
}

void SideScroller::wheelEvent(QWheelEvent* event) {
  // A touchpad swipes sideways; a mouse wheel turns up and down, which moves the strip too.
  const QPoint pixels = event->pixelDelta();
  const QPoint angle = event->angleDelta();
  // Pixel deltas are used as they are; an angle delta is scaled so that a notch of 120 moves 48
  // pixels. The axis with the larger movement wins, so a slightly slanted swipe does not jump
  // between the two.
  double by = 0;
  if (!pixels.isNull()) {
    by = std::abs(pixels.x()) >= std::abs(pixels.y()) ? pixels.x() : pixels.y();
  } else {
    by = (std::abs(angle.x()) >= std::abs(angle.y()) ? angle.x() : angle.y()) / 120.0 * 48;
  }
  const double before = offset_;
  scrollTo(offset_ - by);
  // The clamp decides whether the turn was used: at offset 200 of at most 200, a further 48 comes
  // back as 200 and the event is left to the parent.
  if (offset_ == before) {
    event->ignore();
    return;
  }
  event->accept();
}

void SideScroller::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A wider row lowers the largest offset, so it is clamped again: with content of 500, growing
  // from 300 to 400 brings an offset of 200 down to 100.
  scrollTo(offset_);
}

// ---- ChipFlow ----

ChipFlow::ChipFlow(ProviderContainer& container, Mode mode, QWidget* parent)
    : SideScroller(parent), container_(container), mode_(mode) {
  avatars_ = new PaintedAvatars([this] { update(); }, this);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  QSizePolicy policy(QSizePolicy::Preferred, mode_ == Mode::Wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
  policy.setHeightForWidth(mode_ == Mode::Wrap);
  setSizePolicy(policy);
  if (mode_ == Mode::Strip) setFixedHeight(kStripHeight);
}

void ChipFlow::setChips(std::vector<Chip> chips) {
  chips_ = std::move(chips);
  // The old offset belonged to the old chips. scrollTo returns early when it is 0 already, hence
  // the separate update below.
  scrollTo(0);
  updateGeometry();
  update();
}

// The sums mirror the insets in paintEvent and must change with them. A label 50 wide needs 74; an
// avatar adds 22 (4 before it, 24, 6 after, less the padding of 12 it replaces), a delete glyph
// 20.
double ChipFlow::chipWidth(const Chip& chip) const {
  const Theme& theme = themeOf(this);
  double w = kChipPadding * 2 + std::ceil(QFontMetricsF(chipFont(theme)).horizontalAdvance(chip.label));
  if (chip.userId != 0) w += kChipAvatar + 6 - kChipPadding + 4;
  if (chip.deletable) w += kDelete + 4;
  return w;
}

// Example for Wrap at width 300 with two chips of 150: the first spans 16 to 166, the second would
// span 174 to 324, past 284, so it starts a new line at y 48.
std::vector<QRectF> ChipFlow::layoutAt(int width) const {
  std::vector<QRectF> boxes;
  boxes.reserve(chips_.size());
  double x = kSide;
  double y = mode_ == Mode::Wrap ? kLines : (kStripHeight - kChipHeight) / 2.0;
  for (const Chip& chip : chips_) {
    const double w = std::min(chipWidth(chip), mode_ == Mode::Wrap ? std::max(40.0, width - 2 * kSide) : 1e9);
    // A chip at the start of a line stays there even if it is too wide; moving it down would only
    // leave an empty line.
    if (mode_ == Mode::Wrap && x > kSide && x + w > width - kSide) {
      x = kSide;
      y += kChipHeight + kChipSpacing;
    }
    boxes.emplace_back(x, y, w, kChipHeight);
    x += w + kChipSpacing;
  }
  return boxes;
}

int ChipFlow::heightForWidth(int width) const {
  if (mode_ == Mode::Strip) return kStripHeight;
  const std::vector<QRectF> boxes = layoutAt(width);
  // Without chips the flow takes no height at all, not even its outer margins.
  if (boxes.empty()) return 0;
  return static_cast<int>(std::ceil(boxes.back().bottom() + kLines));
}

QSize ChipFlow::sizeHint() const {
  const int w = std::max(width(), 200);
  return {w, heightForWidth(w)};
}

double ChipFlow::contentWidth() const {
  const std::vector<QRectF> boxes = layoutAt(width());
  return boxes.empty() ? 0 : boxes.back().right() + kSide;
}

QRectF ChipFlow::chipRect(int index) const {
  const std::vector<QRectF> boxes = layoutAt(width());
  // A bad index gives a null rectangle, which deleteRect checks before it reads chips_.
  if (index < 0 || index >= static_cast<int>(boxes.size())) return {};
  return boxes[static_cast<std::size_t>(index)].translated(-offset(), 0);
}

QRectF ChipFlow::deleteRect(int index) const {
  const QRectF chip = chipRect(index);
  if (chip.isNull() || !chips_[static_cast<std::size_t>(index)].deletable) return {};
  // The click area runs from 26 to 4 before the chip's right edge, while the glyph is painted from
  // 28 to 12, so it reaches further towards the edge.
  return QRectF(chip.right() - kChipPadding - kDelete + 2, chip.center().y() - kDelete / 2, kDelete + 6, kDelete);
}

void ChipFlow::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  const QFont font = chipFont(theme);
  const QPointF mouse = mapFromGlobal(QCursor::pos());
  for (int i = 0; i < static_cast<int>(chips_.size()); ++i) {
    const Chip& chip = chips_[static_cast<std::size_t>(i)];
    const QRectF box = chipRect(i);
    if (box.right() < 0 || box.left() > width()) continue;
    QColor fill = theme.scheme.surfaceContainerHigh;
    if (underMouse() && box.contains(mouse)) fill = theme.scheme.surfaceContainerHighest;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, kChipHeight / 2, kChipHeight / 2);
    double left = box.left() + kChipPadding;
    if (chip.userId != 0) {
      const QRectF avatar(box.left() + 4, box.top() + (kChipHeight - kChipAvatar) / 2, kChipAvatar, kChipAvatar);
      // Without a ready account the avatar is left out but its room is kept, so the label does not
      // shift later.
      if (account) avatars_->paintUser(p, avatar, chip.userId, account, theme, this, true, fill);
      left = avatar.right() + 6;
    }
    double right = box.right() - kChipPadding;
    if (chip.deletable) {
      const QRectF glyph(right - kDelete, box.center().y() - kDelete / 2, kDelete, kDelete);
      paintIcon(p, Icon::Close, glyph, theme.hint);
      right = glyph.left() - 4;
    }
    p.setFont(font);
    p.setPen(theme.text);
    p.drawText(QRectF(left, box.top(), right - left, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(chip.label, Qt::ElideRight, std::max(0.0, right - left)));
  }
}

// QWidget ignores a press by default and the parent would then get the release too; accepting it
// brings the release here.
void ChipFlow::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ChipFlow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (int i = 0; i < static_cast<int>(chips_.size()); ++i) {
    if (!chipRect(i).contains(event->position())) continue;
    // The delete glyph is tested first, and a click on it without onDelete does nothing rather
    // than count as a tap on the chip.
    if (deleteRect(i).contains(event->position())) {
      if (onDelete) onDelete(i);
    } else if (onTap) {
      onTap(i);
    }
    // Chips are not read again after a callback, which may have replaced them through setChips.
    return;
  }
}

// ---- ChatStrip ----

ChatStrip::ChatStrip(ProviderContainer& container, QWidget* parent) : SideScroller(parent), container_(container) {
  avatars_ = new PaintedAvatars([this] { update(); }, this);
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
  hold_.setSingleShot(true);
  hold_.setInterval(kHoldMs);
  QObject::connect(&hold_, &QTimer::timeout, this, [this] {
    // setChats may have shortened the list during the press, so the index is checked again. held_
    // is set before the callback so that the release is not taken for a tap as well.
    if (pressed_ < 0 || pressed_ >= static_cast<int>(chats_.size())) return;
    held_ = true;
    if (onLongPress) onLongPress(chats_[static_cast<std::size_t>(pressed_)]);
  });
}

void ChatStrip::setChats(std::vector<std::int64_t> chatIds) {
  if (chatIds == chats_) return;
  chats_ = std::move(chatIds);
  // Unlike new chips, new chats keep the scroll position, only clamped to the new count.
  scrollTo(offset());
  update();
}

double ChatStrip::contentWidth() const { return 8.0 * 2 + kItemWidth * static_cast<double>(chats_.size()); }

QRectF ChatStrip::itemRect(int index) const {
  return QRectF(8 + kItemWidth * index - offset(), 0, kItemWidth, kHeight);
}

int ChatStrip::indexAt(const QPointF& point) const {
  for (int i = 0; i < static_cast<int>(chats_.size()); ++i) {
    if (itemRect(i).contains(point)) return i;
  }
  return -1;
}

void ChatStrip::paintEvent(QPaintEvent*) {
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) return;
  const Theme& theme = themeOf(this);
  const Strings strings = stringsOf(this);
  const TelegramAccountLookup lookup(*account);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QFont font = theme.font(12);
  const QFontMetricsF metrics(font);
  for (int i = 0; i < static_cast<int>(chats_.size()); ++i) {
    const QRectF item = itemRect(i);
    if (item.right() < 0 || item.left() > width()) continue;
    const auto chat = account->chats.value(chats_[static_cast<std::size_t>(i)]);
    // An unknown chat leaves its place empty, so the other items still match their indexes in
    // chats_.
    if (!chat) continue;
    const QRectF avatar(item.center().x() - kAvatar / 2.0, 8, kAvatar, kAvatar);
    avatars_->paintChat(p, avatar, *chat, account, theme, this, true, theme.page);
    const QRectF title(item.left() + 4, avatar.bottom() + 4, item.width() - 8, metrics.height() + 2);
    p.setFont(font);
    p.setPen(theme.text);
    QString name = chatTitle(*chat, lookup, strings);
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p.drawText(title, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(name, Qt::ElideRight, title.width()));
  }
}

void ChatStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = indexAt(event->position());
  held_ = false;
  if (pressed_ >= 0) hold_.start();
}

void ChatStrip::mouseReleaseEvent(QMouseEvent* event) {
  hold_.stop();
  const int index = indexAt(event->position());
  // A tap needs press and release on the same item with no long press between; pressed_ is -1 when
  // the press hit nothing.
  const bool tap = event->button() == Qt::LeftButton && !held_ && index >= 0 && index == pressed_;
  pressed_ = -1;
  held_ = false;
  if (tap && onTap) onTap(chats_[static_cast<std::size_t>(index)]);
}

void ChatStrip::contextMenuEvent(QContextMenuEvent* event) {
  const int index = indexAt(event->pos());
  if (index < 0) return;
  event->accept();
  if (onLongPress) onLongPress(chats_[static_cast<std::size_t>(index)]);
}

}  // namespace norvel
