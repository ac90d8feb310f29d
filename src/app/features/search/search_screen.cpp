/*
 * Runs the search page: a text field, a progress strip and a stack that shows the recent chats
 * panel or the result list. An edit goes to onChanged, which waits a little before search() asks
 * TDLib; the answers land in `results_`, and rebuild() turns the whole state into the panel or a
 * fresh set of rows. Public posts take their own path through searchPosts and are kept by query in
 * `postPages_`. Coroutines that touch the screen after a wait first check that it is still shown,
 * and the two searches also that their answer still fits the current state.
 */
#include "app/features/search/search_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/home/open_chat.h"
#include "app/features/messages/sponsored_bubble.h"
#include "app/features/search/recent_chats_panel.h"
#include "app/features/search/search_list_view.h"
#include "app/features/search/search_row_delegate.h"
#include "app/features/search/search_strips.h"
#include "app/routes/home.h"
#include "app/routes/search.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/link_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/extensions/extensions.h"
#include "tdlib_ex/td_api.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace norvel {

namespace {

using Kind = SearchRow::Kind;
using Ids = std::vector<std::int64_t>;
using search::MessagePtr;
using search::SponsoredPtr;

constexpr int kChatLimit = 30;
// Lengths are those of the QString, in UTF-16 units. "abc" searches messages and asks for the post
// limits but skips the public chats; "abcd" asks for them all.
constexpr int kPublicChatsFrom = 4;
constexpr int kMessagesFrom = 2;

// Row ids: one per single row, a range per section.
namespace row_id {
constexpr std::int64_t hashtags = 1;
constexpr std::int64_t stories = 2;
constexpr std::int64_t sponsoredHeader = 3;
constexpr std::int64_t knownHeader = 4;
constexpr std::int64_t publicHeader = 5;
constexpr std::int64_t messagesHeader = 6;
constexpr std::int64_t postsHeader = 7;
constexpr std::int64_t postAction = 8;
constexpr std::int64_t nothing = 9;
// Rows of a section are numbered upwards from its base, so the third public chat shown has the id
// 3,000,002. The ids of a list must be unique, and the bases leave each section room for a million
// rows.
constexpr std::int64_t sponsored = 1'000'000;
constexpr std::int64_t known = 2'000'000;
constexpr std::int64_t publicChats = 3'000'000;
constexpr std::int64_t messages = 4'000'000;
constexpr std::int64_t posts = 5'000'000;
}  // namespace row_id

// The 2 px strip under the bar: an indeterminate bar sweeping across while running, else
// empty.
class ProgressStrip final : public QWidget {
 public:
  explicit ProgressStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("progress"));
    setFixedHeight(2);
    // 90 phases of 16 ms make one sweep last about 1.4 seconds.
    timer_.setInterval(16);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      phase_ = (phase_ + 1) % 90;
      update();
    });
  }
  void setRunning(bool running) {
    // A sweep starts with the bar already in sight, so even its first frame shows it.
    if (running && !running_) phase_ = 30;
    running_ = running;
    // The timer runs only while the strip is visible; a strip set running while hidden is started
    // by showEvent.
    if (running && isVisible()) {
      timer_.start();
    } else {
      timer_.stop();
    }
    update();
  }
  bool running() const { return running_; }

 protected:
  void showEvent(QShowEvent*) override {
    if (running_) timer_.start();
  }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    if (!running_) return;
    const Theme& theme = themeOf(this);
    QPainter p(this);
    const QColor bar = theme.progress.color.isValid() ? theme.progress.color : theme.scheme.primary;
    const QColor track = theme.progress.linearTrack.isValid() ? theme.progress.linearTrack : withOpacity(bar, 0.24);
    p.fillRect(rect(), track);
    const double t = phase_ / 90.0;
    const double w = width() * 0.4;
    // The bar travels from just outside the left edge to the right edge. At a width of 400 it is
    // 160 wide, with x at -160 in phase 0 and about 27 in phase 30, where a run starts.
    const double x = -w + (width() + w) * t;
    p.fillRect(QRectF(x, 0, w, height()), bar);
  }

 private:
  QTimer timer_;
  bool running_ = false;
  int phase_ = 0;
};

