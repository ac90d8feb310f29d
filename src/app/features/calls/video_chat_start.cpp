/*
 * Takes the user from a chat to its video chat: asks how to start, picks a start time, creates the
 * call through TDLib, then opens the call's screen or a bottom sheet. The operations are
 * coroutines that hand over to each other, so a new call started "now" goes through the same fetch
 * and join as one that already exists. Each turns its context into a QPointer first and tests it
 * after a wait before going on, since the view may go away meanwhile. The sheets report a choice
 * through the value they are closed with, and the request follows from the awaiting coroutine;
 * copying and revoking stream keys instead happen while their sheet stays open.
 */
#include "app/features/calls/video_chat_start.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/theme.h"
#include "app/features/calls/call_buttons.h"
#include "app/features/calls/video_chat_screen.h"
#include "app/l10n/strings.h"
#include "app/state/calls/call_service.h"
#include "app/state/calls/group_call_session.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

using namespace td_api;

constexpr std::int64_t kWeekSeconds = 7 * 24 * 3600;
constexpr std::int64_t kHourSeconds = 3600;
// A start this close to the opening of the pickers is moved a minute after it.
constexpr std::int64_t kTooSoonSeconds = 15;
// Counted from the opening of the pickers, not from their confirmation.
constexpr std::int64_t kSoonestSeconds = 60;
constexpr int kRowInset = 16;
// Side of the square copy sign. With both insets and a gap of 12 it leaves the text width() - 66
// pixels: 16 + 16 + 22 + 12.
constexpr int kCopySign = 22;
// linesFor cuts the value to this many lines and sizeHint reserves room for them, so both must use
// the same constant.
constexpr int kValueLines = 2;

// The scope's clock comes first, so the pickers agree with the rest of the window about the
// present; the system clock serves a widget outside any scope.
std::int64_t wallMsOf(const QWidget* context) {
  if (const AppScope* scope = AppScope::of(context)) return scope->clock().wallMs();
  return QDateTime::currentMSecsSinceEpoch();
}

// The side margins are 0 so that a row, with its hover and focus fill, spans the whole sheet;
// content brings its own inset.
QVBoxLayout* sheetColumn(QWidget* rows, const char* name) {
  rows->setObjectName(QString::fromLatin1(name));
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 4, 0, 12);
  column->setSpacing(0);
  return column;
}

QLabel* sheetHeading(const QString& text, QWidget* rows) {
  auto* heading = new Label(text, rows);
  heading->setObjectName(QStringLiteral("heading"));
  heading->setTextFormat(Qt::PlainText);
  heading->setWordWrap(true);
  heading->setContentsMargins(kRowInset, 4, kRowInset, 8);
  heading->setFont(themeOf(rows).font(16, QFont::Bold));
  setInk(heading, Ink::Title);
  return heading;
}

}  // namespace

// Works in whole seconds, dropping the milliseconds of both moments. Opened at 1,000,000 ms, that
// is second 1000: a pick at 1015 or earlier, the past included, becomes 1060, while 1016 is kept
// as picked.
std::int64_t scheduledStart(const QDateTime& picked, std::int64_t openedMs) {
  const std::int64_t opened = openedMs / 1000;
  const std::int64_t start = picked.toMSecsSinceEpoch() / 1000;
  if (start <= opened + kTooSoonSeconds) return opened + kSoonestSeconds;
  return start;
}

QCoro::Task<std::optional<std::int64_t>> pickVideoChatStart(QWidget* context) {
  // Becomes null if the widget is destroyed during a wait; the raw pointer may be used again only
  // after isStillShown has passed.
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  // Read once, before the first dialog: the day range, the suggested time and scheduledStart all
  // count from this same moment, however long the user takes.
  const std::int64_t openedMs = wallMsOf(context);
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(openedMs);
  DatePickOptions options;
  options.title = strings.t(u"video_chat_schedule");
  options.first = now.date();
  options.last = QDateTime::fromMSecsSinceEpoch(openedMs + kWeekSeconds * 1000).date();
  options.initial = now.date();
  auto pickingDay = pickDate(context, options);
  const std::optional<QDate> day = co_await pickingDay;
  if (!day || !isStillShown(view)) co_return std::nullopt;

  auto* time = new QTimeEdit;
  time->setObjectName(QStringLiteral("start_time"));
  time->setDisplayFormat(QStringLiteral("HH:mm"));
  // Only the hour and minute go into the field, matching its HH:mm format: opened at 14:25:40 it
  // suggests 15:25.
  const QTime later = QDateTime::fromMSecsSinceEpoch(openedMs + kHourSeconds * 1000).time();
  time->setTime(QTime(later.hour(), later.minute()));
  time->setFont(themeOf(context).font(themeOf(context).typography.bodyLarge));
  auto* card = new DialogCard(view, strings.t(u"video_chat_schedule"), {}, time);
  // Closing without a value leaves the awaited result empty, which ends the picking like a
  // dismissal.
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card); })->setObjectName(QStringLiteral("cancel"));
  // The field is read at the moment of the click and its time travels through the navigator to the
  // showDialog<QTime> awaited below.
  QPushButton* ok = card->addButton(strings.t(u"ok"), [card, time] { Navigator::close(card, time->time()); });
  ok->setObjectName(QStringLiteral("confirm"));
  ok->setDefault(true);
  auto pickingTime = showDialog<QTime>(view, card);
  const std::optional<QTime> chosen = co_await pickingTime;
  if (!chosen || !isStillShown(view)) co_return std::nullopt;
  // Joins the day of the first dialog to the time of the second as local time, with the seconds
  // set to zero, and lets scheduledStart move a start that is too close.
  co_return scheduledStart(QDateTime(*day, QTime(chosen->hour(), chosen->minute())), openedMs);
}

