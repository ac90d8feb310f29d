/*
 * Draws two kinds of bubble content, a shared contact and a call from the history, and acts on
 * taps on the contact. Both settle their texts and size in the constructor; paint then takes fonts
 * and colours from the theme it is given and centres the picture and the two lines of text in its
 * box. Constructor and paint add up the same font sizes and gaps, so they have to change together.
 * A contact's tap goes one of two ways by user id: to the system's dialler through
 * contactTelAddress, or into a spawned coroutine that opens a private chat.
 */
#include "app/features/messages/contact_view.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/links/link_opener.h"
#include "app/features/messages/content_text.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/message_media.h"
#include "app/routes/home.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/shaped_line_cache.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace norvel {

namespace {

constexpr double kContactViewNameSize = 15;
constexpr double kPhoneSize = 13;
constexpr double kContactViewGap = 10;
constexpr double kPad = 4;
constexpr double kCallIcon = 28;
constexpr double kArrow = 14;
constexpr double kContactViewTitleSize = 15;
constexpr double kLineSize = 13;

// Takes the widget pointer and the account by value, because it goes on running after the tap that
// spawned it has returned. The account is kept alive by this copy while the request is under way.
QCoro::Task<void> openContactChat(QPointer<QWidget> context, std::shared_ptr<TelegramAccount> account,
                                  std::int64_t userId) {
  auto opening = guard(context.data(), [&] { return ChatActions::openPrivateChat(*account, userId); });
  const auto chat = co_await opening;
  // Stops when the request failed or gave no chat, and also when the bubble's widget was destroyed
  // or hidden during the wait, so that no chat opens over a place the user has since gone to.
  if (!chat || *chat == nullptr || context.isNull() || !context->isVisible()) co_return;
  // Back to the home page before opening, so the chat does not pile up on the pages the contact
  // was tapped in.
  if (Navigator* navigator = Navigator::of(context.data())) navigator->popToHome();
  co_await open(context.data(), routes::home::OpenChat{ChatId((*chat)->id)});
}

}  // namespace

// A number such as " +1 (555) 010-99 " becomes "+155501099", and "12+3" becomes "123", since a
// plus counts only in front.
QUrl contactTelAddress(const QString& phoneNumber) {
  const QString trimmed = phoneNumber.trimmed();
  QString digits;
  for (const QChar c : trimmed) {
    // Compared with the ASCII range on purpose: QChar::isDigit would also let through digits of
    // other scripts.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
  }
  // Tested before the plus is put back, so that a lone "+" gives an empty address too.
  if (digits.isEmpty()) return {};
  if (trimmed.startsWith(QLatin1Char('+'))) digits.prepend(QLatin1Char('+'));
  return telAddress(digits);
}

ContactView::ContactView(std::shared_ptr<const td_api::Contact> contact, bool outgoing, double maxWidth,
                         const Theme& theme)
    : contact_(std::move(contact)), outgoing_(outgoing) {
  // A null contact leaves the texts empty and the size unset; paint and tap test for it again.
  if (contact_ == nullptr) return;
  // The trim also removes the joining space when one of the names is missing: an empty first name
  // and "Lee" give "Lee".
  name_ = QString(QString::fromStdString(contact_->firstName) + QLatin1Char(' ') +
                  QString::fromStdString(contact_->lastName))
              .trimmed();
  phone_ = QString::fromStdString(contact_->phoneNumber);
  const QFontMetricsF name(theme.font(kContactViewNameSize, 600));
  const QFontMetricsF phone(theme.font(kPhoneSize));
  const double text = std::max(name.horizontalAdvance(name_), phone.horizontalAdvance(phone_));
  const double height = std::max(kAvatar, std::ceil(name.height() + 2 + phone.height()));
  // Paint elides against the box less avatar and gap, so the width is rounded up with one unit to
  // spare, or rounding could put an ellipsis on a text that fits. A text of 100.3 gives 155.3,
  // hence 156, which leaves 102 for it. The avatar's 44 makes the height at least 52.
  size_ = QSizeF(std::min(maxWidth, std::ceil(kAvatar + kContactViewGap + text + 1)), kPad + height + kPad);
}

