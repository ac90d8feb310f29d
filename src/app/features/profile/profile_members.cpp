/*
 * Shows the members of a chat, a strip of similar channels and a page of groups in common, and
 * carries out adding and removing members. Each view turns what it got into row structs, gives
 * them to its model, and a delegate paints from that model and the account stored on it.
 * MemberSection and SimilarChannels are refreshed through a ViewWatch, while CommonGroupsScreen
 * loads once from its constructor. The member actions are spawned coroutines: they copy the
 * account before their first wait and check afterwards that the widget is still shown.
 */
#include "app/features/profile/profile_members.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/home/open_chat.h"
#include "app/features/profile/profile_list_view.h"
#include "app/routes/contacts.h"
#include "app/state/actions/admin_actions.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_avatars.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <any>

namespace norvel {

namespace {

// Sent only with AddChatMember, so it has no effect on supergroups, whose members are added by
// AddChatMembers.
constexpr std::int32_t kForwardLimit = 100;
// The limit of the one request made for the page. No further part is asked for, so a user with
// more groups in common shows at most these.
constexpr std::int32_t kCommonGroupLimit = 100;
constexpr int kMemberAvatar = 42;
// The least height of a member row; measureRow goes above it when large fonts need more.
constexpr int kMemberRow = 60;
constexpr int kGroupAvatar = 44;
// The side margin shared by the captions, the member rows and the common group rows, so that their
// contents line up.
constexpr int kMembersSide = 16;

// Trimming drops the joining space when one name is missing: "Ann" with an empty last name gives
// "Ann", not "Ann ".
QString fullName(const td_api::User& user) {
  return QString(QString::fromStdString(user.firstName) + u' ' + QString::fromStdString(user.lastName)).trimmed();
}

// Turns a failed read of the account into null. CommonGroupsScreen then still opens, and its load
// shows the error message instead.
std::shared_ptr<TelegramAccount> accountOr(ProviderContainer& container) {
  try {
    return container.read(accountProvider);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The users not added, in the order asked: each invite of a basic group on its own, stopping
// at the first refusal (which passes on); a supergroup's in one request.
QCoro::Task<std::vector<std::int64_t>> inviteAll(std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                                 bool basicGroup, std::vector<std::int64_t> userIds) {
  std::vector<std::int64_t> refused;
  // Adds the refused users of one reply to the common result. A null reply or a null entry counts
  // as nobody refused.
  const auto collect = [&refused](const std::shared_ptr<const td_api::FailedToAddMembers>& failed) {
    if (!failed) return;
    for (const auto& one : failed->failedToAddMembers) {
      if (one) refused.push_back(one->userId);
    }
  };
  if (basicGroup) {
    // Awaited one after the other, so a refusal leaves the earlier users added and the later ones
    // not asked. With users 5, 6 and 7 and an error at 6, user 5 is in, 7 was not tried, and the
    // collected list is lost with the exception.
    for (const std::int64_t userId : userIds) {
      auto adding = account->send(td_api::AddChatMember(chatId, userId, kForwardLimit));
      collect(co_await adding);
    }
  } else {
    auto adding = account->send(td_api::AddChatMembers(chatId, userIds));
    collect(co_await adding);
  }
  co_return refused;
}

// Removes a member. In a basic group the ban is all that is needed. In a supergroup the status is
// set to "left" afterwards, which lifts the ban, so the user is out but may join again. The order
// matters: if the ban throws, the second request is not sent.
QCoro::Task<void> banThenLeave(std::shared_ptr<TelegramAccount> account, std::int64_t chatId, std::int64_t userId,
                               bool supergroup) {
  auto banning = AdminActions::banMember(*account, chatId, userId);
  co_await banning;
  if (!supergroup) co_return;
  auto leaving = AdminActions::setMemberStatus(*account, chatId, userId,
                                               std::make_shared<const td_api::ChatMemberStatusLeft>());
  co_await leaving;
}

}  // namespace

// Invites the users and names in a toast those who were not added. Does nothing without an
// account, a chat or users; when everybody was added it stays silent.
QCoro::Task<void> addChatMembers(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                 std::shared_ptr<const td_api::Chat> chat, std::vector<UserId> userIds) {
  if (!account || !chat || userIds.empty()) co_return;
  QPointer<QWidget> self(context);
  // A chat without a supergroup counts as a basic group, which decides between one request per
  // user and a single request for all.
  const bool basicGroup = account->supergroupOf(*chat) == nullptr;
  const std::int64_t chatId = chat->id;
  // The lambda captures by reference. That holds because the locals live in this coroutine's
  // frame, which stays until the invite has been awaited.
  auto inviting = guard(context, [&] { return inviteAll(account, chatId, basicGroup, valuesOf(userIds)); });
  const std::optional<std::vector<std::int64_t>> refused = co_await inviting;
  // No result means the invite itself failed, which is different from an empty list of refused
  // users. The widget is checked last, as it may have been destroyed during the wait.
  if (!refused || refused->empty() || !isStillShown(self)) co_return;
  QStringList names;
  for (const std::int64_t userId : *refused) {
    const auto user = account->users.value(userId);
    // A user missing from the account's cache is named by the id, so that nobody refused is left
    // out of the toast.
    names << (user ? fullName(*user) : QString::number(userId));
  }
  showToast(self,
            stringsOf(self).t(u"members_not_added", {{QStringLiteral("names"), names.join(QStringLiteral(", "))}}));
}

// Removes one user through banThenLeave, with the kind of chat settled before the first request.
// It hands no result back, so a caller can't tell success from failure by it.
QCoro::Task<void> removeChatMember(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::Chat> chat, UserId userId) {
  if (!account || !chat) co_return;
  const bool supergroup = account->supergroupOf(*chat) != nullptr;
  const std::int64_t chatId = chat->id;
  auto removing = guard(context, [&] { return banThenLeave(account, chatId, userId.value(), supergroup); });
  co_await removing;
}

// ---- members --------------------------------------------------------------------------------

struct ProfileMemberRow {
  // The comparison below looks at the shared pointer, not at the user's fields: a new User object
  // makes two rows differ even with the same id and rank.
  std::int64_t id = 0;  // the user
  std::shared_ptr<const td_api::User> user;
  int rank = 0;  // 2 the owner, 1 an administrator, 0 any other member
  bool operator==(const ProfileMemberRow&) const = default;
};

// Adds only the inherited constructors. MemberSection::rebuild sets its `account`, which
// MemberDelegate needs to paint anything.
class ProfileMemberListModel final : public ProfileRowsModel<ProfileMemberRow> {
 public:
  using ProfileRowsModel::ProfileRowsModel;
};

namespace {

class MemberDelegate final : public PaintedDelegate {
 public:
  // The avatars get a callback that repaints the whole viewport, not a single row.
  MemberDelegate(const ProfileMemberListModel* model, QAbstractItemView* view)
      : PaintedDelegate(view),
        model_(model),
        avatars_(new PaintedAvatars([view] { view->viewport()->update(); }, this)) {}

 protected:
  // Paints the avatar at the left, the name over the status beside it and the rank at the right
  // edge. In a row 400 pixels wide starting at x 0, the avatar spans 16 to 58 and the text starts
  // at 70 with 399 - 16 - 70 = 313 pixels. A `rankWidth` of 40 takes 48 of these and leaves 265.
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const ProfileMemberRow& row = model_->rowAt(index.row());
    if (!row.user || !model_->account) return;
    paintRowBackground(p, option, theme);
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QRectF avatar(r.left() + kMembersSide, r.top() + (r.height() - kMemberAvatar) / 2.0, kMemberAvatar,
                        kMemberAvatar);
    avatars_->paintUser(*p, avatar, row.id, model_->account, theme, option.widget, true, theme.page);
    const Strings strings = stringsOf(option.widget);
    const QString rank = row.rank == 2 ? strings.t(u"owner") : row.rank == 1 ? strings.t(u"admin") : QString();
    const QFont hintFont = theme.font(theme.typography.bodyMedium);
    const QFontMetrics hintMetrics(hintFont);
    const int rankWidth = rank.isEmpty() ? 0 : hintMetrics.horizontalAdvance(rank) + 4;
    const int left = static_cast<int>(avatar.right()) + 12;
    // The lower bound of 1 keeps the width positive in a row too narrow for the avatar, the
    // margins and the rank.
    const int width = std::max(1, r.right() - kMembersSide - left - (rankWidth > 0 ? rankWidth + 8 : 0));
    const QFont nameFont = theme.font(theme.typography.bodyLarge);
    const QFontMetrics nameMetrics(nameFont);
    // Centres both lines as one block with 2 pixels between them: a name 20 high and a status 16
    // high in a row of 60 start at (60 - 20 - 16 - 2) / 2 = 11.
    const int top = r.top() + (r.height() - nameMetrics.height() - hintMetrics.height() - 2) / 2;
    p->setFont(nameFont);
    p->setPen(theme.text);
    p->drawText(QRect(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(fullName(*row.user), Qt::ElideRight, width));
    p->setFont(hintFont);
    p->setPen(theme.hint);
    const QString status = formatUserStatus(*row.user, strings, model_->account->clock());
    p->drawText(QRect(left, top + nameMetrics.height() + 2, width, hintMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, hintMetrics.elidedText(status, Qt::ElideRight, width));
    if (rankWidth > 0) {
      p->drawText(QRect(r.right() - kMembersSide - rankWidth, r.top(), rankWidth, r.height()),
                  Qt::AlignRight | Qt::AlignVCenter, rank);
    }
  }
  // The height follows the theme's fonts, with 18 pixels for the gap and the space around the
  // text. Text heights of 20 and 16 give 54, so the minimum of 60 applies; 30 and 24 give 72. The
  // index is not used, which the list's uniform item sizes depend on.
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width, const Theme& theme) const override {
    const int text = QFontMetrics(theme.font(theme.typography.bodyLarge)).height() +
                     QFontMetrics(theme.font(theme.typography.bodyMedium)).height() + 18;
    return {width, std::max(kMemberRow, text)};
  }

 private:
  const ProfileMemberListModel* model_;
  PaintedAvatars* avatars_;
};

}  // namespace

// Builds the header with its caption and add button, then the list. The texts, the rows and the
// button's visibility are left to rebuild, because they depend on the account and the chat.
MemberSection::MemberSection(ProviderContainer& container, const QWidget* context, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("members"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(4);
  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(kMembersSide, 0, 8, 0);
  caption_ = new Label(header);
  caption_->setObjectName(QStringLiteral("caption"));
  caption_->setTextFormat(Qt::PlainText);
  setInk(caption_, Ink::Accent);
  headerRow->addWidget(caption_, 1);
  add_ = new QToolButton(header);
  add_->setObjectName(QStringLiteral("add_members"));
  add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  add_->setIconSize(QSize(20, 20));
  setLook(add_, Look::TextButton);
  connect(add_, &QToolButton::clicked, this, [this] { spawn(addMembers(), "add members"); });
  headerRow->addWidget(add_);
  column->addWidget(header);

  list_ = new ProfileListView(this);
  list_->setObjectName(QStringLiteral("member_list"));
  list_->setUniformItemSizes(true);
  model_ = new ProfileMemberListModel(listClockOf(context), list_);
  list_->setModel(model_);
  list_->setItemDelegate(new MemberDelegate(model_, list_));
  list_->onTap = [this](int row, QPoint) { tap(row); };
  list_->onHold = [this](int row) { hold(row); };
  column->addWidget(list_);
  // Packed at the top when the page gives the section more height than its rows.
  column->addStretch(1);
  (void)context;

  // Made last, because its callback ends in rebuild, which uses the caption, the button, the list
  // and the model created above.
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    account_ = w.watch(accountProvider);
    // Takes the provider's current chat when there is one and otherwise keeps the chat given to
    // setMembers, so a missing entry doesn't empty the section.
    if (chat_) chat_ = w.watch(chatProvider(chat_->id)) ? w.watch(chatProvider(chat_->id)) : chat_;
    // Watches the user behind each member, so that a changed name or status rebuilds the rows.
    // Members that are not users are passed over, as in rebuild.
    for (const auto& member : members_) {
      if (const auto* user = member ? td_api::as<td_api::MessageSenderUser>(member->memberId.get()) : nullptr) {
        w.watch(userProvider(user->userId));
      }
    }
    rebuild();
  });
}

MemberSection::~MemberSection() = default;

// Replaces the chat, its members and the callback run after a member was added or removed. All
// three are stored before the update, since the watch reads the chat and the members.
void MemberSection::setMembers(std::shared_ptr<const td_api::Chat> chat,
                               std::vector<std::shared_ptr<const td_api::ChatMember>> members,
                               std::function<void()> onChanged) {
  chat_ = std::move(chat);
  members_ = std::move(members);
  onChanged_ = std::move(onChanged);
  watch_->updateNow();
}

// Derives the header and the rows from the account, the chat and the members. Until both an
// account and a chat are there it leaves everything as it is.
void MemberSection::rebuild() {
  if (!account_ || !chat_) return;
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  caption_->setFont(theme.font(theme.typography.titleSmall));
  // The number is the account's count for the chat, not the number of rows, so it can be higher
  // than what the list shows.
  caption_->setText(strings.count(u"members", account_->memberCount(*chat_)));
  // Administrators may invite in any case, others only when the chat's general permissions say so.
  // Missing permissions count as not allowed.
  const bool mayInvite = account_->isAdmin(*chat_) || (chat_->permissions && chat_->permissions->canInviteUsers);
  add_->setVisible(mayInvite);
  add_->setText(strings.t(u"add_members"));
  add_->setIcon(icon(Icon::Person, theme.accent, 20));
  std::vector<ProfileMemberRow> rows;
  for (const auto& member : members_) {
    const auto* sender = member ? td_api::as<td_api::MessageSenderUser>(member->memberId.get()) : nullptr;
    if (!sender) continue;
    const auto user = account_->users.value(sender->userId);
    // A user not in the cache has no name to show and gets no row.
    if (!user) continue;
    const td_api::ChatMemberStatus* status = member->status.get();
    const int rank = td_api::as<td_api::ChatMemberStatusCreator>(status)         ? 2
                     : td_api::as<td_api::ChatMemberStatusAdministrator>(status) ? 1
                                                                                 : 0;
    ProfileMemberRow row{sender->userId, user, rank};
    // Keeps the first row of each user: the ids 7, 9, 7 give the rows 7 and 9. Only the id is
    // compared, so a later entry with another rank is dropped too.
    if (std::any_of(rows.begin(), rows.end(), [&](const ProfileMemberRow& r) { return r.id == row.id; })) continue;
    rows.push_back(std::move(row));
  }
  // Set before the rows are shown, because the delegate paints no row while the model has no
  // account.
  model_->account = account_;
  model_->show(std::move(rows));
  // Has to follow show, so that the height is fitted to the new rows.
  list_->fitHeight();
}

QString MemberSection::caption() const { return caption_->text(); }

// The users in the order of the rows, that is after rebuild has dropped duplicates, users not in
// the cache and members that are not users.
std::vector<UserId> MemberSection::shownUsers() const {
  std::vector<UserId> out;
  for (const ProfileMemberRow& row : model_->rows()) out.push_back(UserId(row.id));
  return out;
}

// Opens the private chat with the tapped member. A tap on the user's own row does nothing.
void MemberSection::tap(int row) {
  if (row < 0 || row >= model_->rowCount() || !account_) return;
  const UserId userId(model_->rowAt(row).id);
  if (userId == account_->myId()) return;
  spawn(openMember(userId), "open member");
}

// Offers to remove the held member, but only to an administrator of the chat, and not for the
// administrator's own row or the owner's. The id is handed on by value, as `member` refers into
// the model, whose rows may be replaced while the dialog is open.
void MemberSection::hold(int row) {
  if (row < 0 || row >= model_->rowCount() || !account_ || !chat_) return;
  const ProfileMemberRow& member = model_->rowAt(row);
  if (!account_->isAdmin(*chat_) || UserId(member.id) == account_->myId() || member.rank == 2) return;
  spawn(removeMember(UserId(member.id)), "remove member");
}

QCoro::Task<void> MemberSection::openMember(UserId userId) {
  QPointer<QWidget> self(this);
  // A copy, because the watch may put another account into `account_` during the wait.
  const std::shared_ptr<TelegramAccount> account = account_;
  auto opening = guard(this, [&] { return ChatActions::openPrivateChat(*account, userId.value()); });
  const auto chat = co_await opening;
  // Two checks on the result: the outer one for a failed request, the inner one for a reply
  // without a chat.
  if (!chat || !*chat || !isStillShown(self)) co_return;
  openChat(this, ChatId((*chat)->id));
}

// Asks for confirmation, removes the member and then tells the page. The account and the chat are
// copied before the dialog opens, so the answer applies to the chat it was asked about even if the
// section has been given another one since.
QCoro::Task<void> MemberSection::removeMember(UserId userId) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::shared_ptr<const td_api::Chat> chat = chat_;
  const auto user = account->users.value(userId.value());
  const QString name = user ? QString::fromStdString(user->firstName) : QString();
  auto asking =
      confirm(this, stringsOf(this).t(u"remove_member"), {.message = name, .confirmLabel = {}, .destructive = true});
  if (!co_await asking || !isStillShown(self)) co_return;
  auto removing = removeChatMember(this, account, chat, userId);
  co_await removing;
  // The widget is checked first, because `onChanged_` belongs to this object and can't be read
  // once it is gone.
  if (isStillShown(self) && onChanged_) onChanged_();
}

// Lets the user pick contacts and invites them to the chat that was shown when the button was
// pressed. Leaving the picker without a result, or with nobody picked, sends nothing.
QCoro::Task<void> MemberSection::addMembers() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::shared_ptr<const td_api::Chat> chat = chat_;
  auto picking = open(this, routes::contacts::PickMany{});
  const std::optional<std::vector<std::int64_t>> picked = co_await picking;
  if (!picked || !isStillShown(self)) co_return;
  const auto* ids = picked ? &*picked : nullptr;
  if (ids == nullptr || ids->empty()) co_return;
  auto adding = addChatMembers(this, account, chat, idsOf<UserId>(*ids));
  co_await adding;
  // Also runs when some users were refused, since the others may have joined and the member list
  // is then out of date.
  if (isStillShown(self) && onChanged_) onChanged_();
}