QCoro::Task<void> startVideoChat(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                 std::shared_ptr<const Chat> chat) {
  QPointer<QWidget> view(context);
  if (!account || !chat) co_return;
  const Strings strings = stringsOf(context);
  // The first string of each pair is the value handed back and compared below; the second is the
  // label the user sees.
  auto asking = pickOption<QString>(context, strings.t(u"video_chat_start"),
                                    {{QStringLiteral("now"), strings.t(u"video_chat_start_now")},
                                     {QStringLiteral("schedule"), strings.t(u"video_chat_schedule")},
                                     {QStringLiteral("rtmp"), strings.t(u"video_chat_rtmp")}},
                                    std::nullopt);
  const std::optional<QString> how = co_await asking;
  if (!how || !isStillShown(view)) co_return;
  // Stays 0 for "now" and "rtmp", which asks TDLib for a call without a scheduled start.
  std::int64_t startDate = 0;
  if (*how == u"schedule") {
    auto picking = pickVideoChatStart(view);
    const std::optional<std::int64_t> start = co_await picking;
    if (!start || !isStillShown(view)) co_return;
    startDate = *start;
  }
  const std::int64_t chatId = chat->id;
  const bool rtmp = *how == u"rtmp";
  // The lambda captures by reference: the ids, the flag and the account live in this coroutine's
  // frame, which outlasts the wait.
  auto creating = guard(view, [&] { return account->send(CreateVideoChat(chatId, startDate, rtmp, std::string())); });
  const auto created = co_await creating;
  // Two levels are tested: the outer one is empty when guard caught a failure, the inner one is
  // the answer's own pointer.
  if (!created || !*created || !isStillShown(view)) co_return;
  // A scheduled call matches neither branch: it has been created and nothing opens.
  if (rtmp) {
    auto showing = showRtmpSheet(view, account, chatId);
    co_await showing;
  } else if (*how == u"now") {
    auto opening = openVideoChat(view, account, chatId, (**created).id);
    co_await opening;
  }
}

QCoro::Task<void> openVideoChat(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                std::int64_t groupCallId) {
  QPointer<QWidget> view(context);
  if (!account) co_return;
  auto fetching = guard(view, [&] { return account->send(GetGroupCall(groupCallId)); });
  const auto call = co_await fetching;
  if (!call || !*call || !isStillShown(view)) co_return;
  // Must come before the join: a call that still has a start date is shown as a sheet and returns
  // here, so the user does not enter it by opening it.
  if ((**call).scheduledStartDate > 0) {
    auto showing = showScheduledVideoChat(view, account, *call);
    co_await showing;
    co_return;
  }
  AppScope* scope = AppScope::of(view);
  calls::CallService* service = scope ? callServiceOf(scope->container()) : nullptr;
  // Without a scope or a call service there is nothing to join with, and the operation ends
  // without a message.
  if (service == nullptr) co_return;
  auto joining = guard(view, [&] { return service->joinVideoChat(chatId, groupCallId); });
  const auto session = co_await joining;
  if (!session || !*session || !isStillShown(view)) co_return;
  Navigator* root = rootNavigatorOf(view);
  // Looked up again because joining was a wait; the pointer taken before it is not relied on
  // afterwards.
  scope = AppScope::of(view);
  if (root == nullptr || scope == nullptr) co_return;
  // The page goes on the root navigator and shares the joined session with the service, so closing
  // the page ends this wait but not the call.
  auto shown = root->push(new VideoChatScreen(scope->container(), *session));
  co_await shown;
}

