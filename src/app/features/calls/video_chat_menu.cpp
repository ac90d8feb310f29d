/*
 * Adds a messages button and a menu button to a video chat screen and carries out what the user
 * picks there. follow shows or hides the buttons as the session changes. videoChatMenuEntries
 * turns the call's state into a list, buildMenu makes actions of it, and the value string of the
 * chosen action leads onMenu to a request or a dialog. The coroutines copy screen_ and session_
 * before they wait and read no members afterwards, because this object may be deleted with its
 * screen in the meantime. After a dialog they test again that the view is shown before sending.
 */
#include "app/features/calls/video_chat_menu.h"

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/calls/call_colors.h"
#include "app/features/calls/conference_calls.h"
#include "app/features/calls/video_chat_messages.h"
#include "app/features/calls/video_chat_start.h"
#include "app/features/chat/message_menu.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/l10n/strings.h"
#include "app/routes/contacts.h"
#include "app/state/calls/group_call_session.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>
#include <any>
#include <utility>

namespace norvel {

namespace {

constexpr int kButton = 40;
constexpr int kGlyph = 24;
constexpr int kMenuMargin = 8;

using SessionPtr = std::shared_ptr<calls::GroupCallSession>;

// Sends one plain request of the menu under guard; the answer (Ok) is dropped.
template <typename Request>
QCoro::Task<void> run(QPointer<QWidget> view, SessionPtr session, Request request) {
  if (!isStillShown(view) || session == nullptr) co_return;
  // Session and request are captured by reference; both are parameters held in this coroutine's
  // frame until the send is over.
  auto sending = guard(view, [&] { return session->account().send(request); });
  co_await sending;
}

QToolButton* titleButton(QWidget* slot, const QString& name) {
  auto* button = new QToolButton(slot);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setFixedSize(kButton, kButton);
  button->setIconSize(QSize(kGlyph, kGlyph));
  button->setCursor(Qt::PointingHandCursor);
  if (slot->layout() == nullptr) new QHBoxLayout(slot);
  slot->layout()->setContentsMargins(0, 0, 0, 0);
  slot->layout()->addWidget(button);
  return button;
}

// The call's live state, or null before TDLib told of it.
const td_api::GroupCall* sessionCallOf(const SessionPtr& session) {
  return session != nullptr ? session->groupCall().get() : nullptr;
}

}  // namespace

std::vector<VideoChatMenuEntry> videoChatMenuEntries(const td_api::GroupCall& call, bool conference) {
  std::vector<VideoChatMenuEntry> entries;
  // key names the text and value names the task. Each value added here needs its branch in onMenu,
  // where an unknown one does nothing.
  const auto add = [&](const char* key, const char* value, bool checkable = false, bool checked = false) {
    entries.push_back({QString::fromLatin1(key), QString::fromLatin1(value), checkable, checked});
  };
  // Conferences use the same texts for link and invite as chat calls but carry other values, since
  // their flows differ. In a chat call a user with no rights gets link, invite and display_as.
  if (conference) {
    add("video_chat_invite_link", "conference_link");
    add("video_chat_invite", "conference_invite");
    if (call.isOwned || call.canBeManaged) add("conference_revoke_link", "conference_revoke");
  }
  if (call.canToggleAreMessagesAllowed)
    add("video_chat_messages_allowed", "messages_allowed", true, call.areMessagesAllowed);
  if (call.canBeManaged) {
    add("video_chat_paid_messages", "paid_messages");
    add("video_chat_title_edit", "title");
  }
  if (call.canToggleMuteNewParticipants) add("video_chat_mute_new", "mute_new", true, call.muteNewParticipants);
  // A duration below 1 counts as not recording. One value serves both texts; onMenu repeats the
  // test to choose the request.
  if (call.canBeManaged) add(call.recordDuration < 1 ? "video_chat_record_start" : "video_chat_record_stop", "record");
  if (!conference) {
    add("video_chat_invite_link", "link");
    add("video_chat_invite", "invite");
    add("video_chat_display_as", "display_as");
    if (call.canBeManaged) add("video_chat_rtmp", "rtmp");
  }
  return entries;
}

std::optional<std::int64_t> parseStarPrice(const QString& text) {
  // Group 1 is the sign, group 2 the hexadecimal digits after 0x, group 3 the decimal digits.
  // "+25" gives 25, "0x1F" gives 31 and "010" gives 10; empty text, " 5" and "12.5" do not match.
  static const QRegularExpression number(QStringLiteral("^([+-]?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$"));
  const QRegularExpressionMatch match = number.match(text);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  // The digits are converted without their sign, so "-5" arrives as 5 and is turned down below,
  // while "-0" passes as 0. The largest accepted price is 9223372036854775807.
  const qlonglong value =
      match.hasCaptured(2) ? match.captured(2).toLongLong(&ok, 16) : match.captured(3).toLongLong(&ok, 10);
  if (!ok) return std::nullopt;  // beyond 64 bits
  // A price below zero could only be refused by TDLib; it is dropped here as quietly as any
  // other text that is no price. Minus zero is still zero.
  if (match.captured(1) == u"-" && value != 0) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

VideoChatMenu::VideoChatMenu(QWidget* screen, SessionPtr session, QWidget* messagesSlot, QWidget* menuSlot)
    : QObject(screen), screen_(screen), session_(std::move(session)) {
  messagesButton_ = titleButton(messagesSlot, QStringLiteral("video_chat_messages"));
  menuButton_ = titleButton(menuSlot, QStringLiteral("video_chat_menu"));
  connect(messagesButton_, &QToolButton::clicked, this, [this] { spawn(openMessages(), "video chat messages"); });
  connect(menuButton_, &QToolButton::clicked, this, [this] { showMenu(); });
  // One hook on the messages button renews the texts of both buttons; the icons hang in the same
  // way on the menu button.
  followTexts(messagesButton_, [this] {
    const Strings strings = stringsOf(messagesButton_);
    messagesButton_->setToolTip(plainToolTip(strings.t(u"video_chat_messages")));
    messagesButton_->setAccessibleName(strings.t(u"video_chat_messages"));
    menuButton_->setToolTip(plainToolTip(strings.t(u"more")));
    menuButton_->setAccessibleName(strings.t(u"more"));
  });
  // White over the screen's dark page, in either theme.
  followTheme(menuButton_, [this](const Theme& theme) {
    const QColor ink = CallColors::of(theme).ink;
    messagesButton_->setIcon(icon(Icon::Forum, ink, kGlyph));
    menuButton_->setIcon(icon(Icon::MoreVert, ink, kGlyph));
  });
  if (session_ != nullptr) changes_ = session_->listen(this, [this] { follow(); });
  // Sets the first visibility; with a null session no listener is attached, and this call hides
  // both buttons.
  follow();
}

VideoChatMenu::~VideoChatMenu() = default;

void VideoChatMenu::follow() {
  const td_api::GroupCall* call = sessionCallOf(session_);
  // Messages already received keep the button visible even when the call allows no new ones, or
  // while its state is not known yet.
  const bool messages =
      session_ != nullptr &&
      ((call != nullptr && (call->canSendMessages || call->areMessagesAllowed)) || !session_->messages().empty());
  messagesButton_->setVisible(messages);
  menuButton_->setVisible(call != nullptr);
}

QMenu* VideoChatMenu::buildMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("video_chat_menu_popup"));
  // Entries of a finger's height over the application's menu look, narrower at the sides so
  // that long entries fit a narrow window; never wider than the window.
  menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; padding: 0 12px 0 12px; }").arg(kEntryHeight));
  // A 320 px window allows 304 px; the floor of 40 keeps the limit positive in a window narrower
  // than the margins.
  menu->setMaximumWidth(std::max(kButton, parent->window()->width() - 2 * kMenuMargin));
  const td_api::GroupCall* call = sessionCallOf(session_);
  if (call == nullptr) return menu;
  const Strings strings = stringsOf(parent);
  // Chat id 0 marks a conference, which belongs to no chat.
  for (const VideoChatMenuEntry& entry : videoChatMenuEntries(*call, session_->chatId() == 0)) {
    QAction* action = menu->addAction(strings.t(entry.key));
    action->setObjectName(entry.value);
    action->setData(entry.value);
    action->setCheckable(entry.checkable);
    action->setChecked(entry.checked);
    // The value is copied into the lambda because the entry list is gone when the action fires.
    connect(action, &QAction::triggered, this,
            [this, value = entry.value] { spawn(onMenu(value), "video chat menu"); });
  }
  return menu;
}

