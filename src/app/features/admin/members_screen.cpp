/*
 * Lists a chat's members for one filter, with search, paging and a sheet of actions on each
 * member. load() reads the first page and resets the model, while fetchMoreIfNear() and loadMore()
 * add pages as the list's end comes near; both paths share nextOffset_, total_ and paging_. Each
 * load() raises generation_, and an answer that returns under an older number is dropped, so a
 * slow reply cannot mix with a newer search. A tap runs memberActions(), which offers what
 * memberActionKeys() permits and passes the choice to act(); a completed action ends in a new
 * load().
 */
#include "app/features/admin/members_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/admin/rights_editors.h"
#include "app/features/chat/found_message_rows.h"
#include "app/features/chat/topic_screen_parts.h"
#include "app/features/home/open_chat.h"
#include "app/features/profile/user_profile_extras.h"
#include "app/state/actions/admin_actions.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/object_queries.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

using namespace td_api;

namespace {

// Used twice: as the height the delegate gives each row and as the divisor that turns scroll
// distance into rows in fetchMoreIfNear(). The two must stay equal.
constexpr int kRowHeight = 64;
constexpr double kAvatarSize = 42;
constexpr double kMembersInset = 16;
// 16 + 42 + 14 = 72: the text and the divider both start here, 14 past the avatar.
constexpr double kMembersTextLeft = kMembersInset + kAvatarSize + 14;
// How close to the list's end (in rows) the next page is asked for.
constexpr int kPrefetchRows = 20;

// Returns 0 for a member that is a chat and not a user. memberActionKeys() offers nothing for 0.
std::int64_t userIdOf(const ChatMember& member) {
  const auto* user = td_api::as<MessageSenderUser>(member.memberId.get());
  return user != nullptr ? user->userId : 0;
}

// The pointer belongs to `status` and is valid only as long as that is. It is null for the owner,
// so callers have to test for the creator separately.
const ChatAdministratorRights* rightsOf(const ChatMemberStatus* status) {
  const auto* admin = td_api::as<ChatMemberStatusAdministrator>(status);
  return admin != nullptr ? admin->rights.get() : nullptr;
}

QString lowered(const std::string& text) { return QString::fromStdString(text).toLower(); }

}  // namespace

// Any filter not named here, "recent" among them, gets the plain members title.
QString membersTitle(const Strings& strings, const QString& filter) {
  if (filter == u"admins") return strings.t(u"administrators");
  if (filter == u"restricted") return strings.t(u"restricted_users");
  if (filter == u"banned") return strings.t(u"banned_users");
  return strings.t(u"members_title");
}

// An empty result means an ordinary member; the delegate then draws no label and leaves the width
// to the name.
QString memberStatusLabel(const Strings& strings, const ChatMemberStatus* status) {
  if (td_api::is<ChatMemberStatusRestricted>(status)) return strings.t(u"restricted");
  if (td_api::is<ChatMemberStatusCreator>(status)) return strings.t(u"owner");
  if (td_api::is<ChatMemberStatusBanned>(status)) return strings.t(u"banned");
  if (td_api::is<ChatMemberStatusAdministrator>(status)) return strings.t(u"admin");
  return {};
}

// The key also covers members that are chats, where userIdOf() would give 0 for each and make them
// look like duplicates.
std::int64_t memberKey(const ChatMember& member) { return senderIdOf(member.memberId.get()); }