// ---- similar channels -------------------------------------------------------------------------

const Family<ChatId, AsyncProvider<std::vector<std::shared_ptr<const td_api::Chat>>>> similarChatsProvider(
    "similarChatsProvider",
    [](const ChatId& chatId) {
      // Captures the id by copy, as the reference given to the outer function need not outlive
      // that call. Watching the account makes the list load again when the account changes.
      return [chatId](Ref ref) -> QCoro::Task<std::vector<std::shared_ptr<const td_api::Chat>>> {
        const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
        auto asking = AdminActions::similarChats(*account, chatId.value());
        co_return co_await asking;
      };
    },
    {.autoDispose = true});

const Family<ChatId, AsyncProvider<std::int64_t>> similarChatCountProvider(
    "similarChatCountProvider",
    [](const ChatId& chatId) {
      return [chatId](Ref ref) -> QCoro::Task<std::int64_t> {
        const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
        // With false TDLib may ask the server for the number instead of answering only from what
        // it has stored.
        auto asking = account->send(td_api::GetChatSimilarChatCount(chatId.value(), false));
        const auto count = co_await asking;
        // A reply without a count gives 0, which adds no number to the caption of SimilarChannels.
        co_return count ? count->count : 0;
      };
    },
    {.autoDispose = true});

struct RelatedChatRow {
  // Kept apart from the chat, so that a row whose chat is null can still be opened by its id.
  std::int64_t id = 0;
  std::shared_ptr<const td_api::Chat> chat;  // null: not in the account's cache
  bool operator==(const RelatedChatRow&) const = default;
};