QMenu* VideoChatMenu::openMenu() const { return open_.data(); }

void VideoChatMenu::showMenu() {
  if (open_ != nullptr) open_->close();
  QMenu* menu = buildMenu(menuButton_);
  open_ = menu;
  // QMenu hides before it fires the chosen action, so the menu is deleted later, from the event
  // loop; deleting it at once would take the action with it.
  connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
  // The style sheet must be applied before the size is read, since the placement below depends on
  // it.
  menu->ensurePolished();
  menu->adjustSize();
  const QSize size = menu->sizeHint();
  const QWidget* window = menuButton_->window();
  const QRect bounds(window->mapToGlobal(QPoint()), window->size());
  // The menu's right edge is lined up with the button's: a corner at x = 800 and a width of 220
  // put the left edge at 580.
  const QPoint corner = menuButton_->mapToGlobal(QPoint(menuButton_->width(), menuButton_->height()));
  menu->popup(MessageMenu::placeInside(QPoint(corner.x() - size.width(), corner.y()), size, bounds));
}

QCoro::Task<void> VideoChatMenu::onMenu(QString value) {
  QPointer<QWidget> view = screen_;
  const SessionPtr session = session_;
  if (sessionCallOf(session) == nullptr || !isStillShown(view)) co_return;
  // The shared_ptr keeps this snapshot alive if the session takes a newer state while a request
  // runs.
  const std::shared_ptr<const td_api::GroupCall> call = session->groupCall();
  const std::int64_t id = call->id;
  if (value == u"title") {
    auto editing = editTitle();
    co_await editing;
  } else if (value == u"mute_new") {
    // The new setting is the opposite of the call's state and does not depend on the action's
    // tick: with muting off, true is sent.
    auto running = run(view, session, td_api::ToggleVideoChatMuteNewParticipants(id, !call->muteNewParticipants));
    co_await running;
  } else if (value == u"record") {
    if (call->recordDuration < 1) {
      // The two false flags are TDLib's for video and portrait orientation, so the recording holds
      // sound alone.
      auto running = run(view, session, td_api::StartGroupCallRecording(id, call->title, false, false));
      co_await running;
    } else {
      auto running = run(view, session, td_api::EndGroupCallRecording(id));
      co_await running;
    }
  } else if (value == u"conference_link") {
    shareConferenceLink(view, *session);
  } else if (value == u"conference_invite") {
    auto inviting = inviteToConference(view, session);
    co_await inviting;
  } else if (value == u"conference_revoke") {
    auto revoking = revokeConferenceLink(view, session);
    co_await revoking;
  } else if (value == u"messages_allowed") {
    auto running = run(view, session, td_api::ToggleGroupCallAreMessagesAllowed(id, !call->areMessagesAllowed));
    co_await running;
  } else if (value == u"paid_messages") {
    auto pricing = setPaidPrice();
    co_await pricing;
  } else if (value == u"link") {
    auto sharing = shareInviteLink();
    co_await sharing;
  } else if (value == u"invite") {
    auto inviting = invite();
    co_await inviting;
  } else if (value == u"display_as") {
    auto picking = pickDisplayAs();
    co_await picking;
  } else if (value == u"rtmp") {
    // The session holds the account: the call service disposes its sessions before it goes.
    auto showing =
        showRtmpSheet(view, std::shared_ptr<TelegramAccount>(session, &session->account()), session->chatId());
    // The pointer made above counts as a hold on the session while it points at the account, so
    // the session lives as long as that pointer is kept.
    co_await showing;
  }
}

