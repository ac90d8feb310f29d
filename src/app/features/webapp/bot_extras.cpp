/*
 * Shows what a bot's profile offers beyond the ordinary: three settings rows and a strip of
 * similar bots. Two providers ask TDLib per bot id; a watch copies their answers and the current
 * account into members, and refresh() turns those members into titles, switch positions and
 * visibility. Taps start coroutines that copy the account and ids before waiting, then check that
 * the widget is still shown before touching it again. Both switches move before TDLib answers and
 * go back when the change fails.
 */
#include "app/features/webapp/bot_extras.h"

#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/home/open_chat.h"
#include "app/features/webapp/web_app_flows.h"
#include "app/features/webapp/web_app_screen.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_avatars.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace norvel {

namespace {

// An item's height: 10 above the avatar, 52 for it and 6 below put the name at 68, leaving 32 for
// its line.
constexpr int kStripHeight = 100;
constexpr int kItemWidth = 76;
constexpr int kAvatarSize = 52;
constexpr int kNameRole = Qt::UserRole + 1;

// Null for a missing user, a missing type and any type but a bot; the id check is what permits the
// static_cast. The pointer lies inside `user`, so it lives no longer than that object.
const td_api::UserTypeBot* botType(const td_api::User* user) {
  if (user == nullptr || user->type == nullptr || user->type->getId() != td_api::UserTypeBot::ID) return nullptr;
  return static_cast<const td_api::UserTypeBot*>(user->type.get());
}

// The ids are copied only after both requests answered, so a failure of the count alone also
// yields the empty result. A null answer leaves its half at the default.
QCoro::Task<SimilarBots> fetchSimilar(std::shared_ptr<TelegramAccount> account, std::int64_t botId) {
  SimilarBots similar;
  try {
    auto listing = account->send(td_api::GetBotSimilarBots(botId));
    const auto users = co_await listing;
    auto counting = account->send(td_api::GetBotSimilarBotCount(botId, false));
    const auto count = co_await counting;
    if (users) similar.ids = users->userIds;
    if (count) similar.total = count->count;
  } catch (const TdException&) {
    similar = SimilarBots{};
  }
  co_return similar;
}

// A null entry stands for a failed request too, and refresh() hides the attachment row on null.
QCoro::Task<std::shared_ptr<const td_api::AttachmentMenuBot>> fetchAttachment(std::shared_ptr<TelegramAccount> account,
                                                                              std::int64_t botId) {
  std::shared_ptr<const td_api::AttachmentMenuBot> entry;
  try {
    auto asking = account->send(td_api::GetAttachmentMenuBot(botId));
    entry = co_await asking;
  } catch (const TdException&) {
    entry = nullptr;
  }
  co_return entry;
}

struct SimilarRow {
  std::int64_t id = 0;
  QString name;
  bool operator==(const SimilarRow&) const = default;
};

// One item per bot: its avatar over its name, cut to one line.
class SimilarBotsDelegate final : public PaintedDelegate {
 public:
  // The account comes through a function, not a value, so each paint uses the one current then and
  // a change of account needs no new delegate.
  SimilarBotsDelegate(QListView* view, std::function<std::shared_ptr<TelegramAccount>()> account)
      : PaintedDelegate(view),
        view_(view),
        account_(std::move(account)),
        avatars_(
            [view = QPointer<QListView>(view)] {
              if (view) view->viewport()->update();
            },
            this) {}

 protected:
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    paintRowBackground(p, option, theme);
    const QRect box = option.rect;
    const QRectF avatar(box.center().x() - kAvatarSize / 2.0, box.top() + 10, kAvatarSize, kAvatarSize);
    const auto account = account_();
    if (account) {
      avatars_.paintUser(*p, avatar, index.data(ListModelBase::IdRole).toLongLong(), account, theme, view_, false,
                         theme.page);
    }
    const QFont font = theme.font(theme.typography.bodySmall);
    p->setFont(font);
    p->setPen(theme.text);
    const QRect name(box.left() + 4, static_cast<int>(avatar.bottom()) + 6, box.width() - 8,
                     QFontMetrics(font).height());
    p->drawText(name, Qt::AlignHCenter | Qt::TextSingleLine,
                QFontMetrics(font).elidedText(index.data(kNameRole).toString(), Qt::ElideRight, name.width()));
  }
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int, const Theme&) const override {
    return {kItemWidth, kStripHeight};
  }

 private:
  QListView* view_;
  std::function<std::shared_ptr<TelegramAccount>()> account_;
  PaintedAvatars avatars_;
};

// The strip; its first avatar lines up with the header's text.
class StripView final : public QListView {
 public:
  // setViewportMargins() is protected in Qt's scroll area, so setting it takes a subclass.
  explicit StripView(QWidget* parent) : QListView(parent) { setViewportMargins(8, 0, 8, 0); }
};

}  // namespace