// The similar channels and the groups in common.
class RelatedChatModel final : public ProfileRowsModel<RelatedChatRow> {
 public:
  using ProfileRowsModel::ProfileRowsModel;
};

namespace {

// Without the chat or the account the title is empty, and the row's text stays blank.
QString titleOf(const RelatedChatRow& row, const std::shared_ptr<TelegramAccount>& account, const Strings& strings) {
  if (!row.chat || !account) return {};
  return chatTitle(*row.chat, TelegramAccountLookup(*account), strings);
}

// A title in at most two lines of `width`: the words that fit on the first (a word too long
// for a line cut there), the rest on the second, cut with an ellipsis.
QStringList twoLines(const QString& title, const QFontMetrics& metrics, int width) {
  // Takes words while the joined line still fits. With 10 pixels per character and a width of 60,
  // "Daily News Hub" puts "Daily" (50) on the first line, as "Daily News" needs 100; "News Hub"
  // (80) goes to the second and is cut. Repeated spaces shrink to one, because empty parts are
  // skipped.
  const QStringList words = title.split(u' ', Qt::SkipEmptyParts);
  QString first;
  int used = 0;
  for (; used < words.size(); ++used) {
    const QString candidate = first.isEmpty() ? words[used] : first + u' ' + words[used];
    if (metrics.horizontalAdvance(candidate) > width) break;
    first = candidate;
  }
  // Reached when the first word alone is too wide: the whole title then becomes one cut line. An
  // empty title ends here as well, as a single empty line.
  if (first.isEmpty()) return {metrics.elidedText(title, Qt::ElideRight, width)};
  if (used >= words.size()) return {first};
  return {first, metrics.elidedText(words.mid(used).join(u' '), Qt::ElideRight, width)};
}

// An item of the similar strip: the avatar over the title, centred, at most two lines.
class SimilarDelegate final : public PaintedDelegate {
 public:
  SimilarDelegate(const RelatedChatModel* model, QAbstractItemView* view)
      : PaintedDelegate(view),
        model_(model),
        avatars_(new PaintedAvatars([view] { view->viewport()->update(); }, this)) {}

