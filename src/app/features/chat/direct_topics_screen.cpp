/*
 * Lists the topics of a channel's direct-messages chat and runs the menu of actions on each. The
 * rows are built from the topics the account keeps, not from the answers to load: loading only
 * makes the account's store grow, and topicsRevision then asks the model for a rebuild. A click
 * opens the topic's own page; a context menu request fetches the topic afresh, shows the sheet and
 * passes the chosen action to runAction. Coroutines hold the account by shared pointer and check
 * isStillShown after waiting before they use the widget.
 */
#include "app/features/chat/direct_topics_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/direct_topic_chat_screen.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/chat/topic_screen_parts.h"
#include "app/features/home/chat_tile_delegate.h"
#include "app/features/home/open_chat.h"
#include "app/routes/chat.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/history/message_archive.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar_pictures.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

using namespace td_api;

namespace {

// The names must match those given out by directTopicMenuEntries. The last return serves "clear"
// and would also catch a name that has no line of its own.
MessageGlyph glyphOf(const QString& action, const DirectMessagesChatTopic& topic) {
  if (action == u"unread") return topic.isMarkedAsUnread ? MessageGlyph::DoneAll : MessageGlyph::ChatOutline;
  if (action == u"reactions") return MessageGlyph::HeartOutline;
  if (action == u"free") return MessageGlyph::StarPaid;
  if (action == u"revenue") return MessageGlyph::Star;
  if (action == u"unpin") return MessageGlyph::PushPin;
  if (action == u"by_date") return MessageGlyph::DateRange;
  return MessageGlyph::DeleteOutline;
}

}  // namespace

// Collects what is known without asking the server. For a user the name comes from userName even
// when the user is not in the store, while an unknown chat gets only its id as the seed and no
// name. A sender of neither type gives the empty avatar.
Avatar::Data topicSenderAvatarData(const TelegramAccount& account, const MessageSender* sender, double size) {
  Avatar::Data data;
  data.size = size;
  if (const auto* user = td_api::as<MessageSenderUser>(sender)) {
    data.seed = user->userId;
    data.name = QString::fromStdString(account.userName(UserId(user->userId)));
    if (const auto cached = account.users.value(user->userId); cached && cached->profilePhoto) {
      data.photo = cached->profilePhoto->small;
      data.minithumbnail = cached->profilePhoto->minithumbnail;
    }
  } else if (const auto* chat = td_api::as<MessageSenderChat>(sender)) {
    data.seed = chat->chatId;
    if (const auto cached = account.chats.value(chat->chatId)) {
      data.name = QString::fromStdString(cached->title);
      if (cached->photo) {
        data.photo = cached->photo->small;
        data.minithumbnail = cached->photo->minithumbnail;
      }
    }
  } else {
    data.empty = true;
  }
  return data;
}

// Each entry pairs a label key with an action name. The label follows the topic's state while the
// action keeps one name, so runAction has to read the same state again to know which way to
// switch. There are six entries, and a seventh when unread reactions exist.
std::vector<DirectTopicMenuEntry> directTopicMenuEntries(const DirectMessagesChatTopic& topic) {
  std::vector<DirectTopicMenuEntry> out;
  out.push_back(
      {topic.isMarkedAsUnread ? QStringLiteral("mark_read") : QStringLiteral("mark_unread"), QStringLiteral("unread")});
  if (topic.unreadReactionCount > 0) out.push_back({QStringLiteral("read_reactions"), QStringLiteral("reactions")});
  out.push_back({topic.canSendUnpaidMessages ? QStringLiteral("dm_require_payment") : QStringLiteral("dm_allow_free"),
                 QStringLiteral("free")});
  out.push_back({QStringLiteral("dm_revenue"), QStringLiteral("revenue")});
  out.push_back({QStringLiteral("unpin_all"), QStringLiteral("unpin")});
  out.push_back({QStringLiteral("clear_by_date"), QStringLiteral("by_date")});
  // The third value marks the entry as destructive, which showMenu turns into the error colour.
  out.push_back({QStringLiteral("clear_history"), QStringLiteral("clear"), true});
  return out;
}