// A ready empty answer of the same type as the real request, so search() can await either without
// a branch.
QCoro::Task<Ids> noChats() { co_return Ids(); }

// An answer, or nothing on a TDLib failure.
template <typename T>
QCoro::Task<std::shared_ptr<const T>> optional(QCoro::Task<std::shared_ptr<const T>> asking) {
  // Only a TdException becomes an empty answer; any other exception goes on to whoever awaits.
  try {
    co_return co_await asking;
  } catch (const TdException&) {
    co_return std::shared_ptr<const T>();
  }
}

template <typename T>
QCoro::Task<std::shared_ptr<const T>> none() {
  co_return std::shared_ptr<const T>();
}

// The private chat of the user with the query's phone number, when it is one.
QCoro::Task<Ids> byPhone(std::shared_ptr<TelegramAccount> account, QString query) {
  // A query that is no phone number ends here without a request.
  const std::optional<QString> digits = search::phoneDigits(query);
  if (!digits) co_return Ids();
  try {
    auto finding = LinkActions::userByPhoneNumber(*account, digits->toStdString());
    const auto user = co_await finding;
    if (!user) co_return Ids();
    // The user alone isn't enough, because results are chat ids: opening the private chat gives
    // the id to list.
    auto opening = ChatActions::openPrivateChat(*account, user->id);
    const auto chat = co_await opening;
    co_return chat ? Ids{chat->id} : Ids();
  } catch (const TdException&) {
    co_return Ids();
  }
}

// The messages of all chats, the secret chats' first; then, for a tag, the public messages with
// it that are not already there.
QCoro::Task<std::vector<MessagePtr>> messagesFor(std::shared_ptr<TelegramAccount> account, QString query) {
  if (query.size() < kMessagesFrom) co_return std::vector<MessagePtr>();
  const std::string text = query.toStdString();
  try {
    auto searching = account->send(td_api::SearchMessages(text));
    std::shared_ptr<const td_api::FoundMessages> found = co_await searching;
    if (!found) co_return std::vector<MessagePtr>();
    // The secret chats have their own try block, so their failure is only logged and the messages
    // already found remain.
    try {
      auto secret = account->send(td_api::SearchSecretMessages(text));
      const auto inSecret = co_await secret;
      if (inSecret && !inSecret->messages.empty()) {
        std::vector<MessagePtr> joined = inSecret->messages;
        joined.insert(joined.end(), found->messages.begin(), found->messages.end());
        // The answer is const and shared, so the joined list goes into a copy of it instead of
        // being changed in place.
        found = td_api::FoundMessagesExtensions::copyWith(*found, std::move(joined));
      }
    } catch (const TdException& error) {
      debugLog("secret chat search failed: " + error.toString());
    }
    // Queries that are not a tag are finished here; the public request below is for tags only.
    if (!search::isTagQuery(query)) co_return found->messages;
    auto tagged = account->send(td_api::SearchPublicMessagesByTag(text));
    const auto withTag = co_await tagged;
    co_return search::appendUnseen(found->messages, withTag ? withTag->messages : std::vector<MessagePtr>());
  } catch (const TdException&) {
    co_return std::vector<MessagePtr>();
  }
}

// Sends `request`, its answer and failure ignored.
template <typename Request>
QCoro::Task<void> sendQuietly(std::shared_ptr<TelegramAccount> account, Request request) {
  // A failure leaves this coroutine as an exception, and the callers drop it through
  // spawnIgnoringFailure. The account is taken by value, so the coroutine keeps it alive until the
  // answer comes.
  auto sending = account->send(request);
  co_await sending;
}

QCoro::Task<std::shared_ptr<const td_api::ReportSponsoredResult>> sendSponsoredReport(
    std::shared_ptr<TelegramAccount> account, std::int64_t uniqueId, std::string optionId) {
  auto sending = account->send(td_api::ReportSponsoredChat(uniqueId, std::move(optionId)));
  co_return co_await sending;
}

}  // namespace