 protected:
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const RelatedChatRow& row = model_->rowAt(index.row());
    if (!row.chat || !model_->account) return;
    p->setRenderHint(QPainter::Antialiasing);
    // The item's width includes the gap to its neighbours; half of it is taken off at each side,
    // so two neighbours stand a full gap apart.
    const QRect r = option.rect.adjusted(SimilarChannels::kItemGap / 2, 4, -SimilarChannels::kItemGap / 2, 0);
    const QRectF avatar(r.center().x() - SimilarChannels::kAvatar / 2.0, r.top(), SimilarChannels::kAvatar,
                        SimilarChannels::kAvatar);
    avatars_->paintChat(*p, avatar, *row.chat, model_->account, theme, option.widget, false, theme.page);
    const QFont font = theme.font(12.5 * 96.0 / 72.0);
    p->setFont(font);
    p->setPen(theme.text);
    const QFontMetrics metrics(font);
    const QStringList lines = twoLines(titleOf(row, model_->account, stringsOf(option.widget)), metrics, r.width());
    int y = static_cast<int>(avatar.bottom()) + 4;
    for (const QString& line : lines) {
      p->drawText(QRect(r.left(), y, r.width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, line);
      y += metrics.lineSpacing();
    }
  }
  // The same size for each item, whatever the title or font. The constructor of SimilarChannels
  // fixes the strip's height from the same constant.
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int, const Theme&) const override {
    return {SimilarChannels::kItemWidth + SimilarChannels::kItemGap, SimilarChannels::kStripHeight};
  }

