/*
 * Creates a community around a chat and runs the page that shows and manages one. The page draws
 * on two sources: the account's cached community gives the name, the user's status and the
 * permissions, while the full info fetched by load() gives the photo and the chat list. refresh()
 * merges both into the widgets, and runs at construction, after a successful load and on each
 * change of the account's communities revision. Edits go out through one helper that turns TDLib
 * failures into toasts. Code that resumes after a wait checks that its widget is still shown
 * before touching it.
 */
#include "app/features/admin/community_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/admin/admin_rows.h"
#include "app/features/home/open_chat.h"
#include "app/features/settings/profile_photo.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvel {

using namespace td_api;

namespace {

constexpr Icon kCommunityHub = Icon::Hub, kEdit = Icon::Compose, kPhoto = Icon::Camera, kCommunityDelete = Icon::Delete;
constexpr int kPicture = 96;

// The round picture place of the header: the community's photo over it, or the hub glyph on
// the primary container colour.
class CommunityPicture final : public QWidget {
 public:
  explicit CommunityPicture(QWidget* parent) : QWidget(parent) { setFixedSize(kPicture, kPicture); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    // A scheme may lack the container colours; the fill then falls back to primary, and the glyph
    // below falls back to onPrimary in the same way.
    const QColor fill = theme.scheme.primaryContainer.isValid() ? theme.scheme.primaryContainer : theme.scheme.primary;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(rect());
    // The glyph is centred: with a 96 pixel picture and a side of 44, it starts at (96 - 44) / 2 =
    // 26 on both axes.
    const double side = 44;
    paintGlyph(p, kCommunityHub, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
               theme.scheme.onPrimaryContainer.isValid() ? theme.scheme.onPrimaryContainer : theme.scheme.onPrimary);
  }
};

// What the user reads for a failed community request: a request this TDLib does not know is
// said as such, not as the library's parse message.
QString communityFailureText(const QWidget* view, std::exception_ptr failure) {
  // TDLib's parse error is recognised by its message text, so this match depends on the library's
  // wording. Other failures fall through to the general error text.
  if (const auto td = asTdFailure(failure); td && td->message.contains(u"Unknown class")) {
    return stringsOf(view).t(u"community_unsupported");
  }
  return errorText(view, failure);
}

// Sends a community request as guard would, its failure said with communityFailureText.
template <typename Request>
QCoro::Task<std::optional<std::shared_ptr<const typename Request::ReturnType>>> sendCommunityRequest(
    QWidget* view, std::shared_ptr<TelegramAccount> account, Request request) {
  // The view can be destroyed while the request is in flight; the QPointer then reads null instead
  // of dangling.
  QPointer<QWidget> self(view);
  std::exception_ptr failure;
  try {
    auto sending = account->send(request);
    co_return co_await sending;
  } catch (...) {
    // The exception is kept in a pointer so that it can still be examined, or thrown on unchanged,
    // after the handler has ended.
    failure = std::current_exception();
  }
  // Failures that do not come from TDLib are thrown on to the caller, so an empty result always
  // means that TDLib refused the request.
  if (!asTdFailure(failure)) std::rethrow_exception(failure);
  if (isStillShown(self)) showToast(self, communityFailureText(self, failure));
  co_return std::nullopt;
}

}  // namespace

// Asks for a name, creates the community with `chatId` in the request, then opens its page. A
// dismissed prompt, a blank name, a refused request or a vanished view ends it quietly at that
// step. The task finishes when the pushed page's own task does.
QCoro::Task<void> createCommunityFor(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                     QString suggested) {
  if (!account) co_return;
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  PromptOptions options;
  options.initial = suggested;
  auto asking = promptText(context, strings.t(u"community_name"), strings.t(u"community_create"), options);
  const std::optional<QString> name = co_await asking;
  // A name of spaces alone counts as blank; otherwise the trimmed form is sent, so "  Chess "
  // becomes "Chess".
  if (!name || name->trimmed().isEmpty() || !isStillShown(view)) co_return;
  const std::string trimmed = name->trimmed().toStdString();
  auto creating = sendCommunityRequest(view, account, CreateCommunity(trimmed, chatId, false));
  const auto created = co_await creating;
  // Two layers are tested: the optional is empty when TDLib refused, and the pointer inside it
  // could still be null before its id is read below.
  if (!created || !*created || !isStillShown(view)) co_return;
  AppScope* scope = AppScope::of(view);
  Navigator* navigator = Navigator::of(view);
  if (scope == nullptr || navigator == nullptr) co_return;
  auto showing = navigator->push(new CommunityScreen(scope->container(), view, (*created)->id));
  co_await showing;
}