SearchScreen::SearchScreen(ProviderContainer& container, QString initialQuery, const QWidget* context)
    : QWidget(nullptr), container_(container), initialQuery_(std::move(initialQuery)) {
  setObjectName(QStringLiteral("search_screen"));
  // The screen has no parent yet, so texts and theme are read from the widget that opened it.
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("norvel.appBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 8, 16, 8);
  row->setSpacing(8);
  auto* back = new BackButton(bar);
  QObject::connect(back, &QToolButton::clicked, this,
                   [this] { catchAll("search back", [this] { Navigator::close(this); }); });
  row->addWidget(back);
  field_ = new QLineEdit(bar);
  field_->setObjectName(QStringLiteral("search_field"));
  field_->setPlaceholderText(strings.t(u"search_hint"));
  field_->setAccessibleName(strings.t(u"search"));
  field_->setFont(theme.font(17));
  field_->setMinimumHeight(40);
  setLook(field_, Look::BareField);
  // Set before textChanged is connected: the initial query must not pass through onChanged, since
  // showEvent starts its search.
  field_->setText(initialQuery_);
  QObject::connect(field_, &QLineEdit::textChanged, this,
                   [this](const QString& text) { catchAll("search edit", [&] { onChanged(text); }); });
  row->addWidget(field_, 1);
  column->addWidget(bar);
  strip_ = new ProgressStrip(this);
  column->addWidget(strip_);

  body_ = new QStackedLayout;
  column->addLayout(body_, 1);
  // The slot is a lasting page of the stack; the panel inside it is retired and made anew as the
  // query fills and empties.
  panelSlot_ = new QWidget(this);
  panelSlot_->setObjectName(QStringLiteral("panel_slot"));
  auto* slotColumn = new QVBoxLayout(panelSlot_);
  slotColumn->setContentsMargins(0, 0, 0, 0);
  body_->addWidget(panelSlot_);
  list_ = new SearchListView(container_, this);
  list_->setObjectName(QStringLiteral("search_results"));
  body_->addWidget(list_);

  auto* hashtags = new ChipFlow(container_, ChipFlow::Mode::Strip);
  hashtags->setObjectName(QStringLiteral("hashtag_suggestions"));
  hashtags->onTap = [this](int index) {
    // The index is checked against the current suggestions, because `results_` may have been
    // replaced since the chips were set.
    if (index >= 0 && index < results_.hashtags.size()) searchFor(u'#' + results_.hashtags[index]);
  };
  // The widget is registered once under its row id; it gets a place in the list only when
  // rebuild() adds a Widget row with this id.
  list_->setRowWidget(row_id::hashtags, hashtags);

  list_->onClick = [this](const SearchRow& row, const QPointF& at, const QRect& box) {
    switch (row.kind) {
      case Kind::Chat:
        // Noting the chat as recently found is a side request: the chat opens without waiting for
        // it, and even if it fails.
        if (const auto held = account()) {
          spawnIgnoringFailure(guarded(held.get(), sendQuietly(held, td_api::AddRecentlyFoundChat(row.chatId))));
        }
        openFound(row.chatId);
        break;
      case Kind::Sponsored:
        // The same rectangle the delegate centres the menu icon in, so the icon and its click area
        // move together.
        if (SearchRowDelegate::trailingButtonRect(box).contains(at)) {
          sponsoredMenu(row.sponsored,
                        list_->viewport()->mapToGlobal(
                            list_->visualRect(list_->rows()->index(list_->rows()->rowOf(row.id))).topRight()));
        } else {
          spawn(openSponsored(row.sponsored), "open sponsored chat");
        }
        break;
      case Kind::Message:
      case Kind::Post:
        if (row.message) openFound(row.message->chatId, row.message->id);
        break;
      case Kind::PostAction:
        spawn(searchPosts(), "public posts");
        break;
      case Kind::Stories:
        spawn(open(this, routes::search::StoriesByTag{query_}), "stories by tag");
        break;
      // The remaining kinds do nothing on a click here; the hashtag chips report theirs through
      // onTap.
      default:
        break;
    }
  };

  query_ = initialQuery_;
  // The account and the main list: titles, subtitles and the panel's strip follow them.
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    try {
      // When the account can't be watched the callback ends before it asks for the chat list or
      // rebuilds.
      w.watch(accountProvider);
    } catch (...) {
      return;
    }
    w.watch(chatListProvider(QStringLiteral("main")));
    rebuild();
  });
}

SearchScreen::~SearchScreen() = default;

RecentChatsPanel* SearchScreen::panel() const { return panel_.data(); }