 private:
  const RelatedChatModel* model_;
  PaintedAvatars* avatars_;
};

// A row of the common groups: the avatar and the title.
class CommonGroupDelegate final : public PaintedDelegate {
 public:
  CommonGroupDelegate(const RelatedChatModel* model, QAbstractItemView* view)
      : PaintedDelegate(view),
        model_(model),
        avatars_(new PaintedAvatars([view] { view->viewport()->update(); }, this)) {}

 protected:
  // Unlike the strip's delegate it still paints the background of a row whose chat is null; only
  // the avatar and the title are missing there.
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const RelatedChatRow& row = model_->rowAt(index.row());
    paintRowBackground(p, option, theme);
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QRectF avatar(r.left() + kMembersSide, r.top() + (r.height() - kGroupAvatar) / 2.0, kGroupAvatar,
                        kGroupAvatar);
    if (row.chat && model_->account) {
      avatars_->paintChat(*p, avatar, *row.chat, model_->account, theme, option.widget, false, theme.page);
    }
    const int left = static_cast<int>(avatar.right()) + 12;
    const int width = std::max(1, r.right() - kMembersSide - left);
    const QFont font = theme.font(theme.typography.bodyLarge);
    p->setFont(font);
    p->setPen(theme.text);
    p->drawText(
        QRect(left, r.top(), width, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(titleOf(row, model_->account, stringsOf(option.widget)), Qt::ElideRight, width));
  }
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width, const Theme& theme) const override {
    // The avatar with 16 pixels around it gives 60, which holds until the title's font is higher
    // than 44 pixels.
    return {width, std::max(kGroupAvatar + 16, QFontMetrics(theme.font(theme.typography.bodyLarge)).height() + 16)};
  }

 private:
  const RelatedChatModel* model_;
  PaintedAvatars* avatars_;
};

}  // namespace