QCoro::Task<void> DirectTopicClears::byDate(TelegramAccount& account, MessageArchive* archive, std::int64_t chatId,
                                            std::int64_t topicId, std::int64_t minDate, std::int64_t maxDate) {
  // As the chat menu's clear by date does: TDLib's deletions may come before its answer.
  const std::uint64_t mark = archive ? archive->markRangeCleared(ChatId(chatId), minDate, maxDate) : 0;
  // The archive must learn the outcome in both cases: the mark is closed with false on failure and
  // with true on success. The exception is passed on so that the caller's guard still sees the
  // failure. Without an archive the mark is 0 and is never used.
  try {
    auto clearing = account.send(DeleteDirectMessagesChatTopicMessagesByDate(chatId, topicId, minDate, maxDate));
    co_await clearing;
  } catch (...) {
    if (archive) archive->chatClearFinished(ChatId(chatId), mark, false);
    throw;
  }
  if (archive) archive->chatClearFinished(ChatId(chatId), mark, true);
}

// Follows the same steps as byDate, but the mark covers a topic instead of a span of dates, and it
// is closed through senderDeleteFinished, which takes the mark without a chat id. The mark is set
// before the request is sent, because deletions may be reported before the answer comes.
QCoro::Task<void> DirectTopicClears::history(TelegramAccount& account, MessageArchive* archive, std::int64_t chatId,
                                             std::int64_t topicId) {
  const std::uint64_t mark = archive ? archive->markDirectTopicCleared(ChatId(chatId), topicId) : 0;
  try {
    auto clearing = account.send(DeleteDirectMessagesChatTopicHistory(chatId, topicId));
    co_await clearing;
  } catch (...) {
    if (archive) archive->senderDeleteFinished(mark, false);
    throw;
  }
  if (archive) archive->senderDeleteFinished(mark, true);
}

// Three outcomes: a count of 3 gives "3", a topic without unread messages that was marked unread
// by hand gives an empty string, and anything else gives no value. The painter draws an empty
// string as a plain dot, so it must not be confused with having no badge.
std::optional<QString> directTopicBadge(const DirectMessagesChatTopic& topic) {
  if (topic.unreadCount >= 1) return QString::number(topic.unreadCount);
  if (topic.isMarkedAsUnread) return QString();
  return std::nullopt;
}

using DirectTopicRow = TopicListRow<DirectMessagesChatTopic>;

class DirectTopicsScreen::TopicModel final : public BuiltRowModel<DirectTopicRow> {
 public:
  using BuiltRowModel::BuiltRowModel;
};

// A topic row: the sender's avatar, name and last message, the time and the unread badge.
class DirectTopicsScreen::TopicDelegate final : public TopicRowDelegate<DirectMessagesChatTopic> {
 public:
  // Takes the model by reference and the account from the screen, so both must be set before the
  // delegate is made.
  TopicDelegate(const DirectTopicsScreen& screen, QListView* view)
      : TopicRowDelegate(view, kRowHeight, *screen.model_, screen.account_) {}