// Expects a session that knows its call, as onMenu has tested; setPaidPrice and shareInviteLink
// rely on the same test when they read groupCall().
QCoro::Task<void> VideoChatMenu::editTitle() {
  QPointer<QWidget> view = screen_;
  const SessionPtr session = session_;
  const Strings strings = stringsOf(view);
  auto asking = promptText(view, strings.t(u"title"), strings.t(u"video_chat_title_edit"),
                           {.initial = QString::fromStdString(session->groupCall()->title)});
  const std::optional<QString> title = co_await asking;
  // The call can have ended or the screen closed by the time the dialog answers, so both are
  // tested again and the id is read from the session's present state.
  if (!title || !isStillShown(view) || sessionCallOf(session) == nullptr) co_return;
  auto running = run(view, session, td_api::SetVideoChatTitle(session->groupCall()->id, title->toStdString()));
  co_await running;
}

QCoro::Task<void> VideoChatMenu::setPaidPrice() {
  QPointer<QWidget> view = screen_;
  const SessionPtr session = session_;
  const Strings strings = stringsOf(view);
  auto asking = promptText(
      view, QStringLiteral("⭐"), strings.t(u"video_chat_paid_messages"),
      {.initial = QString::number(session->groupCall()->paidMessageStarCount), .keyboard = KeyboardKind::Number});
  const std::optional<QString> answer = co_await asking;
  if (!answer || !isStillShown(view) || sessionCallOf(session) == nullptr) co_return;
  // Text that is no price ends the flow without a request or a notice.
  const std::optional<std::int64_t> price = parseStarPrice(*answer);
  if (!price) co_return;
  auto running = run(view, session, td_api::SetGroupCallPaidMessageStarCount(session->groupCall()->id, *price));
  co_await running;
}