// The order of the keys is the order of the rows in the sheet. The owner looking at an editable
// administrator gets message, promote, dismiss and transfer. In a group, an administrator whose
// only right is canRestrictMembers gets message and unban for a banned user, and message,
// restrict, unban and ban for a restricted one.
QStringList memberActionKeys(const TelegramAccount& account, const Chat& chat, const ChatMember& member) {
  const std::int64_t userId = userIdOf(member);
  const ChatMemberStatus* status = member.status.get();
  // No actions on a chat that is a member, on the account itself or on the owner.
  if (userId == 0 || userId == account.myId().value() || td_api::is<ChatMemberStatusCreator>(status)) {
    return {};
  }
  // Has to stay in a local: `rights` below points into this status.
  const auto mine = account.myStatus(chat);
  const bool owner = td_api::is<ChatMemberStatusCreator>(mine.get());
  const ChatAdministratorRights* rights = rightsOf(mine.get());
  const bool canPromote = owner || (rights != nullptr && rights->canPromoteMembers);
  const bool canRestrict = owner || (rights != nullptr && rights->canRestrictMembers);
  const bool channel = isChannel(chat);
  const bool canTag = !channel && (owner || (rights != nullptr && rights->canManageTags));
  const auto* admin = td_api::as<ChatMemberStatusAdministrator>(status);
  const bool banned = td_api::is<ChatMemberStatusBanned>(status);
  const bool restricted = td_api::is<ChatMemberStatusRestricted>(status);

  QStringList keys = {QStringLiteral("message")};
  // One key serves two cases: it promotes a member who is no administrator yet and edits one who
  // is. actionTitle() words them differently.
  if (canPromote && (admin == nullptr || admin->canBeEdited)) keys.append(QStringLiteral("promote"));
  if (canPromote && admin != nullptr && admin->canBeEdited) keys.append(QStringLiteral("dismiss"));
  if (canTag && admin == nullptr) keys.append(QStringLiteral("tag"));
  if (owner && admin != nullptr) keys.append(QStringLiteral("transfer"));
  // Left out for a banned user, who gets "unban" instead, and in channels, where only a ban is
  // offered.
  if (canRestrict && admin == nullptr && !channel && !banned) keys.append(QStringLiteral("restrict"));
  // Lifts either state; act() decides from the member's status what the user becomes.
  if (canRestrict && (banned || restricted)) keys.append(QStringLiteral("unban"));
  if (canRestrict && admin == nullptr && !banned) keys.append(QStringLiteral("ban"));
  return keys;
}

void MemberListModel::reset(std::vector<MemberPtr> members) {
  beginResetModel();
  members_.clear();
  keys_.clear();
  for (MemberPtr& member : members) {
    // The null test comes first because memberKey() needs a member. insert().second is false for a
    // key already seen, so the first entry of a duplicate is kept.
    if (member && keys_.insert(memberKey(*member)).second) members_.push_back(std::move(member));
  }
  endResetModel();
}

// Returns the number of rows added, which may be less than the page held.
int MemberListModel::append(const std::vector<MemberPtr>& members) {
  // Gathered before the model changes, since beginInsertRows() must be told the exact range in
  // advance. With 50 rows held, a page of 10 that has 3 known members leaves 7, and the range is
  // 50 to 56.
  std::vector<MemberPtr> fresh;
  fresh.reserve(members.size());
  for (const MemberPtr& member : members) {
    if (member && keys_.insert(memberKey(*member)).second) fresh.push_back(member);
  }
  // Without new rows the range would end before it starts, which Qt does not accept, so no signal
  // is sent.
  if (fresh.empty()) return 0;
  const int first = count();
  beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
  members_.insert(members_.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
  endInsertRows();
  return static_cast<int>(fresh.size());
}

// A flat list: only the invisible root has children.
int MemberListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant MemberListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  // The key is the only role answered. Names and labels are painted by the delegate, which reads
  // the member from the model directly.
  if (role == Qt::UserRole) return QVariant::fromValue<qint64>(memberKey(*at(index.row())));
  return {};
}

namespace {

// A member: the avatar with its online dot, the name, the tag or the last seen time, and the
// status label at the end in the primary colour.
class MemberDelegate final : public AvatarRowDelegate {
 public:
  // The model is held by reference, so it has to outlive the delegate's painting.
  MemberDelegate(QListView* view, MemberListModel& model, std::shared_ptr<TelegramAccount> account)
      : AvatarRowDelegate(view, kRowHeight), model_(model), account_(std::move(account)) {}

 protected:
  // The same key for each row, in line with the fixed row height and the view's uniform item
  // sizes.
  std::uint64_t sizeKey(const QModelIndex&) const override { return 0; }

  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    // A row the model no longer has is skipped, as at() below expects a valid one.
    if (!account_ || index.row() >= model_.count()) return;
    const ChatMember& member = *model_.at(index.row());
    TelegramAccount& account = *account_;
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintRowBackground(&p, option, theme);
    const QRectF r = option.rect;
    const Strings strings = stringsOf(option.widget);
    const double dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    // Centred in the row: (64 - 42) / 2 leaves 11 above and below.
    const QRectF avatar(r.left() + kMembersInset, r.center().y() - kAvatarSize / 2, kAvatarSize, kAvatarSize);
    paintRowAvatar(p, avatar, senderAvatarData(account, member.memberId.get(), kAvatarSize, option.widget), account,
                   pictures(), theme, dpr);

