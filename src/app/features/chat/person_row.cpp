/*
 * Draws a person's row by hand around a child avatar widget. Both constructors choose the avatar
 * and then call setUp(), which fixes the mouse, focus and size behaviour from tappable_ and look_.
 * paintEvent() places the trailing text first and gives the name and subtitle the width that is
 * left. The avatar is positioned in resizeEvent() with the same inset that the painting uses, so
 * the two must change together.
 */
#include "app/features/chat/person_row.h"

#include "app/widgets/avatar.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetrics>
#include <QPainter>

namespace norvel {

namespace {

constexpr int kPersonRowInset = 16;
constexpr int kPersonRowGap = 12;

}  // namespace

PersonRow::PersonRow(ProviderContainer& container, const td_api::MessageSender* sender, const QString& name,
                     const QString& subtitle, const QString& trailing, Look look, bool tappable, QWidget* parent)
    : QAbstractButton(parent), name_(name), subtitle_(subtitle), trailing_(trailing), look_(look), tappable_(tappable) {
  // A sender that matches neither case leaves avatar_ null, which the other methods check for;
  // paintEvent() then fills the square itself.
  if (const auto* user = td_api::as<td_api::MessageSenderUser>(sender)) {
    avatar_ = new UserAvatar(container, user->userId, look_.avatar, false, this);
  } else if (const auto* chat = td_api::as<td_api::MessageSenderChat>(sender)) {
    avatar_ = new ChatAvatar(container, chat->chatId, look_.avatar, false, this);
  }
  setUp();
}

PersonRow::PersonRow(ProviderContainer& container, UserId userId, const QString& name, const QString& subtitle,
                     const QString& trailing, Look look, bool tappable, QWidget* parent)
    : QAbstractButton(parent), name_(name), subtitle_(subtitle), trailing_(trailing), look_(look), tappable_(tappable) {
  avatar_ = new UserAvatar(container, userId.value(), look_.avatar, false, this);
  setUp();
}

void PersonRow::setUp() {
  setText(name_);
  // The texts are painted, not held in labels, so assistive tools get the name and subtitle from
  // here. The trailing text is not included.
  setAccessibleName(subtitle_.isEmpty() ? name_ : name_ + QStringLiteral(", ") + subtitle_);
  if (avatar_ != nullptr) {
    // The avatar covers part of the row; letting the mouse through makes a click on it reach the
    // button.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar_->resize(look_.avatar, look_.avatar);
  }
  if (tappable_) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  } else {
    setFocusPolicy(Qt::NoFocus);
    // Mouse events go to the widget beneath the row, so it gets neither clicks nor hover.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PersonRow::sizeHint() const { return {320, look_.height}; }

void PersonRow::resizeEvent(QResizeEvent*) {
  // Centred vertically: an avatar of 40 in a row of 60 stands 10 px from the top.
  if (avatar_ != nullptr) avatar_->move(kPersonRowInset, (height() - look_.avatar) / 2);
}

// Entering and leaving repaint the row because its highlight depends on underMouse().
void PersonRow::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void PersonRow::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

void PersonRow::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (tappable_ && (underMouse() || hasFocus())) p.fillRect(rect(), withOpacity(theme.text, 0.06));
  if (avatar_ == nullptr) {
    // A sender that is neither a user nor a chat: an empty square where the avatar stands.
    p.fillRect(QRectF(kPersonRowInset, (height() - look_.avatar) / 2.0, look_.avatar, look_.avatar),
               withOpacity(theme.hint, 0.15));
  }
  int right = width() - kPersonRowInset;
  if (!trailing_.isEmpty()) {
    // Measured by the painter that draws it: an emoji falls back to the colour font.
    p.setFont(theme.font(look_.trailingSize));
    const QFontMetrics metrics = p.fontMetrics();
    // At least as wide as the font is high and at most a third of the row: in a row of 320 px the
    // trailing text gets no more than 106 px.
    const int w = std::min(std::max(metrics.horizontalAdvance(trailing_), metrics.height()), width() / 3);
    p.setPen(look_.trailingHint ? theme.hint : theme.text);
    // The extra pixel in the eliding width keeps a text that fits exactly from being cut.
    p.drawText(QRect(right - w, 0, w, height()), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
               metrics.elidedText(trailing_, Qt::ElideRight, w + 1));
    right -= w + kPersonRowGap;
  }
  // With an avatar of 40 the texts start at 16 + 40 + 12 = 68. In a row of 320 with a trailing
  // text of 30, right is 304 - 30 - 12 = 262, which leaves 194 px.
  const int left = kPersonRowInset + look_.avatar + kPersonRowGap;
  const int textWidth = std::max(0, right - left);
  p.setFont(theme.font(theme.typography.bodySmall));
  const QFontMetrics subMetrics = p.fontMetrics();
  p.setFont(theme.font(theme.typography.bodyLarge));
  const QFontMetrics nameMetrics = p.fontMetrics();
  // Both font heights are needed before the first text is drawn, since the two lines are centred
  // as one block. Heights of 20 and 16 make 38, so in a row of 60 the name starts at 11 and the
  // subtitle at 33.
  const int total = nameMetrics.height() + (subtitle_.isEmpty() ? 0 : 2 + subMetrics.height());
  int y = (height() - total) / 2;
  p.setPen(theme.text);
  p.drawText(QRect(left, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             nameMetrics.elidedText(name_, Qt::ElideRight, textWidth));
  if (!subtitle_.isEmpty()) {
    y += nameMetrics.height() + 2;
    p.setFont(theme.font(theme.typography.bodySmall));
    p.setPen(theme.hint);
    p.drawText(QRect(left, y, textWidth, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               subMetrics.elidedText(subtitle_, Qt::ElideRight, textWidth));
  }
}

}  // namespace norvel