std::shared_ptr<TelegramAccount> SearchScreen::account() const { return readyAccountOf(container_); }

void SearchScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again whenever the page is uncovered; the connection and the first search
  // must happen once only.
  if (shown_) return;
  shown_ = true;
  // The texts of the window it sits in, and again whenever they change.
  if (AppScope* scope = AppScope::of(this)) {
    QObject::connect(scope, &AppScope::stringsChanged, this, [this] {
      const Strings strings = stringsOf(this);
      field_->setPlaceholderText(strings.t(u"search_hint"));
      field_->setAccessibleName(strings.t(u"search"));
      rebuild();
      if (panel_ != nullptr) panel_->rebuild();
    });
  }
  if (initialQuery_.isEmpty()) {
    // Focus is given from the event loop, after this show event has been handled; the guarded
    // pointer covers a field destroyed in between.
    QTimer::singleShot(0, field_, [field = QPointer<QLineEdit>(field_)] {
      if (field) field->setFocus(Qt::OtherFocusReason);
    });
    return;
  }
  // After the first frame, with no delay.
  QTimer::singleShot(0, this, [this] {
    if (isStillShown(this)) spawn(search(), "search");
  });
}

void SearchScreen::onChanged(const QString& text) {
  // Each edit drops the pending timer, so a burst of typing ends in one search, kDebounceMs after
  // the last change.
  debounce_.reset();
  query_ = text.trimmed();
  posts_.reset();
  postsOffset_.clear();
  // When the store hands back pages for the new query, they are shown again with their next
  // offset, so "load more" goes on from there instead of starting over.
  if (const search::PostPages::Pages* paid = postPages_.edited(query_)) {
    posts_ = paid->posts;
    postsOffset_ = paid->nextOffset;
  }
  // There is no rebuild on this path: the old rows stay in place until search() starts.
  if (!query_.isEmpty()) {
    Clock* clock = container_.read(clockProvider);
    debounce_ = clock->singleShot(std::chrono::milliseconds(kDebounceMs), this, [this] {
      debounce_.reset();
      spawn(search(), "search");
    });
    return;
  }
  // An empty query needs no request, so the results are dropped and the panel comes up at once,
  // without the delay.
  results_ = search::SearchResults();
  rebuild();
}

void SearchScreen::searchFor(const QString& text) {
  {
    // Blocking the signal and calling onChanged by hand runs it exactly once, even when the field
    // already holds this text and setText would emit nothing.
    const QSignalBlocker quiet(field_);
    field_->setText(text);
  }
  onChanged(text);
}

QCoro::Task<void> SearchScreen::search() {
  const QString q = query_;
  // Numbers the searches so that a late answer can be told from a current one: if search 2 starts
  // while search 1 waits, search 1 finds 2 in `generation_` and drops its answers.
  const int g = ++generation_;
  const std::shared_ptr<TelegramAccount> held = account();
  if (!held) co_return;
  busy_ = true;
  rebuild();
  QPointer<QWidget> self(this);
  const std::string text = q.toStdString();

  // QCoro tasks start running when they are called, so these requests are all under way before the
  // first await below. The awaits only collect the answers, and one slow request doesn't hold back
  // the sending of the others.
  auto local = chatIdsOrNone(held->send(td_api::SearchChats(text, kChatLimit)));
  auto server = chatIdsOrNone(held->send(td_api::SearchChatsOnServer(text, kChatLimit)));
  auto publicChats =
      q.size() >= kPublicChatsFrom ? chatIdsOrNone(held->send(td_api::SearchPublicChats(text))) : noChats();
  auto phone = byPhone(held, q);
  auto sponsored = optional(held->send(td_api::GetSearchSponsoredChats(text)));
  const std::optional<QString> prefix = search::hashtagPrefix(q);
  auto hashtags =
      prefix ? optional(held->send(td_api::SearchHashtags(prefix->toStdString()))) : none<td_api::Hashtags>();
  auto limits = q.size() >= kMessagesFrom ? optional(held->send(td_api::GetPublicPostSearchLimits(text)))
                                          : none<td_api::PublicPostSearchLimits>();

  const Ids localIds = co_await local;
  const Ids serverIds = co_await server;
  const Ids publicIds = co_await publicChats;
  const Ids phoneIds = co_await phone;
  // The message search starts only after the four chat answers are in, while the sponsored chats,
  // hashtags and limits were asked for above.
  auto finding = messagesFor(held, q);
  std::vector<MessagePtr> found = co_await finding;
  const auto sponsoredAnswer = co_await sponsored;
  const auto hashtagAnswer = co_await hashtags;
  const auto limitsAnswer = co_await limits;

  // Gone, or a later search started (it clears the strip when it ends).
  if (!isStillShown(self) || generation_ != g) co_return;
  // The answers are gathered in a fresh object and moved in at the end, so rebuild() never sees a
  // mixture of two searches.
  search::SearchResults next;
  next.knownChats = search::mergeIds(localIds, serverIds);
  // The known chats must be filled first, because the public ones are merged against them.
  next.publicChats = search::mergeIds(phoneIds, publicIds, next.knownChats);
  next.foundMessages = std::move(found);
  if (sponsoredAnswer) next.sponsoredChats = sponsoredAnswer->chats;
  if (hashtagAnswer) next.hashtags = search::suggestionsFor(hashtagAnswer->hashtags, q);
  next.postLimits = limitsAnswer;
  results_ = std::move(next);
  busy_ = false;
  rebuild();
}