    // The label is measured and drawn first because the text gets what is left. In a row 400 wide
    // starting at 0, this is 384; a label 50 wide moves it to 322, and 322 - 72 leaves 250 for the
    // name.
    double right = r.right() - kMembersInset;
    const QString label = memberStatusLabel(strings, member.status.get());
    if (!label.isEmpty()) {
      const QFont font = theme.font(12.5);
      const double width = QFontMetricsF(font).horizontalAdvance(label);
      p.setFont(font);
      p.setPen(theme.scheme.primary);
      p.drawText(QRectF(right - width, r.top(), width, r.height()), Qt::AlignRight | Qt::AlignVCenter, label);
      right -= width + 12;
    }
    // A narrow row with a long label would give a negative width, hence the floor of 0.
    const double textWidth = std::max(0.0, right - (r.left() + kMembersTextLeft));
    const QFont nameFont = theme.font(16);
    p.setFont(nameFont);
    p.setPen(theme.scheme.onSurface);
    const QString name = QString::fromStdString(account.senderName(member.memberId.get()));
    p.drawText(QRectF(r.left() + kMembersTextLeft, r.top() + 10, textWidth, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(oneLine(name), Qt::ElideRight, textWidth));
    QString second = QString::fromStdString(member.tag);
    // The tag wins over the last seen time. If there is no tag and no cached user, the second line
    // stays empty.
    if (second.isEmpty()) {
      if (const auto user = account.users.value(userIdOf(member))) {
        second = formatUserStatus(*user, strings, account.clock());
      }
    }
    paintRowPreview(p, QRectF(r.left() + kMembersTextLeft, r.top() + 34, textWidth, 20), second, theme);
    paintRowDivider(p, r, kMembersTextLeft, theme);
    p.restore();
  }

 private:
  MemberListModel& model_;
  std::shared_ptr<TelegramAccount> account_;
};

// `admin` matters for "promote" only. A key without a branch here is titled as a ban, so a key
// added to memberActionKeys() needs its own line here and in actionGlyph().
QString actionTitle(const Strings& strings, const QString& key, bool admin) {
  if (key == u"message") return strings.t(u"send_message");
  if (key == u"promote") return strings.t(admin ? u"edit_admin" : u"promote");
  if (key == u"dismiss") return strings.t(u"dismiss_admin");
  if (key == u"tag") return strings.t(u"member_tag");
  if (key == u"transfer") return strings.t(u"transfer_ownership");
  if (key == u"restrict") return strings.t(u"restrict");
  if (key == u"unban") return strings.t(u"unban");
  return strings.t(u"ban");
}

MessageGlyph actionGlyph(const QString& key) {
  if (key == u"message") return MessageGlyph::ChatOutline;
  if (key == u"promote") return MessageGlyph::StarFilled;
  if (key == u"dismiss") return MessageGlyph::Star;
  if (key == u"tag") return MessageGlyph::EditNote;
  if (key == u"transfer") return MessageGlyph::Forward;
  if (key == u"restrict") return MessageGlyph::Gavel;
  if (key == u"unban") return MessageGlyph::CheckCircle;
  return MessageGlyph::Block;
}

// The save step of the rights editor. It works with the editor's page and not with the members
// screen, and it holds the account by value so that it lasts through the await.
QCoro::Task<bool> promoteMember(QWidget* page, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                std::int64_t userId, TdObjectPtr object) {
  auto rights = td_api::as<ChatAdministratorRights>(object);
  // The editor hands over a general object; one of another type is refused before anything is
  // sent.
  if (!rights) co_return false;
  auto status = std::make_shared<const ChatMemberStatusAdministrator>(true, rights);
  auto setting = guard(page, [&] { return AdminActions::setMemberStatus(*account, chatId, userId, status); });
  // guard() leaves the result empty on failure, so true means the new status was accepted.
  co_return (co_await setting).has_value();
}

// The twin of promoteMember() for restrictions. `until` is passed through unchanged, as act() has
// already chosen it.
QCoro::Task<bool> restrictMember(QWidget* page, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                 std::int64_t userId, std::int64_t until, TdObjectPtr object) {
  auto permissions = td_api::as<ChatPermissions>(object);
  if (!permissions) co_return false;
  auto status = std::make_shared<const ChatMemberStatusRestricted>(true, until, permissions);
  auto setting = guard(page, [&] { return AdminActions::setMemberStatus(*account, chatId, userId, status); });
  co_return (co_await setting).has_value();
}

}  // namespace

