#include "app/features/home/chat_actions_menu.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/home/home_destinations.h"
#include "app/routes/home.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/object_queries.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

using td_api::Chat;

constexpr int kRowHeight = 52;
constexpr int kInset = 20;
constexpr int kGlyph = 24;
constexpr int kLabelLeft = kInset + kGlyph + 20;

// One entry of the sheet: the glyph and the label on one line (a long label is cut with an
// ellipsis), both in the error colour for the destructive entry. Painted from the theme.
class MenuRow final : public QAbstractButton {
 public:
  MenuRow(const ChatMenuEntry& entry, const QString& label, QWidget* parent) : QAbstractButton(parent), entry_(entry) {
    setText(label);
    setAccessibleName(label);
    setObjectName(QStringLiteral("chat_action_") + entry.answer);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kRowHeight);
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(themeOf(this).font(15, 500));
    return {kLabelLeft + static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + kInset, kRowHeight};
  }
  const ChatMenuEntry& entry() const { return entry_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
      p.fillRect(rect(), withOpacity(theme.text, 0.08));
    } else if (underMouse() || hasFocus()) {
      p.fillRect(rect(), withOpacity(theme.text, 0.04));
    }
    const QColor ink = entry_.destructive ? theme.error : theme.text;
    const QColor glyphInk = entry_.destructive ? theme.error : theme.hint;
    const QRectF glyph(kInset, (height() - kGlyph) / 2.0, kGlyph, kGlyph);
    if (entry_.outlined) {
      paintIconOutline(p, entry_.icon, glyph, glyphInk);
    } else {
      paintIcon(p, entry_.icon, glyph, glyphInk);
    }
    const QFont font = theme.font(15, 500);
    p.setFont(font);
    p.setPen(ink);
    const QRectF label(kLabelLeft, 0, std::max(0, width() - kLabelLeft - kInset), height());
    const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, label.width());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractButton::resizeEvent(event);
    // A label cut short shows whole on hover.
    const QFontMetricsF metrics(themeOf(this).font(15, 500));
    const double room = std::max(0, width() - kLabelLeft - kInset);
    setToolTip(plainToolTip(metrics.horizontalAdvance(text()) > room ? text() : QString()));
  }
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      click();
      return;
    }
    QAbstractButton::keyPressEvent(event);
  }

 private:
  ChatMenuEntry entry_;
};

QWidget* menuSheet(const QWidget* context, const std::vector<ChatMenuEntry>& entries) {
  const Strings strings = stringsOf(context);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("chat_actions"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 4, 0, 12);
  column->setSpacing(0);
  for (const ChatMenuEntry& entry : entries) {
    auto* row = new MenuRow(entry, strings.t(entry.labelKey), sheet);
    QObject::connect(row, &QAbstractButton::clicked, sheet,
                     [sheet, answer = entry.answer] { Navigator::close(sheet, answer); });
    column->addWidget(row);
  }
  return sheet;
}

bool isPrivateKind(const Chat& chat) {
  return td_api::is<td_api::ChatTypePrivate>(chat.type.get()) || td_api::is<td_api::ChatTypeSecret>(chat.type.get());
}

QCoro::Task<void> runAction(QPointer<QWidget> view, ProviderContainer& container,
                            std::shared_ptr<TelegramAccount> account, std::shared_ptr<const Chat> chat,
                            std::shared_ptr<const td_api::ChatList> list, ChatMenuState state, QString answer) {
  TelegramAccount& a = *account;
  if (answer == u"pin") {
    auto pinning = guard(view, [&] { return ChatActions::togglePinned(a, chat, list); });
    co_await pinning;
  } else if (answer == u"mute") {
    const std::int64_t seconds = state.muted ? 0 : 2147483647;
    auto muting = guard(view, [&] { return ChatActions::setMuted(a, chat, seconds); });
    co_await muting;
  } else if (answer == u"archive") {
    const bool archive = !state.archived;
    auto moving = guard(view, [&] { return ChatActions::setArchived(a, chat, archive); });
    co_await moving;
  } else if (answer == u"folder") {
    auto picking = open(view, routes::home::AddChatToFolder{ChatId(chat->id)});
    co_await picking;
  } else if (answer == u"hide") {
    container.notifier(settingsProvider).setHidden(chat->id, !state.hidden);
    showToast(view, stringsOf(view).t(state.hidden ? u"chat_unhidden" : u"chat_hidden"));
  } else if (answer == u"read") {
    if (!state.unread) {
      auto marking = guard(view, [&] { return ChatActions::markUnread(a, chat); });
      co_await marking;
    } else if (container.read(settingsProvider).ghostMode) {
      // Ghost mode sends no read receipt: a marked chat only loses its mark.
      auto reading = guard(view, [&] { return ChatActions::markReadQuietly(a, chat); });
      co_await reading;
    } else {
      auto reading = guard(view, [&] { return ChatActions::markRead(a, chat); });
      co_await reading;
    }
  } else if (answer == u"delete") {
    const Strings strings = stringsOf(view);
    if (!ChatActions::canDelete(a, *chat)) {
      showToast(view, strings.t(u"delete_chat_not_allowed"));
      co_return;
    }
    const TelegramAccountLookup lookup(a);
    const QString name = chatTitle(*chat, lookup, strings);
    ConfirmOptions options;
    options.message = strings.t(u"delete_chat_confirm", {{QStringLiteral("name"), name}});
    options.confirmLabel = strings.t(u"delete");
    options.destructive = true;
    auto asking = confirm(view, strings.t(u"delete_chat_confirm_title"), options);
    const bool confirmed = co_await asking;
    if (!confirmed || !isStillShown(view)) co_return;
    auto deleting = guard(view, [&] { return ChatActions::deleteChat(a, chat); });
    co_await deleting;
  }
}

}  // namespace