CommunityScreen::CommunityScreen(ProviderContainer& container, const QWidget* context, std::int64_t communityId)
    : SettingsPage(u"community", context),
      container_(container),
      strings_(stringsOf(context)),
      account_(container.read(accountProvider)),
      communityId_(communityId) {
  setObjectName(QStringLiteral("community"));
  progress_ = new BusySpinner;
  progress_->setMinimumHeight(160);
  // The explicit indexes, 0 here up to 7 for the delete group, fix the order from top to bottom. A
  // part added in between means renumbering those after it.
  body()->insertWidget(0, progress_);

  const RetryBox retry =
      makeRetryBox(context, QStringLiteral("load_error"), Qt::AlignCenter, [this] { spawn(load(), "community"); });
  error_ = retry.box;
  errorText_ = retry.text;
  error_->setContentsMargins(8, 36, 8, 12);
  body()->insertWidget(1, error_);

  header_ = new QWidget;
  auto* headerColumn = new QVBoxLayout(header_);
  headerColumn->setContentsMargins(16, 16, 16, 8);
  headerColumn->setSpacing(6);
  picture_ = new CommunityPicture(header_);
  headerColumn->addWidget(picture_, 0, Qt::AlignHCenter);
  name_ = new Label(header_);
  name_->setObjectName(QStringLiteral("name"));
  name_->setAlignment(Qt::AlignCenter);
  name_->setWordWrap(true);
  name_->setTextFormat(Qt::PlainText);
  headerColumn->addWidget(name_);
  count_ = new Label(header_);
  count_->setObjectName(QStringLiteral("count"));
  count_->setAlignment(Qt::AlignCenter);
  setInk(count_, Ink::Hint);
  headerColumn->addWidget(count_);
  // The font comes from the theme, so it is set in a callback that can run again when the theme
  // changes.
  followTheme(name_, [this](const Theme& theme) { name_->setFont(theme.font(theme.typography.titleLarge)); });
  body()->insertWidget(2, header_);

  manageHeader_ = new SectionHeader(strings_.t(u"manage"));
  body()->insertWidget(3, manageHeader_);
  rename_ = new SettingsRow(strings_, u"community_name", nullptr, SettingsRow::Trailing::Chevron);
  rename_->setObjectName(QStringLiteral("community_name"));
  rename_->setLeading(kEdit, SettingsRow::Tone::Primary);
  rename_->setHandler([this] { spawn(rename(), "rename the community"); });
  setPhoto_ = new SettingsRow(strings_, u"set_photo", nullptr, SettingsRow::Trailing::Chevron);
  setPhoto_->setObjectName(QStringLiteral("set_photo"));
  setPhoto_->setLeading(kPhoto, SettingsRow::Tone::Primary);
  setPhoto_->setHandler([this] { spawn(setPhoto(false), "community photo"); });
  deletePhoto_ = new SettingsRow(strings_, u"delete_photo", nullptr, SettingsRow::Trailing::None);
  deletePhoto_->setObjectName(QStringLiteral("delete_photo"));
  deletePhoto_->setLeading(kCommunityDelete, SettingsRow::Tone::Primary);
  deletePhoto_->setHandler([this] { spawn(setPhoto(true), "community photo"); });
  adminsEdit_ = new SettingsRow(strings_, u"community_admins_edit_chats", nullptr, SettingsRow::Trailing::Switch);
  adminsEdit_->setObjectName(QStringLiteral("community_admins_edit_chats"));
  // The handler asks for the opposite of what the switch shows now, and does not move the switch
  // itself.
  adminsEdit_->setHandler([this] { spawn(setAdminsEditChats(!adminsEdit_->isOn()), "community permissions"); });
  manage_ = new SettingsGroup(QString(), {rename_, setPhoto_, deletePhoto_, adminsEdit_});
  body()->insertWidget(4, manage_);

  chatsHeader_ = new SectionHeader(strings_.t(u"community_chats"));
  body()->insertWidget(5, chatsHeader_);
  chats_ = new AdminRowList(account_);
  chats_->setObjectName(QStringLiteral("community_chat_rows"));
  // refresh() makes the list exactly as tall as its rows, so the page does the scrolling and the
  // list needs no bar of its own.
  chats_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chats_->setOnTap([this](const AdminRow& row, int) {
    // refresh() gives id 0 to rows that must not open, so a tap on them does nothing.
    if (row.id != 0) openChat(this, ChatId(row.id));
  });
  chatsCard_ = new SettingsGroup(QString(), {chats_});
  body()->insertWidget(6, chatsCard_);

  delete_ = new SettingsRow(strings_, u"community_delete", nullptr, SettingsRow::Trailing::None);
  delete_->setObjectName(QStringLiteral("community_delete"));
  delete_->setLeading(kCommunityDelete, SettingsRow::Tone::Error);
  delete_->setTitleTone(SettingsRow::Tone::Error);
  delete_->setHandler([this] { spawn(deleteCommunity(), "delete the community"); });
  danger_ = new SettingsGroup(QString(), {delete_});
  body()->insertWidget(7, danger_);

  if (account_) {
    // This is how a new name or permission reaches the page: the requests below do not write their
    // values into the widgets.
    subscription_ = account_->communitiesRevision.listen(this, [this](const std::int64_t&) { refresh(); });
  }
  // This first call has no full info yet, so it hides the content and leaves the spinner; load()
  // then fetches what is missing.
  refresh();
  spawn(load(), "community");
}