MembersScreen::MembersScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId, QString filter)
    : container_(container), clock_(*container.read(clockProvider)), chatId_(chatId), filter_(std::move(filter)) {
  setObjectName(QStringLiteral("members_%1").arg(filter_));
  const Strings strings = stringsOf(context);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new AppBar(membersTitle(strings, filter_), this));

  // The administrators list has no search field, so search_ is touched only inside this block and
  // query_ is never edited for it.
  if (filter_ != u"admins") {
    auto* box = new QWidget(this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 8, 12, 8);
    search_ = new QLineEdit(box);
    search_->setObjectName(QStringLiteral("member_search"));
    search_->setPlaceholderText(strings.t(u"search"));
    search_->setClearButtonEnabled(true);
    setLook(search_, Look::CardField);
    boxLayout->addWidget(search_);
    column->addWidget(box);
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { onQueryEdited(text); });
    followTheme(search_, [this](const Theme& theme) {
      // Removes the icon left by the previous theme, as each run adds a new one below. actions()
      // returns a list of its own, so taking actions away inside the loop does not disturb it, and
      // the name test spares the clear button's action.
      for (QAction* action : search_->actions()) {
        if (action->objectName() == u"search_icon") {
          search_->removeAction(action);
          delete action;
        }
      }
      QAction* mark = search_->addAction(icon(Icon::Search, theme.hint, 20), QLineEdit::LeadingPosition);
      mark->setObjectName(QStringLiteral("search_icon"));
      search_->setMinimumHeight(theme.controlHeight);
    });
  }

  const TopicPageBody body = makeTopicPageBody(this, QStringLiteral("member_rows"));
  stack_ = body.stack;
  progress_ = body.progress;
  empty_ = body.empty;
  empty_->setObjectName(QStringLiteral("members_empty"));
  empty_->setText(strings.t(u"nothing_found"));
  list_ = body.list;
  model_ = new MemberListModel(this);
  // Each row has the same height, so the view can measure one and place the others by it.
  list_->setUniformItemSizes(true);
  body.showRows(model_, new MemberDelegate(list_, *model_, account()));
  column->addWidget(body.box, 1);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    // Qt does not support exceptions that leave a slot, so the handler's body runs inside
    // catchAll().
    catchAll("member actions", [this, index] {
      if (index.row() < model_->count()) spawn(memberActions(model_->at(index.row())), "member actions");
    });
  });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fetchMoreIfNear(); });
  // Needed beside valueChanged: a first page that does not fill the view cannot be scrolled, and a
  // taller window shows more rows without a scroll.
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fetchMoreIfNear(); });

  const auto held = chat();
  if (const std::shared_ptr<TelegramAccount> a = account(); a && held) {
    // Settled once here. With an id, load() reads pages from an offset; without one, it takes the
    // members in a single read and paging stays off.
    if (const auto supergroup = a->supergroupOf(*held)) supergroupId_ = supergroup->id;
  }
  // loaded_ is still false, so this puts up the spinner before the first read starts.
  showState();
  spawn(load(), "members");
}

MembersScreen::~MembersScreen() = default;

// Asked anew on each use instead of being kept in a member, because the account can be replaced
// while the screen is open. One that is being disposed counts as none.
std::shared_ptr<TelegramAccount> MembersScreen::account() const {
  std::shared_ptr<TelegramAccount> account = container_.read(accountProvider);
  return account && !account->disposing() ? account : nullptr;
}