// Declared outside the unnamed namespace because the header forward-declares it; inside, it would
// be another type. It holds no source of its own: each rebuild asks the callback for the rows and
// hands them to the base.
class SimilarBotsModel final : public RowListModel<SimilarRow> {
 public:
  SimilarBotsModel(Clock& clock, std::function<std::vector<SimilarRow>()> rows, QObject* parent)
      : RowListModel<SimilarRow>(clock, parent), rows_(std::move(rows)) {}

 protected:
  void rebuild() override { apply(rows_()); }
  QVariant rowData(const SimilarRow& row, int role) const override {
    if (role == kNameRole || role == Qt::AccessibleTextRole) return row.name;
    return {};
  }

 private:
  std::function<std::vector<SimilarRow>()> rows_;
};

// The inner lambda is no coroutine: it passes the account and the id by value into
// fetchSimilar()'s frame, which keeps the account alive across both requests. Watching the account
// there ties the result to it.
const Family<std::int64_t, AsyncProvider<SimilarBots>> similarBotsProvider("similarBotsProvider",
                                                                           [](const std::int64_t& botId) {
                                                                             return [botId](Ref ref) {
                                                                               return fetchSimilar(
                                                                                   ref.watch(accountProvider), botId);
                                                                             };
                                                                           },
                                                                           {.autoDispose = true});

const Family<std::int64_t, AsyncProvider<std::shared_ptr<const td_api::AttachmentMenuBot>>> attachmentBotProvider(
    "attachmentBotProvider",
    [](const std::int64_t& botId) {
      return [botId](Ref ref) { return fetchAttachment(ref.watch(accountProvider), botId); };
    },
    {.autoDispose = true});

// Every widget starts hidden and the watch is created last, because its callback ends in
// refresh(), which uses all the rows, the header, the strip and the model.
BotProfileExtras::BotProfileExtras(ProviderContainer& container, std::shared_ptr<const td_api::User> bot,
                                   std::int64_t chatId, std::shared_ptr<const td_api::UserFullInfo> fullInfo,
                                   QWidget* parent)
    : QWidget(parent), container_(container), bot_(std::move(bot)), chatId_(chatId), fullInfo_(std::move(fullInfo)) {
  setObjectName(QStringLiteral("botProfileExtras"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto addRow = [&](const char* key, SettingsRow::Trailing trailing, std::function<void()> onClick) {
    auto* row = new SettingsRow(QString(), QString(), trailing, this);
    row->setObjectName(QString::fromLatin1(key));
    row->setProperty("key", QString::fromLatin1(key));
    // An explicit hide keeps the row down when Qt shows the parent; refresh() brings it up.
    row->setVisible(false);
    row->setHandler(std::move(onClick));
    column->addWidget(row);
    return row;
  };
  openApp_ = addRow("bot_open_app", SettingsRow::Trailing::None, [this] { spawn(openMainApp(), "bot main app"); });
  attach_ = addRow("bot_attach_menu", SettingsRow::Trailing::Switch,
                   [this] { spawn(toggleAttachMenu(), "bot attach menu"); });
  emoji_ = addRow("bot_emoji_status_access", SettingsRow::Trailing::Switch,
                  [this] { spawn(toggleEmojiStatus(), "bot emoji status"); });
  openApp_->setLeading(Icon::Grid);
  attach_->setLeading(Icon::AttachFile);
  emoji_->setLeading(Icon::Smile);

  header_ = new Label(this);
  header_->setObjectName(QStringLiteral("similar_bots"));
  header_->setTextFormat(Qt::PlainText);
  header_->setContentsMargins(16, 12, 16, 4);
  header_->setFont(themeOf(parent != nullptr ? parent : this).font(14, 600));
  header_->setWordWrap(false);
  setInk(header_, Ink::Primary);
  header_->setVisible(false);
  column->addWidget(header_);

  strip_ = new StripView(this);
  strip_->setObjectName(QStringLiteral("similar_strip"));
  strip_->setFlow(QListView::LeftToRight);
  strip_->setWrapping(false);
  strip_->setUniformItemSizes(true);
  strip_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  strip_->setFrameShape(QFrame::NoFrame);
  // Room for the scroll bar is reserved below the items, so the names are not cut when it appears.
  strip_->setFixedHeight(kStripHeight + strip_->horizontalScrollBar()->sizeHint().height());
  strip_->setSelectionMode(QAbstractItemView::NoSelection);
  strip_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  strip_->viewport()->setAutoFillBackground(false);
  strip_->setVisible(false);
  Clock* clock = nullptr;
  if (AppScope* scope = AppScope::of(parent != nullptr ? parent : this)) clock = &scope->clock();
  // Static because the model is given a reference: the fallback clock has to outlive each model
  // that uses it.
  static SystemClock systemClock;
  model_ = new SimilarBotsModel(
      clock != nullptr ? *clock : systemClock,
      [this] {
        std::vector<SimilarRow> rows;
        for (const std::int64_t id : similar_.ids) {
          rows.push_back({id, account_ ? QString::fromStdString(account_->userName(UserId(id))) : QString()});
        }
        return rows;
      },
      this);
  strip_->setModel(model_);
  strip_->setItemDelegate(new SimilarBotsDelegate(strip_, [this] { return account_; }));
  connect(strip_, &QListView::clicked, this, [this](const QModelIndex& index) {
    spawn(openSimilar(index.data(ListModelBase::IdRole).toLongLong()), "similar bot");
  });
  column->addWidget(strip_);

  // Whenever a holder has no value, the member keeps its last answer, so a row does not vanish
  // during a reload.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    account_ = w.watch(accountProvider);
    const td_api::UserTypeBot* type = botType(bot_.get());
    if (bot_ && type && type->canBeAddedToAttachmentMenu) {
      const auto entry = w.watch(attachmentBotProvider(bot_->id));
      if (entry.hasValue()) attachment_ = entry.value();
    }
    if (bot_) {
      const auto similar = w.watch(similarBotsProvider(bot_->id));
      if (similar.hasValue()) similar_ = similar.value();
    }
    refresh();
  });
}

