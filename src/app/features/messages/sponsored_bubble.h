#pragma once

#include "app/state/link_policy.h"
#include "app/widgets/formatted_text_view.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QPainter;
class QWidget;

namespace norvel {

class ChatHistory;
class TelegramAccount;

// The texts a sponsored bubble shows besides its message's own, in the interface language.
struct SponsoredTexts {
  QString label;   // "ad_recommended" or "ad_label"
  QString about;   // "ad_about_title": the information button's tool tip
  QString report;  // "ad_report": the report button's tool tip
};
SponsoredTexts sponsoredTexts(const td_api::SponsoredMessage& message, const class Strings& strings);

// The sponsored message a channel or bot chat shows under its newest message, as painted: a
// box on the left like an incoming message, at most 0.78 of the list's width and 480 wide, in
// the incoming bubble colour with corners of 16 and a 3 px primary bar down its left edge. Its
// first row holds the label (bold, primary), an information button and, when the message can be
// reported, a flag button; then the title in bold when there is one, the text of a text message
// (at 15, the incoming text colour; other contents show no body) and, with a button text, a
// full-width outlined button carrying it in upper case. Built for one row width; the list's
// delegate keeps it while its message and look hold. Plain value, no widget; UI thread (fonts).
class SponsoredBubble {
 public:
  static constexpr double kMaxWidth = 480;
  static constexpr double kShare = 0.78;
  static constexpr double kRadius = 16;
  static constexpr double kBar = 3;
  static constexpr double kIconButton = 32;
  static constexpr double kButtonHeight = 38;

  enum class Part : std::uint8_t { None, Bubble, Info, Report, Button, Span };
  struct Hit {
    Part part = Part::None;
    const TextSpan* span = nullptr;
  };

  SponsoredBubble(std::shared_ptr<const td_api::SponsoredMessage> message, SponsoredTexts texts, const Theme& theme,
                  double rowWidth, LinkPolicy policy = {});

  const std::shared_ptr<const td_api::SponsoredMessage>& message() const { return message_; }
  const SponsoredTexts& texts() const { return texts_; }
  // The row's height and the bubble's box in it.
  double height() const { return height_; }
  QRectF frame() const { return frame_; }
  QRectF labelRect() const { return label_; }
  QRectF infoButton() const { return info_; }
  // Empty when the message cannot be reported, or has no button text.
  QRectF reportButton() const { return report_; }
  QRectF titleRect() const { return title_; }
  QRectF button() const { return button_; }
  QString buttonText() const { return buttonText_; }
  // The text of a text message as laid out; null for other contents.
  const FormattedTextLayout* text() const { return text_.get(); }
  QPointF textOrigin() const { return textOrigin_; }

  Hit hitAt(QPointF point) const;
  // The tool tip of the button at `point`, empty elsewhere.
  QString toolTipAt(QPointF point) const;

  void paint(QPainter& painter, QPointF origin, const Theme& theme) const;

 private:
  std::shared_ptr<const td_api::SponsoredMessage> message_;
  SponsoredTexts texts_;
  QFont labelFont_;
  QFont titleFont_;
  QFont buttonFont_;
  QString title_text_;
  QString buttonText_;
  std::unique_ptr<FormattedTextLayout> text_;
  QPointF textOrigin_;
  double height_ = 0;
  QRectF frame_;
  QRectF label_;
  QRectF info_;
  QRectF report_;
  QRectF title_;
  QRectF button_;
};

// The button of a sponsored message: the click through guard (ClickChatSponsoredMessage), and
// then, whatever came of it and while `context` is still shown, the sponsor's address through
// openSponsorLink.
QCoro::Task<void> openSponsored(QWidget* context, ChatHistory& history,
                                std::shared_ptr<const td_api::SponsoredMessage> message);

// A sponsor's address through the program's link road (openLink: its risk warning, the
// network's own links inside the program). Only http and https addresses with a host are
// taken; another scheme writes "sponsored link refused: " and the scheme, and an address that
// does not parse is ignored.
QCoro::Task<void> openSponsorLink(QWidget* context, QString url);

// The information dialog of a sponsored message: "ad_about_title" over "ad_about_text" and,
// after an empty line, the sponsor's information and the additional information that are not
// empty, an empty line between them, in a text that scrolls when long. "ad_learn_more" opens
// advertisingInfoPageUrl() through the hand-off service and leaves the dialog open; "ok" closes
// it.
QCoro::Task<void> showSponsoredInfo(QWidget* context, std::shared_ptr<const td_api::SponsoredMessage> message);
// The dialog's text.
QString sponsoredInfoText(const td_api::SponsoredMessage& message, const class Strings& strings);

// The report flow of sponsored content (the sponsored messages of chats, the sponsored chats
// of search, the video advertisements of the gallery); `send` makes the caller's request with
// an option id ("" at first). Each answer that asks for an option opens a bottom sheet of its
// options (the title over one wrapping row per option); a choice sends it, dismissing ends the
// flow. At most five requests: the fifth answer's sheet closes without a sixth. The end is a
// toast: "ad_reported", "ad_hidden", "ad_premium_required", else "err_GENERIC"; a TDLib failure
// is shown with showError instead. Nothing more once `context` is no longer shown.
using SponsoredReportSend =
    std::function<QCoro::Task<std::shared_ptr<const td_api::ReportSponsoredResult>>(std::string optionId)>;
inline constexpr int kMaxSponsoredReports = 5;
QCoro::Task<void> reportSponsored(QWidget* context, SponsoredReportSend send);

// The request this bubble's report sends: ReportChatSponsoredMessage in the chat.
SponsoredReportSend chatSponsoredReport(std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                        std::int64_t messageId);

}  // namespace norvel