std::shared_ptr<const Chat> MembersScreen::chat() const {
  const std::shared_ptr<TelegramAccount> held = account();
  return held ? held->chats.value(chatId_) : nullptr;
}

void MembersScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).scheme.surface);
}

void MembersScreen::onQueryEdited(const QString& text) {
  debounce_ = clock_.singleShot(kDebounce, this, [this, query = text.trimmed()] {
    debounce_.reset();
    // Changed only once the delay is over, not on each key. Until then, pages fetched by scrolling
    // still ask with the query that the rows shown belong to.
    query_ = query;
    spawn(load(), "member search");
  });
}

void MembersScreen::showState() {
  // Rows win over loaded_, so a new search keeps the old list on screen and does not flash the
  // spinner. The empty note needs a finished read, failed or not.
  if (model_->count() > 0) {
    stack_->setCurrentWidget(list_);
  } else {
    stack_->setCurrentWidget(loaded_ ? static_cast<QWidget*>(empty_) : progress_);
  }
}

QCoro::Task<void> MembersScreen::load() {
  const std::shared_ptr<TelegramAccount> held = account();
  const auto shownChat = chat();
  if (!held || !shownChat) co_return;
  QPointer<QWidget> self(this);
  // Makes answers still on their way out of date, both of an earlier load() and of a loadMore().
  const std::uint64_t generation = ++generation_;
  // Copies, so that the request and the name filter below use the same values even if the user
  // types on during the await.
  const std::string filter = filter_.toStdString();
  const QString query = query_;
  std::vector<MemberPtr> members;
  std::int64_t total = 0;
  std::int64_t received = 0;
  try {
    if (supergroupId_) {
      // The query goes along with the request, so the page returned and its total already fit the
      // search.
      auto reading = AdminActions::supergroupMembers(*held, *supergroupId_, filter, query.toStdString(), 0, kPageSize);
      const auto page = co_await reading;
      if (page) {
        members = page->members;
        total = page->totalCount;
      }
      // Counts the entries as sent, before the model drops nulls and duplicates, because the next
      // offset is a position in the sender's list and not in ours.
      received = static_cast<std::int64_t>(members.size());
    } else {
      auto reading = AdminActions::members(*held, shownChat, filter, query.toStdString());
      members = co_await reading;
      if (!query.isEmpty()) {
        const QString needle = query.toLower();
        // Keeps members whose name contains the query in any case of letters: "ann" keeps
        // "Joanna". Null entries go as well.
        std::erase_if(members, [&](const MemberPtr& member) {
          return !member || !lowered(held->senderName(member->memberId.get())).contains(needle);
        });
      }
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!isStillShown(self) || generation != generation_) co_return;
    // The rows already shown stay.
    if (const auto td = asTdFailure(failure)) {
      showToast(this, td->message);
    } else {
      showToast(this, errorText(this, failure));
    }
    // Set after a failure too, so that a first read that fails ends in the empty note and not in
    // an endless spinner.
    loaded_ = true;
    showState();
    co_return;
  }
  if (!isStillShown(self) || generation != generation_) co_return;
  // The paging state is set before the model is reset. The reset can change the scroll range,
  // which calls fetchMoreIfNear(), and that must not see the offsets of the old list.
  nextOffset_ = received;
  // 0 for a basic group, whose members have all come in one read.
  total_ = supergroupId_ ? total : 0;
  // A loadMore() that was overtaken returns without clearing this flag, so it is cleared here.
  paging_ = false;
  loaded_ = true;
  model_->reset(std::move(members));
  list_->scrollToTop();
  showState();
  // Asks at once for another page if the first one is short, without waiting for a scroll.
  fetchMoreIfNear();
}

void MembersScreen::fetchMoreIfNear() {
  // One page at a time, and only between a first page that held something and the known total.
  // loadMore() raises paging_ before it first suspends, so a burst of scroll signals starts a
  // single request.
  if (!supergroupId_ || !loaded_ || paging_ || nextOffset_ <= 0 || nextOffset_ >= total_) return;
  const QScrollBar* bar = list_->verticalScrollBar();
  // The pixels left to scroll, in rows: 1280 left is 20 rows and asks for the next page, 1344 left
  // is 21 and does not.
  const int rowsLeft = (bar->maximum() - bar->value()) / kRowHeight;
  if (rowsLeft > kPrefetchRows) return;
  spawn(loadMore(generation_), "more members");
}