BotProfileExtras::~BotProfileExtras() = default;

void BotProfileExtras::setBot(std::shared_ptr<const td_api::User> bot,
                              std::shared_ptr<const td_api::UserFullInfo> fullInfo) {
  // Compared by pointer and before the move: another object counts as fresher information and ends
  // the local override, while the same object handed in again keeps it.
  if (fullInfo != fullInfo_) emojiStatus_.reset();
  bot_ = std::move(bot);
  fullInfo_ = std::move(fullInfo);
  refresh();
}

// Calls back at once with the present state, so a listener set after the first refresh has missed
// nothing. An empty function stops the reports.
void BotProfileExtras::setShownChanged(std::function<void(bool)> shownChanged) {
  shownChanged_ = std::move(shownChanged);
  if (shownChanged_) shownChanged_(shown_);
}

bool BotProfileExtras::showsAnything() const { return shown_; }

// Derives the state of the rows, header and strip from the members, so it may run repeatedly; the
// watch and setBot() both end here.
void BotProfileExtras::refresh() {
  const Strings strings = stringsOf(this);
  const td_api::UserTypeBot* type = botType(bot_.get());
  openApp_->setTitle(strings.t(u"bot_open_app"));
  openApp_->setVisible(type != nullptr && type->hasMainWebApp);

  const bool attachable = type != nullptr && type->canBeAddedToAttachmentMenu && attachment_ != nullptr;
  attach_->setTitle(strings.t(u"bot_attach_menu"));
  // During a change the switch shows the user's choice; the stored entry still holds the old state
  // and would flip it back.
  if (attachable && !busy_) attach_->setOn(attachment_->isAdded);
  attach_->setVisible(attachable);

  const bool hasBotInfo = fullInfo_ != nullptr && fullInfo_->botInfo != nullptr;
  emoji_->setTitle(strings.t(u"bot_emoji_status_access"));
  // A local change wins until setBot() hands in other full information.
  if (hasBotInfo) emoji_->setOn(emojiStatus_.value_or(fullInfo_->botInfo->canManageEmojiStatus));
  emoji_->setVisible(hasBotInfo);

  const bool similar = !similar_.ids.empty();
  QString header = strings.t(u"similar_bots");
  // The total appears only when it exceeds the list: 10 ids of 34 add " · 34", while 10 of 10 or a
  // total of 0 leave the plain title.
  if (similar_.total > static_cast<std::int64_t>(similar_.ids.size())) {
    header += QStringLiteral(" · ") + QString::number(similar_.total);
  }
  header_->setText(header);
  header_->setVisible(similar);
  strip_->setVisible(similar);
  // A few bots, rebuilt only when a holder answered: no burst to merge.
  model_->requestRebuild();
  model_->rebuildNow();

  // isHidden() tells a row's own flag. isVisible() would also depend on the parents, so a block
  // hidden for being empty could never report content again.
  const bool shown = !openApp_->isHidden() || !attach_->isHidden() || !emoji_->isHidden() || similar;
  if (shown != shown_) {
    // Stored first, so showsAnything() already agrees when the callback asks.
    shown_ = shown;
    if (shownChanged_) shownChanged_(shown_);
  }
}