QWidget* CommunityScreen::manageGroup() const { return manage_; }

// Finds a row by its object name, such as "set_photo", so those names must stay unique among these
// five. Any other key gives null.
SettingsRow* CommunityScreen::row(const QString& key) const {
  for (SettingsRow* r : {rename_, setPhoto_, deletePhoto_, adminsEdit_, delete_}) {
    if (r->objectName() == key) return r;
  }
  return nullptr;
}

std::shared_ptr<const Community> CommunityScreen::community() const {
  return account_ ? account_->communities.value(communityId_) : nullptr;
}

// False as well when the community is not cached, so the management rows stay hidden until the
// status is known.
bool CommunityScreen::isCreator() const {
  const auto held = community();
  return held && td_api::is<CommunityMemberStatusCreator>(held->status.get());
}

// Fetches the full info and redraws. It can be repeated: the retry box calls it after a failure,
// and setPhoto() after a change.
QCoro::Task<void> CommunityScreen::load() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  error_->setVisible(false);
  // The spinner belongs to the first load; a later one leaves the content already shown in place.
  progress_->setVisible(!full_);
  std::shared_ptr<const CommunityFullInfo> answer;
  try {
    auto reading = account_->send(GetCommunityFullInfo(communityId_));
    answer = co_await reading;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // Once the page is gone, a failure of any kind is dropped here, before the test that would
    // throw it on.
    if (!isStillShown(self)) co_return;
    if (!asTdFailure(failure)) std::rethrow_exception(failure);
    if (!full_) {
      // Nothing to show yet: the reason in place of the spinner, with a way to ask again.
      errorText_->setText(communityFailureText(this, failure));
      error_->setVisible(true);
      progress_->setVisible(false);
    } else {
      // Older content is still on screen and stays there, so the failure is just a passing
      // message.
      showToast(this, communityFailureText(this, failure));
    }
    co_return;
  }
  if (!isStillShown(self) || !answer) co_return;
  // Must be set before refresh(), which reads it to decide whether the content can be shown.
  full_ = std::move(answer);
  refresh();
}