// `generation` is the list this page is meant for. If it differs from generation_ after the await,
// the page belongs to an older search and is dropped, with paging_ left to the newer load().
QCoro::Task<void> MembersScreen::loadMore(std::uint64_t generation) {
  const std::shared_ptr<TelegramAccount> held = account();
  if (!held || !supergroupId_) co_return;
  QPointer<QWidget> self(this);
  paging_ = true;
  std::shared_ptr<const ChatMembers> page;
  try {
    auto reading = AdminActions::supergroupMembers(*held, *supergroupId_, filter_.toStdString(), query_.toStdString(),
                                                   nextOffset_, kPageSize);
    page = co_await reading;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!isStillShown(self) || generation != generation_) co_return;
    // Together with the total lowered below, this puts paging to rest: fetchMoreIfNear() finds the
    // offset at the total and returns until the next load() sets both.
    paging_ = false;
    // Asked again only when the user scrolls: a failing page is not asked for in a loop.
    total_ = nextOffset_;
    if (const auto td = asTdFailure(failure)) showToast(this, td->message);
    co_return;
  }
  if (!isStillShown(self) || generation != generation_) co_return;
  paging_ = false;
  if (!page || page->members.empty()) {
    // A short list: TDLib has no more than it gave.
    total_ = nextOffset_;
    co_return;
  }
  // Moves by the size of the page, not by the rows added. After a first page of 100, a second page
  // of 100 with 4 known members leaves 196 rows and an offset of 200; counting rows would ask for
  // the last ones again.
  nextOffset_ += static_cast<std::int64_t>(page->members.size());
  total_ = page->totalCount;
  model_->append(page->members);
  showState();
  // A page of known members adds no rows and so moves no scroll bar; without this call the paging
  // would stop there.
  fetchMoreIfNear();
}

// Takes the member by shared pointer and not by row, as the model may be reset while the sheet is
// open.
QCoro::Task<void> MembersScreen::memberActions(MemberPtr member) {
  const std::shared_ptr<TelegramAccount> held = account();
  const auto shownChat = chat();
  if (!held || !shownChat || !member) co_return;
  const QStringList keys = memberActionKeys(*held, *shownChat, *member);
  if (keys.isEmpty()) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  const bool admin = td_api::is<ChatMemberStatusAdministrator>(member->status.get());
  auto* sheet = new SheetColumn(QStringLiteral("member_actions"));
  for (const QString& key : keys) {
    // The third argument is what the sheet answers with, so the key chosen here is the one act()
    // compares.
    SheetRow* row = sheet->addRow(actionGlyph(key), actionTitle(strings, key, admin), key);
    row->setObjectName(key);
    if (key == u"ban") row->setInk(SheetRow::Ink::Error);
  }
  auto picking = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> answer = co_await picking;
  if (!answer || !isStillShown(self)) co_return;
  auto acting = act(std::move(member), *answer);
  co_await acting;
}