QStringList BotProfileExtras::shownRows() const {
  QStringList out;
  for (const SettingsRow* r : {openApp_, attach_, emoji_}) {
    if (!r->isHidden()) out << r->property("key").toString();
  }
  if (!header_->isHidden()) out << QStringLiteral("similar_bots");
  return out;
}

// Finds hidden rows as well. "similar_bots" is a label, not a SettingsRow, so that key gives null
// like an unknown one.
SettingsRow* BotProfileExtras::row(const QString& key) const {
  for (SettingsRow* r : {openApp_, attach_, emoji_}) {
    if (r->property("key").toString() == key) return r;
  }
  return nullptr;
}

QString BotProfileExtras::similarHeader() const { return header_->isHidden() ? QString() : header_->text(); }

QCoro::Task<void> BotProfileExtras::openMainApp() {
  if (!bot_ || !account_) co_return;
  QPointer<QWidget> self(this);
  // Copies, because the watch or setBot() may replace the members while the request runs.
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t botId = bot_->id;
  const std::int64_t chatId = chatId_;
  const auto parameters = webAppParameters(themeParametersOf(this));
  auto asking =
      guard(this, [&] { return account->send(td_api::GetMainWebApp(chatId, botId, parameters, std::string())); });
  const auto app = co_await asking;
  // Nothing opens when guard() gave no result, the answer is null or it has no address, nor when
  // the widget went away meanwhile.
  if (!app || !*app || !(*app)->url || !isStillShown(self)) co_return;
  auto shown = pushWebApp(self, QString::fromStdString((*app)->url->url), botId);
  co_await shown;
}

// A tap during a running change is dropped through busy_, which is set before the first wait so
// that two taps cannot both get in.
QCoro::Task<void> BotProfileExtras::toggleAttachMenu() {
  if (!bot_ || !account_ || !attachment_ || busy_) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::shared_ptr<const td_api::AttachmentMenuBot> entry = attachment_;
  const std::int64_t botId = bot_->id;
  const bool on = !attach_->isOn();
  bool allowWrite = false;
  busy_ = true;
  // Only switching on, and only for a bot that requests write access, asks the user; otherwise
  // allowWrite stays false.
  if (on && entry->requestWriteAccess) {
    const QString name = QString::fromStdString(entry->name);
    ConfirmOptions options;
    options.message = stringsOf(this).t(u"bot_write_access_ask", {{QStringLiteral("bot"), name}});
    auto asking = confirm(this, name, options);
    const bool agreed = co_await asking;
    if (!isStillShown(self)) co_return;
    if (!agreed) {
      busy_ = false;
      attach_->setOn(entry->isAdded);
      co_return;
    }
    allowWrite = true;
  }
  attach_->setOn(on);
  auto sending =
      guard(this, [&] { return account->send(td_api::ToggleBotIsAddedToAttachmentMenu(botId, on, allowWrite)); });
  const auto done = co_await sending;
  if (!isStillShown(self)) co_return;
  busy_ = false;
  if (!done) attach_->setOn(entry->isAdded);
  // Done on success and failure alike, so the switch ends up at what TDLib reports. busy_ is
  // cleared by now, or refresh() would leave the switch alone.
  container_.invalidate(attachmentBotProvider(botId));
}

QCoro::Task<void> BotProfileExtras::toggleEmojiStatus() {
  if (!bot_ || !account_ || !fullInfo_ || !fullInfo_->botInfo) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t botId = bot_->id;
  const bool before = emoji_->isOn();
  const bool on = !before;
  emoji_->setOn(on);
  // Without this a refresh() during the request would set the switch back from the old full
  // information.
  emojiStatus_ = on;
  auto sending = guard(this, [&] { return account->send(td_api::ToggleBotCanManageEmojiStatus(botId, on)); });
  const auto done = co_await sending;
  if (!isStillShown(self) || done) co_return;
  emojiStatus_ = before;
  emoji_->setOn(before);
}

QCoro::Task<void> BotProfileExtras::openSimilar(std::int64_t botId) {
  if (!bot_ || !account_ || botId == 0) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t profileBot = bot_->id;
  // The tap is reported before the chat is opened, but a failure there does not stop the opening.
  try {
    auto telling = account->send(td_api::OpenBotSimilarBot(profileBot, botId));
    co_await telling;
  } catch (const TdException&) {
    // Only the network's statistics miss it.
  }
  std::shared_ptr<const td_api::Chat> chat;
  try {
    auto opening = ChatActions::openPrivateChat(*account, botId);
    chat = co_await opening;
  } catch (const TdException&) {
    chat = nullptr;
  }
  if (!chat || !isStillShown(self)) co_return;
  openChat(self, ChatId(chat->id));
}

}  // namespace norvel