ChatMenuState chatMenuState(TelegramAccount& account, const Chat& chat, const td_api::ChatList& list,
                            const std::vector<std::int64_t>& hiddenChatIds, bool folderPicker) {
  ChatMenuState state;
  const auto position = account.positionIn(chat, list);
  state.pinned = position && position->isPinned;
  state.muted = account.isMuted(chat);
  state.archived = ChatActions::isArchived(account, chat);
  state.unread = account.unreadFor(chat) > 0 || chat.isMarkedAsUnread;
  state.hidden = std::find(hiddenChatIds.begin(), hiddenChatIds.end(), chat.id) != hiddenChatIds.end();
  state.folders = folderPicker && !account.chatFolders.empty();
  // A group or channel the account is no longer in has nothing to leave: it is deleted from
  // the list.
  if (isPrivateKind(chat) || !account.isMember(chat)) {
    state.removal = ChatMenuState::Removal::Delete;
  } else if (isChannel(chat)) {
    state.removal = ChatMenuState::Removal::LeaveChannel;
  } else {
    state.removal = ChatMenuState::Removal::LeaveGroup;
  }
  return state;
}

std::vector<ChatMenuEntry> chatMenuEntries(const ChatMenuState& s) {
  std::vector<ChatMenuEntry> entries;
  entries.push_back(
      {QStringLiteral("pin"), s.pinned ? QStringLiteral("unpin") : QStringLiteral("pin"), Icon::PushPin, s.pinned});
  entries.push_back({QStringLiteral("mute"), s.muted ? QStringLiteral("unmute") : QStringLiteral("mute"),
                     s.muted ? Icon::VolumeUp : Icon::VolumeOff});
  entries.push_back({QStringLiteral("archive"), s.archived ? QStringLiteral("unarchive") : QStringLiteral("archive"),
                     s.archived ? Icon::Unarchive : Icon::Archive});
  if (s.folders) {
    entries.push_back({QStringLiteral("folder"), QStringLiteral("add_to_folder"), Icon::CreateNewFolder, true});
  }
  entries.push_back({QStringLiteral("hide"), s.hidden ? QStringLiteral("unhide_chat") : QStringLiteral("hide_chat"),
                     s.hidden ? Icon::Eye : Icon::EyeOff});
  entries.push_back({QStringLiteral("read"), s.unread ? QStringLiteral("mark_read") : QStringLiteral("mark_unread"),
                     s.unread ? Icon::MarkChatRead : Icon::MarkChatUnread});
  QString removal = QStringLiteral("delete_chat");
  if (s.removal == ChatMenuState::Removal::LeaveChannel) removal = QStringLiteral("leave_channel");
  if (s.removal == ChatMenuState::Removal::LeaveGroup) removal = QStringLiteral("leave_group");
  entries.push_back({QStringLiteral("delete"), removal, Icon::Delete, false, true});
  return entries;
}

QCoro::Task<void> showChatActions(QWidget* context, std::shared_ptr<const Chat> chat,
                                  std::shared_ptr<const td_api::ChatList> list) {
  QPointer<QWidget> view(context);
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr || !chat || !list) co_return;
  ProviderContainer& container = scope->container();
  std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
  const AppSettings settings = container.read(settingsProvider);
  const bool picker = hasRoute<routes::home::AddChatToFolder>(container);
  const ChatMenuState state = chatMenuState(*account, *chat, *list, settings.hiddenChatIds, picker);
  QWidget* sheet = menuSheet(context, chatMenuEntries(state));
  auto showing = showBottomSheet<QString>(context, sheet);
  const std::optional<QString> answer = co_await showing;
  if (!answer || !isStillShown(view)) co_return;
  auto running = runAction(view, container, std::move(account), std::move(chat), std::move(list), state, *answer);
  co_await running;
}

QCoro::Task<void> runChatActions(RouteRequest<routes::home::ChatActions> request) {
  QPointer<QWidget> from(request.from);
  const std::shared_ptr<TelegramAccount> account = request.container.read(accountProvider);
  std::shared_ptr<const Chat> chat = account->chats.value(request.route.chat.value());
  if (!chat || !from) co_return;
  auto showing = showChatActions(from, std::move(chat), chatListFromKey(request.route.listKey.toStdString()));
  co_await showing;
}

}  // namespace norvel