QCoro::Task<void> showScheduledVideoChat(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                         std::shared_ptr<const GroupCall> call) {
  QPointer<QWidget> view(context);
  if (!account || !call) co_return;
  const Strings strings = stringsOf(context);
  const AppScope* scope = AppScope::of(context);
  if (scope == nullptr) co_return;
  const QString title = call->title.empty() ? strings.t(u"video_chat") : QString::fromStdString(call->title);
  const std::int64_t start = call->scheduledStartDate;
  const QString when =
      formatDayHeader(start, strings, scope->clock()) + u' ' + formatTime(start, strings.languageCode());
  auto* rows = new QWidget;
  QVBoxLayout* column = sheetColumn(rows, "scheduled_sheet");
  auto* info = new SettingsRow(title, strings.t(u"video_chat_scheduled_for", {{QStringLiteral("date"), when}}),
                               SettingsRow::Trailing::None, rows);
  info->setObjectName(QStringLiteral("scheduled_info"));
  info->setLeading(Icon::Event, SettingsRow::Tone::Primary);
  // A heading, not an action.
  info->setCursor(Qt::ArrowCursor);
  info->setFocusPolicy(Qt::NoFocus);
  column->addWidget(info);
  // The start row exists only for users who may manage the call; the notification row below is
  // offered to everybody.
  if (call->canBeManaged) {
    auto* startNow = new SettingsRow(strings, u"video_chat_start_now", nullptr, SettingsRow::Trailing::None, rows);
    startNow->setObjectName(QStringLiteral("start"));
    startNow->setLeading(Icon::Play, SettingsRow::Tone::Primary);
    // The row just closes the sheet with its name; the request is sent further down, with the
    // asking view as guard's context, because the sheet is gone by then.
    QObject::connect(startNow, &QAbstractButton::clicked, rows,
                     [rows] { Navigator::close(rows, QStringLiteral("start")); });
    column->addWidget(startNow);
  }
  auto* notify = new SettingsRow(strings, u"video_chat_notify_me", nullptr, SettingsRow::Trailing::Switch, rows);
  notify->setObjectName(QStringLiteral("notify"));
  notify->setOn(call->enabledStartNotification);
  QObject::connect(notify, &QAbstractButton::clicked, rows,
                   [rows] { Navigator::close(rows, QStringLiteral("notify")); });
  column->addWidget(notify);
  auto showing = showBottomSheet<QString>(context, rows);
  const std::optional<QString> chosen = co_await showing;
  if (!chosen || !isStillShown(view)) co_return;
  const std::int64_t callId = call->id;
  if (*chosen == u"start") {
    auto starting = guard(view, [&] { return account->send(StartScheduledVideoChat(callId)); });
    co_await starting;
  } else if (*chosen == u"notify") {
    // Negates the state the switch was drawn with, from the same call object: a switch shown on
    // sends false.
    const bool enable = !call->enabledStartNotification;
    auto toggling = guard(view, [&] { return account->send(ToggleVideoChatEnabledStartNotification(callId, enable)); });
    co_await toggling;
  }
}

QCoro::Task<void> showRtmpSheet(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId) {
  QPointer<QWidget> view(context);
  if (!account) co_return;
  auto fetching = guard(view, [&] { return account->send(GetVideoChatRtmpUrl(chatId)); });
  const auto first = co_await fetching;
  if (!first || !*first || !isStillShown(view)) co_return;
  const Strings strings = stringsOf(view);
  auto* rows = new QWidget;
  QVBoxLayout* column = sheetColumn(rows, "rtmp_sheet");
  column->addWidget(sheetHeading(strings.t(u"video_chat_rtmp"), rows));
  auto* address = new CopyValueRow(strings.t(u"video_chat_rtmp_url"), QString::fromStdString((**first).url), rows);
  address->setObjectName(QStringLiteral("rtmp_url"));
  auto* key = new CopyValueRow(strings.t(u"video_chat_rtmp_key"), QString::fromStdString((**first).streamKey), rows);
  key->setObjectName(QStringLiteral("rtmp_key"));
  for (CopyValueRow* row : {address, key}) {
    // The value is read at the click, so after a revoke the tap copies the replaced text, not the
    // one the sheet opened with.
    QObject::connect(row, &QAbstractButton::clicked, rows, [row] {
      QGuiApplication::clipboard()->setText(row->value());
      showToast(row, stringsOf(row).t(u"copied"));
    });
    column->addWidget(row);
  }
  auto* revoke = new SettingsRow(strings, u"video_chat_rtmp_revoke", nullptr, SettingsRow::Trailing::None, rows);
  revoke->setObjectName(QStringLiteral("rtmp_revoke"));
  revoke->setLeading(Icon::Refresh, SettingsRow::Tone::Error);
  revoke->setTitleTone(SettingsRow::Tone::Error);
  // The sheet's rows hold the newest pair; a failed replacement leaves the old one.
  QObject::connect(revoke, &QAbstractButton::clicked, rows, [rows, account, chatId, address, key] {
    // The pointers and the id are passed as parameters instead of captures: parameters are copied
    // into the coroutine's frame, while the temporary lambda and its captures would be destroyed
    // at the end of this statement, with the request still under way.
    spawn(
        [](QPointer<QWidget> sheet, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
           QPointer<CopyValueRow> address, QPointer<CopyValueRow> key) -> QCoro::Task<void> {
          auto replacing = guard(sheet, [&] { return account->send(ReplaceVideoChatRtmpUrl(chatId)); });
          const auto next = co_await replacing;
          if (!next || !*next || !isStillShown(sheet) || !address || !key) co_return;
          // Both rows change without a wait in between, so the sheet does not show a new address
          // beside an old key.
          address->setValue(QString::fromStdString((**next).url));
          key->setValue(QString::fromStdString((**next).streamKey));
        }(rows, account, chatId, address, key),
        "stream key revoke");
  });
  column->addWidget(revoke);
  auto showing = showBottomSheet<bool>(view, rows);
  co_await showing;
}