QCoro::Task<void> VideoChatMenu::shareInviteLink() {
  QPointer<QWidget> view = screen_;
  const SessionPtr session = session_;
  const Strings strings = stringsOf(view);
  // Users who cannot manage the call are not asked and get the listener link.
  bool speaker = false;
  if (session->groupCall()->canBeManaged) {
    auto picking = pickOption<bool>(
        view, strings.t(u"video_chat_invite_link"),
        {{false, strings.t(u"video_chat_invite_listener_link")}, {true, strings.t(u"video_chat_invite_speaker_link")}},
        std::nullopt);
    const std::optional<bool> chosen = co_await picking;
    if (!chosen || !isStillShown(view) || sessionCallOf(session) == nullptr) co_return;
    speaker = *chosen;
  }
  const std::int64_t id = session->groupCall()->id;
  auto asking = guard(view, [&] { return session->account().send(td_api::GetVideoChatInviteLink(id, speaker)); });
  const auto link = co_await asking;
  // Two empty cases: guard gave no answer, or the answer holds no object.
  if (!link || *link == nullptr || !isStillShown(view)) co_return;
  shareText(view, QString::fromStdString((*link)->url));
}

QCoro::Task<void> VideoChatMenu::invite() {
  QPointer<QWidget> view = screen_;
  const SessionPtr session = session_;
  auto picking = open(view, routes::contacts::PickMany{});
  const std::optional<std::vector<std::int64_t>> picked = co_await picking;
  if (!picked || !isStillShown(view) || sessionCallOf(session) == nullptr) co_return;
  const auto* ids = picked ? &*picked : nullptr;
  // A picker confirmed with nobody chosen sends nothing.
  if (ids == nullptr || ids->empty()) co_return;
  auto running = run(view, session, td_api::InviteVideoChatParticipants(session->groupCall()->id, *ids));
  co_await running;
}

QCoro::Task<void> VideoChatMenu::pickDisplayAs() {
  QPointer<QWidget> view = screen_;
  const SessionPtr session = session_;
  if (session == nullptr || !isStillShown(view)) co_return;
  // Both requests here go by the chat id, so the flow does not need the call's state and does not
  // test for it.
  const std::int64_t chatId = session->chatId();
  auto asking = guard(view, [&] { return session->account().send(td_api::GetVideoChatAvailableParticipants(chatId)); });
  const auto senders = co_await asking;
  if (!senders || *senders == nullptr || !isStillShown(view)) co_return;
  std::vector<std::pair<QString, QString>> options;
  for (const auto& sender : (*senders)->senders) {
    // The picker returns this key, not the sender; the same key function finds the sender again in
    // the list, which senders keeps alive across the dialog.
    options.emplace_back(calls::participantKey(sender.get()),
                         QString::fromStdString(session->account().senderName(sender.get())));
  }
  const Strings strings = stringsOf(view);
  auto picking = pickOption<QString>(view, strings.t(u"video_chat_display_as"), std::move(options), std::nullopt);
  const std::optional<QString> chosen = co_await picking;
  if (!chosen || !isStillShown(view)) co_return;
  std::shared_ptr<const td_api::MessageSender> sender;
  for (const auto& candidate : (*senders)->senders) {
    if (calls::participantKey(candidate.get()) == *chosen) {
      sender = candidate;
      break;
    }
  }
  if (sender == nullptr) co_return;
  // Sets the default for joining the chat's video chats; nothing here changes the participant in
  // the running call.
  auto setting =
      guard(view, [&] { return session->account().send(td_api::SetVideoChatDefaultParticipant(chatId, sender)); });
  const auto set = co_await setting;
  // The toast tells of a choice TDLib took; after a refusal guard has said why.
  if (!set || !isStillShown(view)) co_return;
  showToast(view, strings.t(u"video_chat_display_as_next"));
}

QCoro::Task<void> VideoChatMenu::openMessages() {
  QPointer<QWidget> view = screen_;
  // Needs a session but no call state, because follow can show the button for messages alone.
  if (session_ == nullptr || !isStillShown(view)) co_return;
  auto showing = showBottomSheet<bool>(view, new VideoChatMessagesPanel(view, session_));
  co_await showing;
}

}  // namespace norvel