 protected:
  // Works from the right edge inwards: time and badge are drawn first, and what they leave free
  // limits the name and the preview.
  void paintTopic(QPainter& p, const QStyleOptionViewItem& option, const DirectTopicRow& row, TelegramAccount& account,
                  const Theme& theme) const override {
    const DirectMessagesChatTopic& topic = *row.topic;
    const QRectF r = option.rect;
    const Strings strings = stringsOf(option.widget);

    // Without a widget there is no screen to ask, so the avatar is painted at a scale of 1.
    const double dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    paintRowAvatar(p, topicRowAvatarBox(r),
                   topicSenderAvatarData(account, topic.senderId.get(), topic_row::kAvatarSize), account, pictures(),
                   theme, dpr);

    const double left = r.left() + topic_row::kTextLeft;
    double right = r.right() - topic_row::kInset;
    // The trailing column: the time over the badge, aligned to the end.
    double column = 0;
    if (topic.lastMessage) column = paintRowTime(p, r, right, topic.lastMessage->date, strings, account, theme);
    if (const std::optional<QString> badgeText = directTopicBadge(topic)) {
      const QFont font = theme.font(12);
      const QString& label = *badgeText;
      // An empty label gives 12, raised to 20, which with a radius of 10 is a circle. A label 25
      // wide gives a pill of 37.
      const double w = std::max(20.0, QFontMetricsF(font).horizontalAdvance(label) + 12);
      const QRectF badge(right - w, r.top() + 39, w, 20);
      p.setPen(Qt::NoPen);
      p.setBrush(theme.scheme.primary);
      p.drawRoundedRect(badge, 10, 10);
      p.setFont(font);
      // The on-primary colour as the chat list reads it: white while white reads on the fill.
      p.setPen(ChatTileDelegate::badgeLabelOf(TileInk::Primary, theme));
      p.drawText(badge, Qt::AlignCenter, label);
      // The wider of the time and the badge decides how much room the text loses, since both hang
      // from the same right edge.
      column = std::max(column, w);
    }
    // With a time 40 wide and a badge of 20 the text ends 48 before the inset. With neither, the
    // column is 0 and the text keeps the full width, without the gap of 8.
    if (column > 0) right -= column + 8;
    const QFont nameFont = theme.font(16, 600);
    p.setFont(nameFont);
    p.setPen(theme.text);
    const QString name = QString::fromStdString(account.senderName(topic.senderId.get()));
    p.drawText(QRectF(left, r.top() + 12, right - left, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(oneLine(name), Qt::ElideRight, std::max(0.0, right - left)));
    if (topic.lastMessage) {
      paintRowPreview(p, QRectF(left, r.top() + 38, right - left, 22),
                      messagePreview(*topic.lastMessage, TelegramAccountLookup(account), strings), theme);
    }
  }
};

// Sets up the bar and the list, subscribes to topic changes, and then shows what the account
// already knows while load asks for more.
DirectTopicsScreen::DirectTopicsScreen(ProviderContainer& container, std::int64_t chatId, QWidget* parent)
    : QWidget(parent), container_(container), chatId_(chatId), account_(topicPageAccount(container)) {
  setObjectName(QStringLiteral("direct_topics_%1").arg(chatId));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new AppBar(QString(), this);
  bar->setOnBack([this] { closeChat(this); });
  title_ = bar->titleLabel();
  asMessages_ = new QToolButton(bar);
  asMessages_->setObjectName(QStringLiteral("view_as_messages"));
  asMessages_->setAutoRaise(true);
  asMessages_->setIconSize(QSize(24, 24));
  asMessages_->setFixedSize(40, 40);
  connect(asMessages_, &QToolButton::clicked, this, [this] {
    catchAll("direct topics as messages",
             [this] { spawn(norvel::open(this, routes::chat::Screen{.chat = ChatId(chatId_)}), "chat as messages"); });
  });
  bar->addAction(asMessages_);
  column->addWidget(bar);

  const TopicPageBody body = makeTopicPageBody(this, QStringLiteral("direct_topic_rows"));
  body_ = body;
  empty_ = body.empty;
  empty_->setObjectName(QStringLiteral("direct_topics_empty"));
  Clock& clock = *container_.read(clockProvider);
  // The build function reads the account's store each time it runs and keeps no copy on the
  // screen. A chat with no stored topics, or a page without an account, gives an empty list.
  model_ = new TopicModel(
      [this]() -> std::vector<DirectTopicRow> {
        const auto* topics = account_ ? account_->directMessagesTopics.find(chatId_) : nullptr;
        if (topics == nullptr) return {};
        return listedTopicRows<DirectMessagesChatTopic>(*topics);
      },
      clock, this);
  view_ = body.list;
  // The delegate's constructor reads model_ and account_ from the screen, so this line has to
  // follow the creation of the model.
  body.showRows(model_, new TopicDelegate(*this, view_));
  column->addWidget(body.box, 1);
  // The row is turned into a topic id at once, because a later rebuild may move another topic to
  // the same place.
  connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
    catchAll("direct topic open", [this, index] {
      if (index.row() < model_->rowCount()) open(model_->rowAt(index.row()).id);
    });
  });
  // The desktop's long press: the context menu (a press held on a touch screen sends it too).
  connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    catchAll("direct topic menu", [this, at] {
      const QModelIndex index = view_->indexAt(at);
      // A request over the blank space below the rows has no valid index and opens nothing.
      if (index.isValid() && index.row() < model_->rowCount()) {
        spawn(showMenu(model_->rowAt(index.row()).id), "direct topic menu");
      }
    });
  });
  // Whether rows or the empty text are shown depends on the row count, so the body is decided
  // again after each rebuild.
  connect(model_, &ListModelBase::rebuilt, this, [this] { updateBody(); });

  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    asMessages_->setToolTip(plainToolTip(strings.t(u"view_as_messages")));
    asMessages_->setIcon(QIcon(glyphPixmap(MessageGlyph::ChatOutline, onAppBar(themeOf(this)), 24)));
    empty_->setText(strings.t(u"nothing_here"));
    if (account_) {
      // The title is read from the chat held by the account and is left empty while that chat is
      // not there.
      const auto chat = account_->chats.value(chatId_);
      title_->setText(chat ? chatTitle(*chat, TelegramAccountLookup(*account_), strings) : QString());
    }
    view_->viewport()->update();
  });
  // The listener ignores the value it gets: any change of the revision asks for a rebuild, and the
  // build function picks out this chat's topics.
  if (account_) {
    topicChanges_ = account_->topicsRevision.listen(this, [this](const std::int64_t&) { model_->requestRebuild(); });
  }
  // Topics the account already holds can appear without waiting for the load below.
  model_->requestRebuild();
  updateBody();
  spawn(load(), "direct topics load");
}