QCoro::Task<void> SearchScreen::searchPosts() {
  // The pointer keeps these limits while the dialog is open, so the price shown is the price sent
  // even if `results_` is replaced meanwhile.
  const search::LimitsPtr limits = results_.postLimits;
  if (!limits) co_return;
  const std::shared_ptr<TelegramAccount> held = account();
  if (!held) co_return;
  QPointer<QWidget> self(this);
  const bool free = search::isFreeQuery(*limits);
  const QString asked = query_;
  if (!free) {
    const Strings strings = stringsOf(this);
    auto asking = confirm(
        this, strings.t(u"public_posts"),
        {.message = strings.t(u"public_posts_paid", {{QStringLiteral("n"), QString::number(limits->starCount)}}),
         .confirmLabel = strings.t(u"search")});
    const bool confirmed = co_await asking;
    // The price confirmed is the one of the query shown when asked.
    if (!confirmed || !isStillShown(self) || query_ != asked) co_return;
  }
  const QString q = query_;
  // One page of a query at a time: a second tap must not pay twice for the same page.
  if (!postPages_.begin(q)) co_return;
  // Empty for a query's first page; later it is the offset the previous page came with.
  const QString offset = postsOffset_;
  const std::int64_t stars = free ? 0 : limits->starCount;
  auto searching =
      guard(this, [&] { return held->send(td_api::SearchPublicPosts(q.toStdString(), offset.toStdString(), stars)); });
  const auto answer = co_await searching;
  if (!isStillShown(self)) co_return;
  // Two layers are tested: the outer one is empty when the guarded request failed, the inner one
  // is a null answer.
  if (!answer || !*answer) {
    postPages_.fail(q);
    co_return;
  }
  const td_api::FoundPublicPosts& page = **answer;
  const search::PostPages::Pages& pages =
      postPages_.add(q, page.messages, QString::fromStdString(page.nextOffset), stars > 0);
  if (query_ != q) co_return;
  posts_ = pages.posts;
  postsOffset_ = pages.nextOffset;
  // Fresh limits replace the old ones, so the action row shows the new count of free searches or
  // the new price.
  if (page.searchLimits) results_ = results_.withPostLimits(page.searchLimits);
  rebuild();
}

QCoro::Task<void> SearchScreen::openSponsored(SponsoredPtr sponsored) {
  if (!sponsored) co_return;
  const std::shared_ptr<TelegramAccount> held = account();
  if (!held) co_return;
  QPointer<QWidget> self(this);
  // The id is copied for the request, while `sponsored`, taken by value, lives on in the coroutine
  // for its chat id after the wait.
  const std::int64_t uniqueId = sponsored->uniqueId;
  auto opening = guard(this, [&] { return held->send(td_api::OpenSponsoredChat(uniqueId)); });
  co_await opening;
  // Opened whether or not the request succeeded: a failure has shown its error already.
  if (!isStillShown(self)) co_return;
  openFound(sponsored->chatId);
}