// Builds the caption and the sideways strip and starts hidden, so the section takes no space until
// the watch finds channels to show.
SimilarChannels::SimilarChannels(ProviderContainer& container, const QWidget* context, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("similar_channels"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(4);
  caption_ = new Label(this);
  caption_->setObjectName(QStringLiteral("caption"));
  caption_->setTextFormat(Qt::PlainText);
  caption_->setContentsMargins(kMembersSide, 0, kMembersSide, 0);
  setInk(caption_, Ink::Accent);
  column->addWidget(caption_);
  strip_ = new ProfileListView(this, true);
  strip_->setObjectName(QStringLiteral("strip"));
  // Room for the slim sideways bar under the items: a mouse has no other way along the strip.
  strip_->setFixedHeight(kStripHeight + 12);
  strip_->setUniformItemSizes(true);
  // Each item already begins with half a gap, so the margin is shortened by that much to line up
  // with the caption. With a gap of 8 this is 12 + 4 = 16.
  strip_->setContentsMargins(kMembersSide - kItemGap / 2, 0, kMembersSide - kItemGap / 2, 0);
  model_ = new RelatedChatModel(listClockOf(context), strip_);
  strip_->setModel(model_);
  strip_->setItemDelegate(new SimilarDelegate(model_, strip_));
  strip_->onTap = [this](int row, QPoint) { tap(row); };
  column->addWidget(strip_);
  setVisible(false);
  (void)context;
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    account_ = w.watch(accountProvider);
    // Without a chat set, neither provider is watched and no request is made. The model keeps its
    // former rows on this path.
    if (chatId_ == ChatId()) {
      setVisible(false);
      return;
    }
    const auto chats = w.watch(similarChatsProvider(chatId_));
    const auto count = w.watch(similarChatCountProvider(chatId_));
    // While the list loads, after a failure and when it is empty, the section stays hidden. The
    // count is watched on its own, so the strip doesn't wait for it.
    const bool shown = chats.hasValue() && !chats.value().empty();
    setVisible(shown);
    std::vector<RelatedChatRow> rows;
    if (shown) {
      for (const auto& chat : chats.value()) {
        if (chat) rows.push_back({chat->id, chat});
      }
    }
    const Strings strings = stringsOf(this);
    const Theme& theme = themeOf(this);
    caption_->setFont(theme.font(theme.typography.titleSmall));
    QString caption = strings.t(u"similar_channels");
    // The total is added only when it exceeds what the strip holds: 10 rows of 87 give the caption
    // with " · 87", while 10 of 10 leave it plain.
    if (count.hasValue() && count.value() > static_cast<std::int64_t>(rows.size())) {
      caption += QStringLiteral(" · ") + QString::number(count.value());
    }
    caption_->setText(caption);
    model_->account = account_;
    model_->show(std::move(rows));
  });
}