// The fixed vertical policy holds the row at sizeHint's height. The accessible name is the title
// alone; the value is not part of it.
CopyValueRow::CopyValueRow(QString title, QString value, QWidget* parent)
    : QAbstractButton(parent), title_(std::move(title)), value_(std::move(value)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(title_);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setSizePolicy(policy);
}

// Needs a repaint but no new layout, since sizeHint does not depend on the value.
void CopyValueRow::setValue(const QString& value) {
  if (value == value_) return;
  value_ = value;
  update();
}

// Lays the value out with the font paintEvent draws it in. A value needing five lines gives two
// strings: the first line as wrapped, then everything after it, elided to the width.
QStringList CopyValueRow::linesFor(double width) const {
  const Theme& theme = themeOf(this);
  const QFont font = theme.font(theme.typography.bodyMedium);
  QStringList lines;
  QTextLayout layout(value_, font);
  QTextOption option;
  // Addresses and keys may have no spaces, so a break inside a word must be allowed or a long one
  // would run past the width.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // With two lines at most, this holds when one line is already stored, so the second takes the
    // rest.
    if (lines.size() == kValueLines - 1) {
      // The last line shown holds the rest of the text, cut at the end.
      const QString rest = value_.mid(line.textStart());
      lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
      break;
    }
    lines.append(value_.mid(line.textStart(), line.textLength()));
  }
  layout.endLayout();
  return lines;
}

// Must repeat the width computed in paintEvent, or the lines reported would differ from those
// drawn. Rows narrower than 66 pixels give 0 instead of a negative width.
QStringList CopyValueRow::shownLines() const { return linesFor(std::max(0, width() - 2 * kRowInset - kCopySign - 12)); }

// Adds up the vertical steps of paintEvent: 12 above, the title, a gap of 2, two value lines, 12
// below. A title 20 high and a spacing of 16 give 78. A short value keeps the same height, so
// replacing it does not move the sheet's rows.
QSize CopyValueRow::sizeHint() const {
  const Theme& theme = themeOf(this);
  const QFontMetrics title(theme.font(theme.typography.bodyLarge));
  const QFontMetrics value(theme.font(theme.typography.bodyMedium));
  return {240, 12 + title.height() + 2 + kValueLines * value.lineSpacing() + 12};
}

QSize CopyValueRow::minimumSizeHint() const { return {120, sizeHint().height()}; }

void CopyValueRow::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isDown() || underMouse() || hasFocus()) p.fillRect(rect(), withOpacity(theme.text, 0.06));
  const QFont titleFont = theme.font(theme.typography.bodyLarge);
  const QFont valueFont = theme.font(theme.typography.bodyMedium);
  const int textWidth = std::max(0, width() - 2 * kRowInset - kCopySign - 12);
  int y = 12;
  p.setFont(titleFont);
  p.setPen(theme.text);
  const QFontMetrics titleMetrics(titleFont);
  p.drawText(QRect(kRowInset, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             titleMetrics.elidedText(title_, Qt::ElideRight, textWidth));
  y += titleMetrics.height() + 2;
  p.setFont(valueFont);
  p.setPen(theme.hint);
  const QFontMetrics valueMetrics(valueFont);
  for (const QString& line : linesFor(textWidth)) {
    p.drawText(QRect(kRowInset, y, textWidth, valueMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += valueMetrics.lineSpacing();
  }
  // Starts at width() - 38, which is 12 pixels after the text area ends at width() - 50, and is
  // centred on the row's height.
  paintCallGlyph(p, CallGlyph::Copy,
                 QRectF(width() - kRowInset - kCopySign, (height() - kCopySign) / 2.0, kCopySign, kCopySign),
                 theme.hint);
}

// paintEvent reads underMouse() for its fill, so entering and leaving must each ask for a repaint.
void CopyValueRow::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void CopyValueRow::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

}  // namespace norvel