DirectTopicsScreen::~DirectTopicsScreen() = default;

void DirectTopicsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // On the first show the rows are built at once, so the page does not have to wait for a
  // requested rebuild to run. Later shows rely on the topic listener.
  model_->rebuildNow();
}

int DirectTopicsScreen::rebuilds() const { return model_->rebuilds(); }

// Rebuilds first, so the answer reflects the account's topics now and not the rows of the last
// build. The ids come in the order of the rows.
std::vector<std::int64_t> DirectTopicsScreen::shownTopics() const {
  model_->rebuildNow();
  std::vector<std::int64_t> out;
  for (const DirectTopicRow& row : model_->rows()) out.push_back(row.id);
  return out;
}

// The loading flag is passed along with the row count, so an empty list while loading can be told
// from one that is really empty.
void DirectTopicsScreen::updateBody() { body_.showState(model_->rowCount() > 0, loading_); }

// Repeats the load request until TDLib answers with an error, which is also how it reports that
// nothing is left, or until kMaxLoads requests were made. The topics themselves are not in the
// answers, so no row is touched here.
QCoro::Task<void> DirectTopicsScreen::load() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  // The coroutine's own pointer keeps the account alive while it waits, even if the screen is
  // destroyed meanwhile.
  std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  auto loading = sendUntilFailure(account, LoadDirectMessagesChatTopics(chatId, kLoadLimit), kMaxLoads);
  co_await loading;
  if (!isStillShown(self)) co_return;
  // Cleared only after the last request, so an empty list does not claim to be final while more
  // topics may come.
  loading_ = false;
  updateBody();
}

// Returns the stored topic as a shared pointer, or null when the account, the chat's topics or the
// topic itself is missing. A caller can keep using it after the store has replaced it.
std::shared_ptr<const DirectMessagesChatTopic> DirectTopicsScreen::topicOf(std::int64_t topicId) const {
  if (!account_) return nullptr;
  const auto* topics = account_->directMessagesTopics.find(chatId_);
  if (topics == nullptr) return nullptr;
  const auto* topic = topics->find(topicId);
  return topic ? *topic : nullptr;
}

// Looks the topic up by id at the moment of the click; if it has gone, or the widget is not inside
// a navigator, nothing opens. The new page keeps the topic as it is now.
void DirectTopicsScreen::open(std::int64_t topicId) {
  const auto topic = topicOf(topicId);
  Navigator* navigator = Navigator::of(this);
  if (!topic || navigator == nullptr) return;
  spawn(navigator->push(new DirectTopicChatScreen(container_, chatId_, topic)), "direct topic chat");
}

// Shows the sheet for a topic and runs what was chosen. The lookup in the store comes first, so a
// topic the account does not know sends no request.
QCoro::Task<void> DirectTopicsScreen::showMenu(std::int64_t topicId) {
  QPointer<QWidget> self(this);
  const auto rowTopic = topicOf(topicId);
  if (!rowTopic || !account_) co_return;
  std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  auto fetching = guard(this, [&] { return account->send(GetDirectMessagesChatTopic(chatId, topicId)); });
  const auto fresh = co_await fetching;
  if (!isStillShown(self)) co_return;
  // Labels such as the one for read or unread depend on the topic's state, so the server's version
  // is preferred. If the request fails, the stored one still lets the menu open.
  const std::shared_ptr<const DirectMessagesChatTopic> topic = fresh && *fresh ? *fresh : rowTopic;
  const Strings strings = stringsOf(this);
  auto* sheet = new SheetColumn(QStringLiteral("direct_topic_menu"));
  for (const DirectTopicMenuEntry& entry : directTopicMenuEntries(*topic)) {
    SheetRow* row = sheet->addRow(glyphOf(entry.action, *topic), strings.t(entry.label), entry.action);
    row->setObjectName(entry.action);
    if (entry.destructive) row->setInk(SheetRow::Ink::Error);
  }
  auto showing = showBottomSheet<QString>(this, sheet);
  // The sheet hands back the action name given to the chosen row; a dismissed sheet gives no value
  // and ends here.
  const std::optional<QString> action = co_await showing;
  if (!action || !isStillShown(self)) co_return;
  // The same topic object that chose the labels goes to the action, so a switch goes the way its
  // label said even if the stored topic has changed while the sheet was open.
  auto running = runAction(topic, *action);
  co_await running;
}