QCoro::Task<void> SearchScreen::reportSponsoredChat(SponsoredPtr sponsored) {
  const std::shared_ptr<TelegramAccount> held = account();
  if (!sponsored || !held) co_return;
  const std::int64_t uniqueId = sponsored->uniqueId;
  // The lambda owns the account and the id, so each call with an option can be sent even if the
  // result rows have changed.
  auto reporting = reportSponsored(this, [held, uniqueId](std::string optionId) {
    return sendSponsoredReport(held, uniqueId, std::move(optionId));
  });
  co_await reporting;
}

void SearchScreen::sponsoredMenu(const SponsoredPtr& sponsored, const QPoint& at) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("sponsored_menu"));
  // The menu deletes itself on closing, so no pointer to it is kept.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* report = menu->addAction(stringsOf(this).t(u"ad_report"));
  report->setObjectName(QStringLiteral("report"));
  QObject::connect(report, &QAction::triggered, this,
                   [this, sponsored] { spawn(reportSponsoredChat(sponsored), "report sponsored chat"); });
  // popup() takes the menu's top left corner, so it is moved left by its own width: for a corner
  // at x = 400 and a menu 120 wide it opens at 280.
  menu->popup(at - QPoint(menu->sizeHint().width(), 0));
}

void SearchScreen::openFound(std::int64_t chatId, std::optional<std::int64_t> messageId) {
  // The wide home shows chats in its pane, under this page: the page makes way for it.
  Navigator* navigator = Navigator::of(this);
  if (chatPaneOf(container_).navigator() != nullptr && navigator != nullptr) {
    // Home is fetched before the pop, because the chat has to be opened from a widget that stays
    // after this page has gone.
    QWidget* first = navigator->home();
    navigator->popToHome();
    openChat(first != nullptr ? first : window(), ChatId(chatId),
             messageId ? std::optional(MessageId(*messageId)) : std::nullopt);
    return;
  }
  openChat(this, ChatId(chatId), messageId ? std::optional(MessageId(*messageId)) : std::nullopt);
}

void SearchScreen::showPanel() {
  // Repeated rebuilds with an empty query keep the same panel; a new one is made only when there
  // is none or the old one was retired.
  if (panel_ != nullptr && !panel_->retired()) {
    body_->setCurrentWidget(panelSlot_);
    return;
  }
  panel_ = new RecentChatsPanel(
      container_, [this](std::int64_t chatId) { openFound(chatId); }, [this](const QString& tag) { searchFor(tag); },
      panelSlot_);
  panelSlot_->layout()->addWidget(panel_);
  body_->setCurrentWidget(panelSlot_);
}

