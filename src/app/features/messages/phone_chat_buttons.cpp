/*
 * Finds the user behind a phone number, and lays out, paints and hit-tests the outlined buttons
 * that open a chat with such users. phoneUserProvider runs lookUp for a number, and phoneLookupDue
 * reads the retryAt that lookUp left to tell whether asking again is worthwhile. Within
 * PhoneChatButtons both paint and buttonAt take their boxes from buttonRect, so a tap hits what
 * was drawn; size uses the same constants and has to change with it. openPhoneChat is the step
 * after a hit.
 */
#include "app/features/messages/phone_chat_buttons.h"

#include "app/core/async/debug_log.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/home/open_chat.h"
#include "app/l10n/strings.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/link_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace norvel {
namespace {

constexpr double kLabelSize = 14;
constexpr double kPadX = 12;
constexpr double kIconGap = 6;
// TDLib's answers that stand: a number that is not one (400) and one no user has (404, as
// TDLib documents it).
bool lasting(const TdException& e) { return e.code() == 400 || e.code() == 404; }

QCoro::Task<PhoneLookup> lookUp(Ref ref, QString number) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  try {
    auto answer = LinkActions::userByPhoneNumber(*account, number.toStdString());
    const std::shared_ptr<const td_api::User> user = co_await answer;
    if (user == nullptr || user->id == account->myId().value()) co_return PhoneLookup{};
    co_return PhoneLookup{user->id, std::nullopt};
  } catch (const TdException& e) {
    debugLog("phone lookup: " + e.message());
    if (lasting(e)) co_return PhoneLookup{};
    // Only this path sets retryAt; the other results leave it empty, which phoneLookupDue reads as
    // final. A failure at 12:00:00 is due again from 12:01:00 on.
    co_return PhoneLookup{std::nullopt, account->clock().now() + kPhoneRetryAfter};
  }
}

}  // namespace

const Family<QString, AsyncProvider<PhoneLookup>> phoneUserProvider("phoneUserProvider", [](const QString& number) {
  return [number](Ref ref) { return lookUp(std::move(ref), number); };
});

// False while the value is still missing. `now` has to come from the account's clock, since lookUp
// computed retryAt with it.
bool phoneLookupDue(const AsyncValue<PhoneLookup>& value, Clock::TimePoint now) {
  return value.hasValue() && value.value().retryAt.has_value() && now >= *value.value().retryAt;
}

QString phoneButtonLabel(const Strings& strings, const QString& name) {
  const QString send = strings.t(u"send_message");
  return name.isEmpty() ? send : send + QStringLiteral(" \u00B7 ") + name;
}

PhoneChatButtons::PhoneChatButtons(std::vector<PhoneChatButton> buttons, QColor colour, const Theme& theme)
    : buttons_(std::move(buttons)), colour_(colour), font_(theme.font(kLabelSize, 600)) {}

// A widest label of 100 gives 20 + 12 + 18 + 6 + 100 + 12 = 168, cut down to `room` when that is
// less; paint then elides the label.
double PhoneChatButtons::naturalWidth(double room) const {
  if (buttons_.empty()) return 0;
  const QFontMetricsF metrics(font_);
  double widest = 0;
  for (const PhoneChatButton& button : buttons_) widest = std::max(widest, metrics.horizontalAdvance(button.label));
  return std::min(room, 2 * kMarginX + kPadX + kIcon + kIconGap + widest + kPadX);
}

QSizeF PhoneChatButtons::size(double width) const {
  if (buttons_.empty()) return {};
  const auto n = static_cast<double>(buttons_.size());
  // Three buttons take 6 + 3 * 34 + 2 * 4 + 2 = 118: gaps lie only between buttons.
  return {width, kMarginTop + n * kHeight + (n - 1) * kGap + kMarginBottom};
}

QRectF PhoneChatButtons::buttonRect(std::size_t index, double width) const {
  // The third button starts at 6 + 2 * 38 = 82. The minimum of 1 keeps the box from turning empty
  // or negative in a view narrower than its two margins.
  return QRectF(kMarginX, kMarginTop + static_cast<double>(index) * (kHeight + kGap),
                std::max(1.0, width - 2 * kMarginX), kHeight);
}

// `at` is relative to the view's top left, not to the painter's box. A point in a gap or margin
// belongs to no button.
std::optional<std::size_t> PhoneChatButtons::buttonAt(QPointF at, double width) const {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (buttonRect(i, width).contains(at)) return i;
  }
  return std::nullopt;
}

void PhoneChatButtons::paint(QPainter& p, const QRectF& box) const {
  if (buttons_.empty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetricsF metrics(font_);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const QRectF r = buttonRect(i, box.width()).translated(box.topLeft());
    p.setPen(QPen(withOpacity(colour_, kBorderOpacity), 1));
    p.setBrush(Qt::NoBrush);
    // A pen of width 1 is centred on its path, so the half-pixel inset keeps the whole border
    // inside r.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    const double room = std::max(0.0, r.width() - 2 * kPadX - kIcon - kIconGap);
    const QString label = metrics.elidedText(buttons_[i].label, Qt::ElideRight, room);
    const double w = kIcon + kIconGap + metrics.horizontalAdvance(label);
    // Icon and label are centred as one group, which is why the text below is left-aligned: x
    // already holds the centring.
    const double x = r.center().x() - w / 2;
    paintIcon(p, Icon::ChatBubble, QRectF(x, r.center().y() - kIcon / 2, kIcon, kIcon), colour_);
    p.setFont(font_);
    p.setPen(colour_);
    p.drawText(QRectF(x + kIcon + kIconGap, r.top(), room, r.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
  }
  p.restore();
}

QCoro::Task<void> openPhoneChat(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t userId) {
  if (account == nullptr) co_return;
  // The widget may be destroyed while the chat is being created, so after the co_await it is
  // reached only through this pointer.
  QPointer<QWidget> self(context);
  auto opened = guard(context, [&] { return ChatActions::openPrivateChat(*account, userId); });
  const auto chat = co_await opened;
  if (!chat || *chat == nullptr || !isStillShown(self)) co_return;
  openChat(self.data(), ChatId((*chat)->id));
}

}  // namespace norvel