// Carries out one menu action; a name that matches no branch does nothing. No branch changes the
// rows itself: they follow the account's topics through the revision listener. The parameters are
// taken by value because the coroutine needs them after its waits.
QCoro::Task<void> DirectTopicsScreen::runAction(std::shared_ptr<const DirectMessagesChatTopic> topic, QString action) {
  QPointer<QWidget> self(this);
  std::shared_ptr<TelegramAccount> account = account_;
  TelegramAccount& a = *account;
  const std::int64_t chatId = chatId_;
  const std::int64_t topicId = topic->id;
  const Strings strings = stringsOf(this);
  if (action == u"unread") {
    // The new value is the opposite of the one the menu was built from: a topic marked as unread
    // is sent false.
    const bool marked = !topic->isMarkedAsUnread;
    auto marking =
        guard(this, [&] { return a.send(SetDirectMessagesChatTopicIsMarkedAsUnread(chatId, topicId, marked)); });
    co_await marking;
  } else if (action == u"reactions") {
    auto reading = guard(this, [&] { return a.send(ReadAllDirectMessagesChatTopicReactions(chatId, topicId)); });
    co_await reading;
  } else if (action == u"free") {
    bool refund = false;
    // The refund question comes up only when free messages are about to be allowed. The answer
    // sets just the refund flag, so a "no" still lets the topic write for free. Going back to paid
    // asks nothing and sends the flag as false.
    if (!topic->canSendUnpaidMessages) {
      ConfirmOptions options;
      options.message = strings.t(u"dm_refund_ask");
      options.confirmLabel = strings.t(u"dm_refund");
      auto asking = confirm(this, strings.t(u"dm_allow_free"), options);
      refund = co_await asking;
      if (!isStillShown(self)) co_return;
    }
    const bool free = !topic->canSendUnpaidMessages;
    auto toggling = guard(this, [&] {
      return a.send(ToggleDirectMessagesChatTopicCanSendUnpaidMessages(chatId, topicId, free, refund));
    });
    co_await toggling;
  } else if (action == u"revenue") {
    auto asking = guard(this, [&] { return a.send(GetDirectMessagesChatTopicRevenue(chatId, topicId)); });
    const auto revenue = co_await asking;
    // The toast needs a live widget as well as an answer, so all three are checked before the star
    // count is read.
    if (!revenue || !*revenue || !isStillShown(self)) co_return;
    showToast(this, strings.t(u"dm_revenue_value", {{QStringLiteral("n"), QString::number((*revenue)->starCount)}}));
  } else if (action == u"unpin") {
    auto unpinning = guard(this, [&] { return a.send(UnpinAllDirectMessagesChatTopicMessages(chatId, topicId)); });
    co_await unpinning;
  } else if (action == u"by_date") {
    auto asking = askClearRange(this, strings.t(u"clear_by_date"));
    const auto range = co_await asking;
    // No range means the question was dismissed. Otherwise its first value is the start of the
    // span to delete and its second the end.
    if (!range || !isStillShown(self)) co_return;
    auto clearing = guard(this, [&] {
      return DirectTopicClears::byDate(a, messageArchiveOf(a), chatId, topicId, range->first, range->second);
    });
    co_await clearing;
  } else if (action == u"clear") {
    ConfirmOptions options;
    options.message = strings.t(u"clear_history_confirm");
    options.destructive = true;
    auto asking = confirm(this, strings.t(u"clear_history"), options);
    // The wait stands first in the condition, so the check for the page runs after the user has
    // answered and not before.
    if (!co_await asking || !isStillShown(self)) co_return;
    auto clearing = guard(this, [&] { return DirectTopicClears::history(a, messageArchiveOf(a), chatId, topicId); });
    co_await clearing;
  }
}

// Ties the route to this page, so that opening a DirectTopics route builds the screen from the
// request's container and chat id. The widget is made without a parent and handed to the caller.
void addDirectTopicDestinations(DestinationTable& table) {
  table.add<routes::chat::DirectTopics>([](const RouteRequest<routes::chat::DirectTopics>& request) -> QWidget* {
    return new DirectTopicsScreen(request.container, request.route.chat.value());
  });
}

}  // namespace norvel