void SearchScreen::rebuild() {
  static_cast<ProgressStrip*>(strip_)->setRunning(busy_);
  if (query_.isEmpty()) {
    showPanel();
    return;
  }
  if (panel_ != nullptr) {
    panel_->retire();
    // Forgetting the retired panel makes showPanel build a new one the next time the query is
    // empty.
    panel_ = nullptr;
  }
  body_->setCurrentWidget(list_);
  const std::shared_ptr<TelegramAccount> held = account();
  // Without an account the list keeps the rows it had.
  if (!held) return;
  const Strings strings = stringsOf(this);
  std::vector<SearchRow> rows;
  const auto header = [&](std::int64_t id, const char16_t* key) {
    rows.push_back({.id = id, .kind = Kind::Header, .text = strings.t(key)});
  };
  // The delegate draws a chat from the cache, so one that isn't there would give a blank row; the
  // chat and sponsored sections skip it.
  const auto cached = [&](std::int64_t chatId) { return static_cast<bool>(held->chats.value(chatId)); };

  if (!results_.hashtags.isEmpty()) {
    std::vector<ChipFlow::Chip> chips;
    for (const QString& tag : results_.hashtags) chips.push_back({.label = u'#' + tag});
    // The row carries no chips itself: they go to the widget lying over it, before the new rows
    // are set.
    if (auto* flow = dynamic_cast<ChipFlow*>(list_->rowWidget(row_id::hashtags))) flow->setChips(std::move(chips));
    rows.push_back({.id = row_id::hashtags, .kind = Kind::Widget});
  }
  if (search::isTagQuery(query_)) {
    rows.push_back({.id = row_id::stories,
                    .kind = Kind::Stories,
                    .text = strings.t(u"stories_with_tag", {{QStringLiteral("tag"), query_}})});
  }
  if (!results_.sponsoredChats.empty()) {
    header(row_id::sponsoredHeader, u"sponsored");
    std::int64_t n = 0;
    for (const SponsoredPtr& sponsored : results_.sponsoredChats) {
      if (!sponsored || !cached(sponsored->chatId)) continue;
      // `n` grows only for rows really added, so skipped chats leave no gaps in the ids.
      rows.push_back({.id = row_id::sponsored + n++,
                      .kind = Kind::Sponsored,
                      .chatId = sponsored->chatId,
                      .sponsored = sponsored});
      // insert() reports success only for an id not seen before, so each sponsored chat is
      // reported as viewed once per screen, however often the list is rebuilt.
      if (viewedSponsored_.insert(sponsored->uniqueId).second) {
        spawnIgnoringFailure(guarded(held.get(), sendQuietly(held, td_api::ViewSponsoredChat(sponsored->uniqueId))));
      }
    }
  }
  const auto chatSection = [&](const Ids& ids, std::int64_t headerId, const char16_t* key, std::int64_t base,
                               bool showUsername) {
    if (ids.empty()) return;
    header(headerId, key);
    std::int64_t n = 0;
    for (const std::int64_t id : ids) {
      if (!cached(id)) continue;
      // The id follows the place in the section, not the chat. When another chat moves into the
      // first place, the row keeps its id and only its value changes.
      rows.push_back({.id = base + n++, .kind = Kind::Chat, .chatId = id, .showUsername = showUsername});
    }
  };
  chatSection(results_.knownChats, row_id::knownHeader, u"chats_and_contacts", row_id::known, false);
  chatSection(results_.publicChats, row_id::publicHeader, u"global_search", row_id::publicChats, true);
  const auto messageRows = [&](const std::vector<MessagePtr>& messages, Kind kind, std::int64_t base) {
    std::int64_t n = 0;
    for (const MessagePtr& message : messages) {
      // An empty message pointer is passed over and uses up no id.
      if (message) rows.push_back({.id = base + n++, .kind = kind, .message = message});
    }
  };
  if (!results_.foundMessages.empty()) {
    header(row_id::messagesHeader, u"messages");
    messageRows(results_.foundMessages, Kind::Message, row_id::messages);
  }
  if (results_.postLimits || posts_) {
    header(row_id::postsHeader, u"public_posts");
    if (posts_) messageRows(*posts_, Kind::Post, row_id::posts);
    // Before any page is loaded the row offers the search; after a page with a next offset it
    // becomes "load more"; after one with an empty offset it goes away. A loaded but empty list
    // counts as loaded, as `posts_` is then set.
    if (results_.postLimits && (!posts_ || !postsOffset_.isEmpty())) {
      const td_api::PublicPostSearchLimits& limits = *results_.postLimits;
      const QString detail =
          search::isFreeQuery(limits)
              ? strings.t(u"public_posts_free_left",
                          {{QStringLiteral("n"), QString::number(limits.remainingFreeQueryCount)},
                           {QStringLiteral("total"), QString::number(limits.dailyFreeQueryCount)}})
              : strings.t(u"public_posts_paid", {{QStringLiteral("n"), QString::number(limits.starCount)}});
      rows.push_back({.id = row_id::postAction,
                      .kind = Kind::PostAction,
                      .text = strings.t(posts_ ? u"load_more" : u"public_posts_search"),
                      .detail = detail});
    }
  }
  // While a search runs the results may still be the old or empty ones, so the line waits until
  // the answers are in.
  if (!busy_ && results_.nothingFound()) {
    rows.push_back({.id = row_id::nothing, .kind = Kind::NothingFound, .text = strings.t(u"nothing_found")});
  }
  list_->setRows(std::move(rows));
}

void addSearchDestinations(DestinationTable& table) {
  table.add<routes::home::Search>([](const RouteRequest<routes::home::Search>& request) -> QWidget* {
    // The screen is made without a parent, so whoever receives the pointer has to take ownership;
    // `request.from` lends only its texts and theme.
    return new SearchScreen(request.container, request.route.query, request.from);
  });
}

}  // namespace norvel