// Setting the same chat again changes nothing. A new id is stored before the update, because the
// watch callback reads it to choose the providers.
void SimilarChannels::setChat(ChatId chatId) {
  if (chatId == chatId_) return;
  chatId_ = chatId;
  watch_->updateNow();
}

QString SimilarChannels::caption() const { return caption_->text(); }

std::vector<ChatId> SimilarChannels::shownChats() const {
  std::vector<ChatId> out;
  // The model can still hold the rows of an earlier chat while the section is hidden, so hidden
  // means none.
  if (isHidden()) return out;
  for (const RelatedChatRow& row : model_->rows()) out.push_back(ChatId(row.id));
  return out;
}

// Opens the tapped channel and, beside that, tells the network which suggestion was taken.
void SimilarChannels::tap(int row) {
  if (row < 0 || row >= model_->rowCount() || !account_) return;
  const std::int64_t opened = model_->rowAt(row).id;
  // Only a hint for the network's suggestions: not awaited, and a refusal stays unseen.
  spawn(
      [](std::shared_ptr<TelegramAccount> account, std::int64_t chatId, std::int64_t openedId) -> QCoro::Task<void> {
        // The account and the ids come as parameters, not as captures: parameters are copied into
        // the coroutine's frame, while captures would be gone with the temporary lambda after the
        // first wait.
        try {
          auto telling = AdminActions::similarChatOpened(*account, chatId, openedId);
          co_await telling;
        } catch (const TdException& error) {
          debugLog(std::string("similar chat opened: ") + error.what());
        }
      }(account_, chatId_.value(), opened),
      "similar chat opened");
  openChat(this, ChatId(opened));
}

