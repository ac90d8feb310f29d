/*
 * Shows a band that joins a chat's video chat or returns to its screen. rebuild compares the
 * chat's group call id with the call service's current call and stores the answer in inCall_,
 * which the label, the accessible name and open then follow. It runs in the constructor, when the
 * widget is shown and when the current call changes. open pushes a screen for the running session
 * or hands the chat's call id to openVideoChat.
 */
#include "app/features/calls/video_chat_bar.h"

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/calls/call_buttons.h"
#include "app/features/calls/call_colors.h"
#include "app/features/calls/video_chat_screen.h"
#include "app/features/calls/video_chat_start.h"
#include "app/features/chat/chat_slots.h"
#include "app/l10n/strings.h"
#include "app/state/calls/call_service.h"
#include "app/state/calls/group_call_session.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/navigator.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>

namespace norvel {

namespace {

constexpr int kHeight = 44;
constexpr int kVideoChatBarInset = 16;
constexpr int kWave = 22;

// 0 stands for no group call: an unknown chat and a chat without a video chat both give it, and
// the callers test for it.
std::int64_t groupCallIdOf(const TelegramAccount& account, std::int64_t chatId) {
  const auto chat = account.chats.value(chatId);
  return chat && chat->videoChat ? chat->videoChat->groupCallId : 0;
}

}  // namespace

VideoChatBar::VideoChatBar(ProviderContainer& container, std::int64_t chatId, QWidget* parent)
    : QAbstractButton(parent), container_(container), chatId_(chatId) {
  setObjectName(QStringLiteral("video_chat_bar"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (calls::CallService* service = callServiceOf(container_)) {
    current_ = service->currentGroupCall().listen(this, [this](const auto&) { rebuild(); });
  }
  connect(this, &QAbstractButton::clicked, this, [this] { open(); });
  // The listener covers later changes; this call sets the first state, also when there is no call
  // service to listen to.
  rebuild();
}

VideoChatBar::~VideoChatBar() = default;

QString VideoChatBar::actionText() const {
  return stringsOf(this).t(inCall_ ? u"video_chat_return" : u"video_chat_join");
}

QSize VideoChatBar::sizeHint() const { return {240, kHeight}; }

void VideoChatBar::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  // A change of the chat's own video chat does not trigger rebuild, so a new call id is picked up
  // here or at the next change of the current call.
  rebuild();
}

void VideoChatBar::rebuild() {
  bool inCall = false;
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  calls::CallService* service = callServiceOf(container_);
  if (service != nullptr && account) {
    const auto& current = service->currentGroupCall().value();
    const std::int64_t callId = groupCallIdOf(*account, chatId_);
    // The test for 0 keeps a chat without a call from matching a session whose id is 0. Chat call
    // 7 with current call 7 gives true, with 9 false.
    inCall = current && callId != 0 && current->id() == callId;
  }
  inCall_ = inCall;
  setAccessibleName(stringsOf(this).t(u"video_chat") + u' ' + actionText());
  update();
}

void VideoChatBar::open() {
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  calls::CallService* service = callServiceOf(container_);
  if (!account || service == nullptr) return;
  if (inCall_) {
    // inCall_ dates from the last rebuild, so the session is read afresh and may be null by now.
    const auto session = service->currentGroupCall().value();
    Navigator* root = rootNavigatorOf(this);
    if (!session || root == nullptr) return;
    spawn(root->push(new VideoChatScreen(container_, session)), "video chat screen");
    return;
  }
  const std::int64_t callId = groupCallIdOf(*account, chatId_);
  if (callId == 0) return;
  spawn(openVideoChat(this, account, chatId_, callId), "open video chat");
}

void VideoChatBar::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  const CallColors colors = CallColors::of(theme);
  const Strings strings = stringsOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor band = isDown() ? mixColors(colors.accept, colors.shade, 0.25) : colors.accept;
  p.fillRect(rect(), band);
  paintCallGlyph(p, CallGlyph::SoundWave, QRectF(kVideoChatBarInset, (height() - kWave) / 2.0, kWave, kWave),
                 colors.ink);

  const QFont labelFont = theme.font(13, QFont::DemiBold);
  const QFontMetrics labelMetrics(labelFont);
  const QString label = actionText();
  // A 60 px label gives a pill of 84 px, capped at half the bar. The text may use 12 px less, 72
  // here, so it is shortened only when the cap applies.
  const int labelWidth = std::min(labelMetrics.horizontalAdvance(label) + 24, width() / 2);
  const QRectF pill(width() - kVideoChatBarInset - labelWidth, (height() - 28) / 2.0, labelWidth, 28);
  p.setPen(Qt::NoPen);
  p.setBrush(colors.ink);
  p.drawRoundedRect(pill, 14, 14);
  p.setFont(labelFont);
  p.setPen(colors.accept);
  p.drawText(pill, Qt::AlignCenter, labelMetrics.elidedText(label, Qt::ElideRight, labelWidth - 12));

  const QFont titleFont = theme.font(15, QFont::DemiBold);
  p.setFont(titleFont);
  p.setPen(colors.ink);
  const double left = kVideoChatBarInset + kWave + 12;
  // The pill is placed first because the title gets what it leaves: in a 360 px bar with an 84 px
  // pill, 360 - 16 - 84 = 260 and 260 - 12 - 50 = 198. A very narrow bar stops at 0.
  const double titleWidth = std::max(0.0, pill.left() - 12 - left);
  p.drawText(QRectF(left, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(titleFont).elidedText(strings.t(u"video_chat"), Qt::ElideRight, titleWidth));
  if (hasFocus()) {
    p.setPen(QPen(colors.ink, 2));
    p.setBrush(Qt::NoBrush);
    // The 2 px pen is centred on the line, so an inset of 1 keeps the whole frame inside the
    // widget.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
}

void addVideoChatSlots(ChatSlots& slots) {
  slots.videoChatBar = [](ProviderContainer& container, ChatId chatId, QWidget* parent) -> QWidget* {
    return new VideoChatBar(container, chatId.value(), parent);
  };
}

}  // namespace norvel