void CommunityScreen::refresh() {
  const auto held = community();
  const QString name = held ? QString::fromStdString(held->name) : QString();
  setTitle(name.isEmpty() ? strings_.t(u"community") : name);
  const bool shown = static_cast<bool>(full_);
  // A cache change may arrive while the error box is up; without the second test the spinner would
  // appear beside it.
  progress_->setVisible(!shown && !error_->isVisible());
  for (QWidget* part : {header_, chatsHeader_, static_cast<QWidget*>(chatsCard_)}) part->setVisible(shown);
  const bool creator = shown && isCreator();
  manageHeader_->setVisible(creator);
  manage_->setVisible(creator);
  danger_->setVisible(creator);
  // Everything below reads full_. It also relies on account_ being set, which holds because load()
  // fills full_ only when there is an account.
  if (!shown) return;

  name_->setText(name.isEmpty() ? strings_.t(u"community") : name);
  count_->setText(strings_.count(u"chats", static_cast<std::int64_t>(full_->chats.size())));
  // The old picture is removed on every pass, since another one would otherwise be stacked on it
  // each time. With no photo left, the glyph painted by the parent shows again.
  delete photo_;
  photo_ = nullptr;
  // The last entry of the sizes is the one used, so the list must have entries and that entry must
  // not be null.
  const bool hasPhoto = full_->photo && !full_->photo->sizes.empty() && full_->photo->sizes.back();
  if (hasPhoto) {
    TdImage::Options options;
    options.file = full_->photo->sizes.back()->photo;
    options.minithumbnail = full_->photo->minithumbnail;
    options.circle = true;
    options.size = QSize(kPicture, kPicture);
    photo_ = new TdImage(container_, options, picture_);
    photo_->setGeometry(0, 0, kPicture, kPicture);
    // Qt does not show a child by itself when it is added to a parent that is already visible.
    photo_->show();
  }
  rename_->setSubtitle(name);
  deletePhoto_->setVisible(hasPhoto);
  adminsEdit_->setOn(held && held->permissions && held->permissions->canEditChatList);

  const Strings& strings = strings_;
  const TelegramAccountLookup lookup(*account_);
  std::vector<AdminRow> rows;
  for (const auto& entry : full_->chats) {
    if (!entry) continue;
    const auto chat = account_->chats.value(entry->chatId);
    // Chats absent from the account's cache get no row, though the count above includes them: with
    // 5 chats of which 2 are not cached, the header counts 5 and the list has 3 rows.
    if (!chat) continue;
    AdminRow r;
    // Only chats whose history may be read open on a tap.
    r.id = entry->canViewHistory ? entry->chatId : 0;
    r.avatar = chatAvatarData(account_.get(), chat.get(), 42, false, this);
    r.title = chatTitle(*chat, lookup, strings);
    if (entry->isHidden) r.subtitle = strings.t(u"community_hidden_chat");
    rows.push_back(std::move(r));
  }
  // Each row takes 64 pixels, so 3 rows give 192. The size must be read before the next line moves
  // the rows away.
  chats_->setFixedHeight(64 * static_cast<int>(rows.size()));
  chats_->rows()->reset(std::move(rows));
}

QCoro::Task<void> CommunityScreen::rename() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  const auto held = community();
  PromptOptions options;
  options.initial = held ? QString::fromStdString(held->name) : QString();
  auto asking = promptText(this, strings_.t(u"title"), strings_.t(u"community_name"), options);
  const std::optional<QString> name = co_await asking;
  if (!name || name->trimmed().isEmpty() || !isStillShown(self)) co_return;
  const std::string trimmed = name->trimmed().toStdString();
  auto renaming = sendCommunityRequest(this, account_, SetCommunityName(communityId_, trimmed));
  // The answer is not needed: the helper has reported a refusal, and a new name arrives through
  // the cached community.
  co_await renaming;
}

// Sends a picked image as the community's photo, or a null photo when `remove` is true, which
// clears it.
QCoro::Task<void> CommunityScreen::setPhoto(bool remove) {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  std::shared_ptr<const InputChatPhotoStatic> photo;
  if (!remove) {
    auto picking = pickGalleryImage(this);
    const std::optional<QString> path = co_await picking;
    if (!path || !isStillShown(self)) co_return;
    // A file that is no picture, or one too large to decode, goes nowhere.
    if (const std::optional<QString> problem = profilePhotoProblem(*path)) {
      showToast(this, strings_.t(*problem));
      co_return;
    }
    photo = std::make_shared<const InputChatPhotoStatic>(std::make_shared<const InputFileLocal>(path->toStdString()));
  }
  auto setting = sendCommunityRequest(this, account_, SetCommunityPhoto(communityId_, photo));
  co_await setting;
  if (!isStillShown(self)) co_return;
  // The photo is part of the full info and not of the cached community, so it has to be fetched
  // again to appear.
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<void> CommunityScreen::setAdminsEditChats(bool on) {
  if (!account_) co_return;
  // A new permissions object is built from this one value rather than from the cached one.
  const auto permissions = std::make_shared<const CommunityPermissions>(on);
  // The switch follows the cached community: the network's update moves it.
  auto setting = sendCommunityRequest(this, account_, SetCommunityPermissions(communityId_, permissions));
  co_await setting;
}

QCoro::Task<void> CommunityScreen::deleteCommunity() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  const auto held = community();
  ConfirmOptions options;
  options.message = strings_.t(u"community_delete_hint",
                               {{QStringLiteral("name"), held ? QString::fromStdString(held->name) : QString()}});
  options.destructive = true;
  auto asking = confirm(this, strings_.t(u"community_delete"), options);
  // Declining the question ends here, before anything is sent.
  if (!co_await asking || !isStillShown(self)) co_return;
  auto deleting = sendCommunityRequest(this, account_, DeleteCommunity(communityId_));
  const auto deleted = co_await deleting;
  // An engaged result is enough, as the answer itself is not read. After a refusal the page stays
  // open with the helper's toast.
  if (deleted && isStillShown(self)) Navigator::close(this);
}

}  // namespace norvel