// ---- groups in common ---------------------------------------------------------------------------

CommonGroupsScreen::CommonGroupsScreen(ProviderContainer& container, const QWidget* context, UserId userId)
    : SettingsPage(u"groups_in_common", context), container_(container), userId_(userId) {
  setObjectName(QStringLiteral("norvel.commonGroups"));
  // Read once and not watched: the page keeps this account for as long as it is open.
  account_ = accountOr(container_);
  state_ = new ProfileLoadState;
  // Inserted before the body's last item, as the list is further down, which gives the order
  // state, list, last item.
  body()->insertWidget(body()->count() - 1, state_);
  list_ = new ProfileListView;
  list_->setObjectName(QStringLiteral("groups"));
  list_->setUniformItemSizes(true);
  model_ = new RelatedChatModel(listClockOf(context), list_);
  model_->account = account_;
  list_->setModel(model_);
  list_->setItemDelegate(new CommonGroupDelegate(model_, list_));
  list_->onTap = [this](int row, QPoint) {
    if (row >= 0 && row < model_->rowCount()) openChat(this, ChatId(model_->rowAt(row).id));
  };
  list_->setVisible(false);
  body()->insertWidget(body()->count() - 1, list_);
  // Comes last because the task starts running at once and uses the state, the model and the list.
  spawn(load(), "groups in common");
}

CommonGroupsScreen::~CommonGroupsScreen() = default;

// Derived from the widgets, with no state of its own. Empty and failed are told apart by the
// message's text alone, so the "nothing_here" text here and the one in load must stay the same.
QString CommonGroupsScreen::showing() const {
  if (!list_->isHidden()) return QStringLiteral("list");
  if (state_->loading()) return QStringLiteral("loading");
  return state_->message() == stringsOf(this).t(u"nothing_here") ? QStringLiteral("empty") : QStringLiteral("error");
}

std::vector<ChatId> CommonGroupsScreen::shownChats() const {
  std::vector<ChatId> out;
  for (const RelatedChatRow& row : model_->rows()) out.push_back(ChatId(row.id));
  return out;
}

// Loads the groups and settles what the page shows. A missing account is treated like a failed
// request, and both end in the error message.
QCoro::Task<void> CommonGroupsScreen::load() {
  QPointer<QWidget> self(this);
  std::shared_ptr<const td_api::Chats> chats;
  bool failed = !account_;
  if (account_) {
    try {
      auto asking = account_->send(td_api::GetGroupsInCommon(userId_.value(), 0, kCommonGroupLimit));
      chats = co_await asking;
    } catch (const std::exception& error) {
      debugLog(std::string("groups in common failed: ") + error.what());
      failed = true;
    }
  }
  // The page may have been closed during the wait; its members must not be touched then.
  if (!isStillShown(self)) co_return;
  std::vector<RelatedChatRow> rows;
  if (chats) {
    // A group that is not in the cache keeps its place with a null chat: its row has no title but
    // still opens when tapped.
    for (const std::int64_t id : chats->chatIds) rows.push_back({id, account_->chats.value(id)});
  }
  const Strings strings = stringsOf(this);
  // Set even when there are groups to show, since the state is hidden below in that case.
  state_->showMessage(failed ? strings.t(u"err_GENERIC") : strings.t(u"nothing_here"), failed);
  model_->show(std::move(rows));
  // Comes after show, because it goes by the new number of rows.
  list_->setVisible(!failed && model_->rowCount() > 0);
  // Keeps exactly one of the two visible. isHidden looks at the list's own flag, so this holds
  // even while the page itself is not on the screen.
  state_->setVisible(list_->isHidden());
}

}  // namespace norvel
