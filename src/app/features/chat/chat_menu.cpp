#include "app/features/chat/chat_menu.h"

#include "app/core/async/completion.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/chat/call_options.h"
#include "app/features/chat/chat_menu_actions.h"
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/history_import.h"
#include "app/features/chat/message_menu.h"
#include "app/features/home/open_chat.h"
#include "app/routes/chat.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/object_queries.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidgetAction>

#include <algorithm>
#include <any>
#include <cmath>

namespace norvel {
namespace {

using namespace td_api;

constexpr int kEntryInset = 16;
constexpr int kGlyph = 22;
constexpr int kEntryGap = 16;
constexpr int kChevron = 20;
constexpr double kLabelSize = 15;

// One entry of the chat menu, painted from the theme.
class ChatMenuRow final : public QWidget {
 public:
  ChatMenuRow(const ChatMenuEntry& entry, const QString& label, QWidget* parent)
      : QWidget(parent), entry_(entry), label_(label) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFixedHeight(ChatMenu::kEntryHeight);
    setObjectName(entry.value);
    setAccessibleName(label);
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(themeOf(this).font(kLabelSize));
    const int chevron = entry_.chevron ? kEntryGap / 2 + kChevron : 0;
    return {static_cast<int>(std::ceil(kEntryInset + kGlyph + kEntryGap + metrics.horizontalAdvance(label_) + chevron +
                                       kEntryInset)),
            ChatMenu::kEntryHeight};
  }
  void setActive(bool active) {
    active_ = active;
    update();
  }
  const ChatMenuEntry& entry() const { return entry_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    if (active_) p.fillRect(rect(), withOpacity(theme.text, 0.08));
    const QColor ink = entry_.destructive ? theme.error : theme.text;
    const QColor glyphInk = entry_.destructive ? theme.error : theme.hint;
    paintGlyph(p, entry_.icon, QRectF(kEntryInset, (height() - kGlyph) / 2.0, kGlyph, kGlyph), glyphInk,
               entry_.outlined);
    double right = width() - kEntryInset;
    if (entry_.chevron) {
      right -= kChevron;
      paintGlyph(p, MessageGlyph::ChevronRight, QRectF(right, (height() - kChevron) / 2.0, kChevron, kChevron),
                 theme.hint);
      right -= kEntryGap / 2.0;
    }
    const QFont font = theme.font(kLabelSize);
    p.setFont(font);
    p.setPen(ink);
    const QRectF box(kEntryInset + kGlyph + kEntryGap, 0, std::max(0.0, right - (kEntryInset + kGlyph + kEntryGap)),
                     height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(label_, Qt::ElideRight, box.width()));
  }

 private:
  ChatMenuEntry entry_;
  QString label_;
  bool active_ = false;
};

// The 16-px gap with a hairline after the first entry; a click on it chooses nothing.
class ChatMenuDivider final : public QWidget {
 public:
  explicit ChatMenuDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(ChatMenu::kDividerHeight);
    setObjectName(QStringLiteral("divider"));
  }
  // The menu lays its widgets out by their size hints.
  QSize sizeHint() const override { return {ChatMenu::kMinWidth, ChatMenu::kDividerHeight}; }

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const Theme& theme = themeOf(this);
    p.setPen(QPen(withOpacity(theme.outline, 0.5), 1));
    const double y = height() / 2.0;
    p.drawLine(QPointF(0, y), QPointF(width(), y));
  }
};

}  // namespace

bool isPrivateChat(const Chat& chat) {
  return td_api::is<ChatTypePrivate>(chat.type.get()) || td_api::is<ChatTypeSecret>(chat.type.get());
}

ChatMenuFacts chatMenuFacts(ProviderContainer& container, TelegramAccount& account, const Chat& chat,
                            bool pinnedShown) {
  ChatMenuFacts facts;
  facts.muted = account.isMuted(chat);
  facts.callable = callableUser(account, chat).has_value();
  const bool running = chat.videoChat && chat.videoChat->groupCallId != 0;
  facts.canStartVideoChat = !running && canManageVideoChats(account, chat);
  facts.savedMessages = account.isSavedMessages(chat);
  facts.group = account.isGroup(chat);
  facts.channel = isChannel(chat);
  facts.silent = chat.defaultDisableNotification;
  facts.canUnpinAll = pinnedShown && canUnpinAll(account, chat);
  facts.scheduled = chat.hasScheduledMessages;
  // Nothing is left to leave of a group the account is no longer in: it is deleted.
  facts.privateKind = isPrivateChat(chat) || !account.isMember(chat);
  facts.canSend = account.canSendMessages(chat);
  for (const char* name :
       {routes::chat::Search::kName, routes::chat::MarkedMessages::kName, routes::chat::SavedTopics::kName, routes::chat::MediaCalendar::kName,
        routes::chat::ScheduledMessages::kName, routes::chat::Wallpaper::kName, routes::chat::LocationPicker::kName}) {
    if (hasRoute(container, QString::fromLatin1(name))) facts.screens.insert(name);
  }
  return facts;
}