// Runs one action and reloads the list at its end. The branches that are cancelled return early,
// so that a closed dialog costs no read. The account and the chat are read again because time has
// passed since the sheet was opened.
QCoro::Task<void> MembersScreen::act(MemberPtr member, QString answer) {
  const std::shared_ptr<TelegramAccount> held = account();
  const auto shownChat = chat();
  if (!held || !shownChat || !member) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  const std::int64_t chatId = chatId_;
  const std::int64_t userId = userIdOf(*member);
  const QString name = QString::fromStdString(held->userName(UserId(userId)));
  // Points into `member`, a parameter that the coroutine keeps until it ends, so it stays valid
  // through the awaits below.
  const ChatMemberStatus* status = member->status.get();
  Navigator* navigator = Navigator::of(this);

  if (answer == u"message") {
    auto opening = guard(this, [&] { return ChatActions::openPrivateChat(*held, userId); });
    const auto opened = co_await opening;
    // Success leaves the page and returns without a reload. If the private chat could not be
    // opened, control goes on to the reload at the end.
    if (opened && *opened && isStillShown(self)) {
      if (navigator != nullptr) navigator->popToHome();
      openChat(self, ChatId((*opened)->id));
      co_return;
    }
  } else if (answer == u"promote") {
    const auto* admin = td_api::as<ChatMemberStatusAdministrator>(status);
    ToggleEditor* editor =
        makeRightsEditor(this, name, isChannel(*shownChat), admin != nullptr ? admin->rights : nullptr,
                         [held, chatId, userId](QWidget* page, TdObjectPtr object) {
                           return promoteMember(page, held, chatId, userId, std::move(object));
                         });
    if (navigator == nullptr) co_return;
    auto editing = navigator->push<TdObjectPtr>(editor);
    const std::optional<TdObjectPtr> saved = co_await editing;
    // No value means the editor was closed without saving, so the list is still right.
    if (!saved || !isStillShown(self)) co_return;
  } else if (answer == u"dismiss") {
    // Takes the administrator's rights by making the user a plain member; the user stays in the
    // chat.
    auto status = std::make_shared<const ChatMemberStatusMember>(0);
    auto setting = guard(this, [&] { return AdminActions::setMemberStatus(*held, chatId, userId, status); });
    co_await setting;
  } else if (answer == u"tag") {
    PromptOptions options;
    options.initial = QString::fromStdString(member->tag);
    auto asking = promptText(this, strings.t(u"member_tag_hint"), strings.t(u"member_tag"), options);
    const std::optional<QString> tag = co_await asking;
    if (!tag || !isStillShown(self)) co_return;
    // Spaces around the tag are dropped before it is sent.
    const std::string text = tag->trimmed().toStdString();
    auto setting = guard(this, [&] { return held->send(SetChatMemberTag(chatId, userId, text)); });
    co_await setting;
  } else if (answer == u"restrict") {
    const auto* restricted = td_api::as<ChatMemberStatusRestricted>(status);
    // Editing a restriction keeps its end: a timed restriction stays timed.
    const std::int64_t until = restricted != nullptr ? restricted->restrictedUntilDate : 0;
    ToggleEditor* editor =
        makePermissionsEditor(this, name, restricted != nullptr ? restricted->permissions : shownChat->permissions,
                              [held, chatId, userId, until](QWidget* page, TdObjectPtr object) {
                                return restrictMember(page, held, chatId, userId, until, std::move(object));
                              });
    if (navigator == nullptr) co_return;
    auto editing = navigator->push<TdObjectPtr>(editor);
    const std::optional<TdObjectPtr> saved = co_await editing;
    if (!saved || !isStillShown(self)) co_return;
  } else if (answer == u"unban") {
    std::shared_ptr<const ChatMemberStatus> next;
    // A banned user becomes one who has left: the ban is lifted but nobody is put back into the
    // chat. A restricted user is still in it and becomes a plain member.
    if (td_api::is<ChatMemberStatusBanned>(status)) {
      next = std::make_shared<const ChatMemberStatusLeft>();
    } else {
      next = std::make_shared<const ChatMemberStatusMember>(0);
    }
    auto setting = guard(this, [&] { return AdminActions::setMemberStatus(*held, chatId, userId, next); });
    co_await setting;
  } else if (answer == u"transfer") {
    auto transferring = transferOwnership(this, held, ChatId(chatId), UserId(userId));
    const bool transferred = co_await transferring;
    // The toast is for success only, while the reload below follows in both cases.
    if (transferred && isStillShown(self)) showToast(self, strings.t(u"transfer_done"));
  } else if (answer == u"ban") {
    ConfirmOptions options;
    options.message = strings.t(u"ban_confirm", {{QStringLiteral("name"), name}});
    options.destructive = true;
    auto asking = confirm(this, strings.t(u"ban"), options);
    // A ban is the one action here that asks for a confirmation in this method; nothing is sent
    // until it is given.
    if (!co_await asking || !isStillShown(self)) co_return;
    auto banning = guard(this, [&] { return AdminActions::banMember(*held, chatId, userId); });
    co_await banning;
  } else {
    co_return;
  }
  // Shared by the branches that got this far, including those whose request failed, so the rows
  // come from a new read and not from what was asked for.
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

}  // namespace norvel