void ContactView::paint(QPainter& p, const QRectF& box, MediaHost*, const Theme& theme) const {
  if (contact_ == nullptr) return;
  const BubbleInk ink = BubbleInk::of(theme, outgoing_);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF avatar(box.left(), box.top() + (box.height() - kAvatar) / 2, kAvatar, kAvatar);
  Avatar::Data data;
  data.name = name_;
  data.seed = contact_->userId;
  data.size = kAvatar;
  paintAvatarBase(p, avatar, data, theme.font(kContactViewNameSize), theme.textScale);
  const QFont nameFont = theme.font(kContactViewNameSize, 600);
  const QFont phoneFont = theme.font(kPhoneSize);
  const QFontMetricsF name(nameFont);
  const QFontMetricsF phone(phoneFont);
  const double left = avatar.right() + kContactViewGap;
  // Never below 1, so that a box narrower than the avatar still gives a valid rectangle and
  // elision width.
  const double room = std::max(1.0, box.right() - left);
  const double textHeight = name.height() + 2 + phone.height();
  double y = box.top() + (box.height() - textHeight) / 2;
  p.setFont(nameFont);
  p.setPen(ink.text);
  p.drawText(QRectF(left, y, room, name.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             name.elidedText(name_, Qt::ElideRight, room));
  y += name.height() + 2;
  p.setFont(phoneFont);
  p.setPen(ink.hint);
  p.drawText(QRectF(left, y, room, phone.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             phone.elidedText(phone_, Qt::ElideRight, room));
  p.restore();
}

// Returns false for a null contact alone. A number without digits or a missing account still
// returns true although nothing opens.
bool ContactView::tap(QPointF, const QRectF&, MediaHost& host, QWidget* context) const {
  if (contact_ == nullptr) return false;
  // An id of 0 marks a contact without an account, for whom there is no chat to open.
  if (contact_->userId == 0) {
    const QUrl tel = contactTelAddress(phone_);
    if (!tel.isEmpty()) openOutsideFrom(context, tel, OutsideOpen{.dialChosen = true});
    return true;
  }
  std::shared_ptr<TelegramAccount> account;
  // Reading the provider can throw; caught here so that the exception doesn't leave the tap
  // handler.
  try {
    account = host.container().read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("contact: no account: ") + e.what());
    return true;
  }
  if (account == nullptr) return true;
  // The coroutine gets a guarded pointer and a copy of the id, nothing that refers to this view,
  // which may be gone before the chat arrives.
  spawn(openContactChat(QPointer<QWidget>(context), std::move(account), contact_->userId), "open a contact's chat");
  return true;
}

// The duration alone decides whether the call took place. At 0 an outgoing call reads
// "call_cancelled" and an incoming one "call_missed"; from 1 second on both show the duration
// instead.
CallView::CallView(bool video, std::int64_t durationSeconds, bool outgoing, const Strings& strings, double maxWidth,
                   const Theme& theme)
    : video_(video), outgoing_(outgoing), started_(durationSeconds > 0) {
  title_ = strings.t(video ? u"video_call" : u"voice_call");
  if (started_) {
    line_ = formatDuration(std::chrono::seconds(durationSeconds));
  } else {
    line_ = strings.t(outgoing ? u"call_cancelled" : u"call_missed");
  }
  const QFontMetricsF title(theme.font(kContactViewTitleSize, 600));
  const QFontMetricsF line(theme.font(kLineSize));
  // The second line starts behind the arrow, so its 14 and a gap of 4 count as part of its width.
  // A title of 70 over a line of 40 compares 70 with 58, and the view becomes 28 + 10 + 70 + 1 =
  // 109 wide.
  const double text = std::max(title.horizontalAdvance(title_), kArrow + 4 + line.horizontalAdvance(line_));
  const double height = std::max(kCallIcon + 8, std::ceil(title.height() + 2 + line.height()));
  size_ = QSizeF(std::min(maxWidth, std::ceil(kCallIcon + kContactViewGap + text + 1)), kPad + height + kPad);
}

QColor CallView::arrowColour(const Theme& theme) const { return started_ ? chatColors(theme).online : theme.error; }

void CallView::paint(QPainter& p, const QRectF& box, MediaHost*, const Theme& theme) const {
  const BubbleInk ink = BubbleInk::of(theme, outgoing_);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF icon(box.left(), box.top() + (box.height() - kCallIcon) / 2, kCallIcon, kCallIcon);
  paintContentGlyph(p, video_ ? content_glyph::kVideocam : content_glyph::kCall, icon, ink.accent);
  const QFont titleFont = theme.font(kContactViewTitleSize, 600);
  const QFont lineFont = theme.font(kLineSize);
  const QFontMetricsF title(titleFont);
  const QFontMetricsF line(lineFont);
  const double left = icon.right() + kContactViewGap;
  const double room = std::max(1.0, box.right() - left);
  const double textHeight = title.height() + 2 + line.height();
  double y = box.top() + (box.height() - textHeight) / 2;
  // The lines shaped once for every bubble, not at every paint.
  ShapedLineCache& lines = ShapedLineCache::forUiThread();
  p.setFont(titleFont);
  p.setPen(ink.text);
  lines.drawLine(p, titleFont, QRectF(left, y, room, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 lines.elidedText(titleFont, title_, room));
  y += title.height() + 2;
  // Centred on the second line's height, not on the box, so that the arrow stays level with the
  // words beside it.
  const QRectF arrow(left, y + (line.height() - kArrow) / 2, kArrow, kArrow);
  paintContentGlyph(p, outgoing_ ? content_glyph::kCallMade : content_glyph::kCallReceived, arrow, arrowColour(theme));
  p.setFont(lineFont);
  p.setPen(ink.hint);
  // This line has less room than the title, by the arrow and its gap, and is elided to that
  // smaller width.
  const double lineLeft = arrow.right() + 4;
  lines.drawLine(p, lineFont, QRectF(lineLeft, y, std::max(1.0, box.right() - lineLeft), line.height()),
                 Qt::AlignLeft | Qt::AlignVCenter,
                 lines.elidedText(lineFont, line_, std::max(1.0, box.right() - lineLeft)));
  p.restore();
}

}  // namespace norvel
