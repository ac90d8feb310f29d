#pragma once

#include "app/core/async/clock.h"
#include "app/state/holder_container.h"
#include "app/widgets/ui_theme.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace norvel {

class Strings;
class TelegramAccount;

// What a phone number found in a note stands for: the user with that number, or none. A lookup
// that failed for a passing reason (a flood wait, the network) is kept as none only until
// `retryAt`: a drawing of the message after that asks again.
struct PhoneLookup {
  std::optional<std::int64_t> userId;
  std::optional<Clock::TimePoint> retryAt;
  friend bool operator==(const PhoneLookup&, const PhoneLookup&) = default;
};
// The least time between two lookups of a number that failed for a passing reason.
inline constexpr std::chrono::minutes kPhoneRetryAfter{1};

// The user of a phone number (digits only) for the current account: SearchUserByPhoneNumber
// (only_local false), once for the running account, none for the account's own id. The answer
// is kept for good when it is a user or TDLib's 400 or 404 (not a number, no such user); any other
// failure writes "phone lookup: " and the error and is asked again once a drawing finds its
// retryAt passed (phoneLookupDue), so a flood wait does not cost the number its button until
// the program restarts. Lives as long as the container; asked anew when the account changes.
extern const Family<QString, AsyncProvider<PhoneLookup>> phoneUserProvider;

// Whether the lookup of `value` failed for a passing reason and may be asked again at `now`.
bool phoneLookupDue(const AsyncValue<PhoneLookup>& value, Clock::TimePoint now);

// One button: the user it opens and its label.
struct PhoneChatButton {
  std::int64_t userId = 0;
  QString label;
};
// "send_message", then " · " and the user's name when it is not empty.
QString phoneButtonLabel(const Strings& strings, const QString& name);

// The buttons under a text of the Saved Messages chat, one for each phone number of the text
// (at most three) whose user is known, one under another across the bubble: outlined and
// compact in the bubble's text colour (the border at 45 %), corners of 12, a chat-bubble icon and
// a one-line label cut with an ellipsis. No buttons: no room. Plain value, no widget; UI thread.
class PhoneChatButtons {
 public:
  static constexpr double kHeight = 34;
  static constexpr double kGap = 4;
  static constexpr double kRadius = 12;
  static constexpr double kIcon = 18;
  static constexpr double kMarginX = 10;
  static constexpr double kMarginTop = 6;
  static constexpr double kMarginBottom = 2;
  static constexpr double kBorderOpacity = 0.45;

  PhoneChatButtons(std::vector<PhoneChatButton> buttons, QColor colour, const Theme& theme);

  const std::vector<PhoneChatButton>& buttons() const { return buttons_; }
  bool empty() const { return buttons_.empty(); }
  double naturalWidth(double room) const;
  QSizeF size(double width) const;
  // The button's box in a view of `width` (from its top left), and the button at a point.
  QRectF buttonRect(std::size_t index, double width) const;
  std::optional<std::size_t> buttonAt(QPointF at, double width) const;

  void paint(QPainter& painter, const QRectF& box) const;

 private:
  std::vector<PhoneChatButton> buttons_;
  QColor colour_;
  QFont font_;
};

// A tap on a button: the user's private chat (CreatePrivateChat) under guard, then, while
// `context` is still shown, openChat.
QCoro::Task<void> openPhoneChat(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t userId);

}  // namespace norvel