std::vector<ChatMenuEntry> chatMenuEntries(const ChatMenuFacts& f) {
  std::vector<ChatMenuEntry> out;
  const auto add = [&out](const char* value, const char* label, MessageGlyph icon) -> ChatMenuEntry& {
    out.push_back({QString::fromLatin1(value), QString::fromLatin1(label), icon});
    return out.back();
  };
  const auto has = [&f](const QString& screen) { return f.screens.contains(screen); };
  ChatMenuEntry& mute =
      add("mute", f.muted ? "unmute" : "mute", f.muted ? MessageGlyph::VolumeUp : MessageGlyph::VolumeOff);
  mute.chevron = !f.muted;
  if (f.callable) add("video", "video_call", MessageGlyph::Videocam);
  if (f.canStartVideoChat) add("video_chat", "video_chat_start", MessageGlyph::GraphicEq);
  if (has(routes::chat::Search::kName)) add("search", "search", MessageGlyph::Search);
  if (f.savedMessages && has(routes::chat::SavedTopics::kName))
    add("saved_topics", "saved_by_chat", MessageGlyph::FolderShared);
  if (has(routes::chat::MarkedMessages::kName)) add("marked", "find_marked", MessageGlyph::Star);
  add("first", "go_to_first", MessageGlyph::ToTop);
  add("date", "go_to_date", MessageGlyph::CalendarMonth);
  if (has(routes::chat::MediaCalendar::kName)) add("calendar", "media_calendar", MessageGlyph::PhotoLibrary);
  if (f.group) add("live_locations", "live_locations", MessageGlyph::ShareLocation);
  // A point, a venue or the live position, through the location picker.
  if (f.canSend && has(routes::chat::LocationPicker::kName)) add("location", "location", MessageGlyph::MapPin);
  add("local_note", "local_note", MessageGlyph::StickyNote);
  if (!f.channel && !f.savedMessages) add("import", "import_history", MessageGlyph::MoveToInbox);
  if (f.silent) {
    add("silent", "silent_default_off", MessageGlyph::NotificationsActive);
  } else {
    add("silent", "silent_default_on", MessageGlyph::NotificationsPaused);
  }
  if (f.canUnpinAll) add("unpin_all", "unpin_all", MessageGlyph::PushPin).outlined = true;
  if (f.scheduled && has(routes::chat::ScheduledMessages::kName))
    add("scheduled", "scheduled_messages", MessageGlyph::Schedule);
  if (has(routes::chat::Wallpaper::kName)) add("wallpaper", "chat_background", MessageGlyph::Wallpaper);
  add("clear", "clear_history", MessageGlyph::CleaningServices);
  add("delete", f.privateKind ? "delete_chat" : "leave", MessageGlyph::DeleteOutline).destructive = true;
  return out;
}

ChatMenu::ChatMenu(QWidget* parent, const std::vector<ChatMenuEntry>& entries, bool dividerAfterFirst)
    : PickMenu(parent) {
  setObjectName(QStringLiteral("chat_menu_popup"));
  const Strings strings = stringsOf(parent);
  int widest = kMinWidth;
  bool first = dividerAfterFirst;
  for (const ChatMenuEntry& entry : entries) {
    auto* row = new ChatMenuRow(entry, strings.t(entry.label), this);
    widest = std::max(widest, row->sizeHint().width());
    addEntry(row, entry.value, strings.t(entry.label));
    if (first) {
      first = false;
      auto* divider = new QWidgetAction(this);
      divider->setDefaultWidget(new ChatMenuDivider(this));
      addAction(divider);
    }
  }
  setFixedWidth(std::clamp(widest, kMinWidth, kMaxWidth));
}

QCoro::Task<std::optional<QString>> ChatMenu::pick(QWidget* anchor) {
  auto picking = popupAndPick([this, anchor](QSize size) {
    const QWidget* window = parentWidget() ? parentWidget()->window() : anchor->window();
    const QRect bounds(window->mapToGlobal(QPoint()), window->size());
    const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
    return MessageMenu::placeInside(QPoint(corner.x() - size.width(), corner.y()), size, bounds);
  });
  co_return co_await picking;
}

bool canUnpinAll(const TelegramAccount& account, const Chat& chat) {
  if (isPrivateChat(chat)) return true;
  const auto status = account.myStatus(chat);
  if (td_api::is<ChatMemberStatusCreator>(status.get()) || account.isAdmin(chat)) return true;
  return chat.permissions && chat.permissions->canPinMessages;
}

std::optional<UserId> callableUser(const TelegramAccount& account, const Chat& chat) {
  if (!isPrivateChat(chat) || account.isSavedMessages(chat)) return std::nullopt;
  const TelegramAccount::UserPtr user = account.privateUser(chat);
  if (!user || td_api::is<UserTypeBot>(user->type.get())) return std::nullopt;
  return UserId(user->id);
}

std::int64_t dayStart(QDate day) { return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch(); }

std::int64_t dayEnd(QDate day) { return QDateTime(day, QTime(23, 59, 59)).toSecsSinceEpoch(); }

QCoro::Task<void> runChatMenu(RouteRequest<routes::chat::Menu> request) {
  ChatScreen* screen = nullptr;
  for (QWidget* view = request.from; view != nullptr && screen == nullptr; view = view->parentWidget()) {
    screen = dynamic_cast<ChatScreen*>(view);
  }
  if (screen == nullptr || screen->chatId() != request.route.chat) co_return;
  auto showing = showChatMenu(screen, request.from);
  co_await showing;
}

QCoro::Task<void> runCallOptions(RouteRequest<routes::chat::CallOptions> request) {
  const TelegramAccount::UserPtr user =
      request.container.read(accountProvider)->users.value(request.route.user.value());
  if (!user) co_return;
  auto showing = showCallOptions(request.from, user);
  co_await showing;
}

void addChatMenuDestinations(DestinationTable& table) {
  table.add<routes::chat::Menu>(runChatMenu);
  table.add<routes::chat::CallOptions>(runCallOptions);
}

}  // namespace norvel