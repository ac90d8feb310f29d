#include "app/features/profile/edit_chat_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/profile/chat_info_screen.h"
#include "app/features/stickers/emoji_photo_sheet.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/picked_photo.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr double kEditChatAvatarSize = 96;

// The avatar as one button, the camera badge at its lower right.
class PhotoButton final : public QAbstractButton {
 public:
  PhotoButton(ProviderContainer& container, std::int64_t chatId, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("photo"));
    const int side = static_cast<int>(kEditChatAvatarSize);
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    auto* avatar = new ChatAvatar(container, chatId, kEditChatAvatarSize, false, this);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* badge = new CameraBadge(this);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Two pixels past the circle's box: the ring meets the avatar's edge.
    badge->move(side - CameraBadge::kSide + 2, side - CameraBadge::kSide + 2);
    setAccessibleName(badge->accessibleName());
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new Label(text, parent);
  const Theme& theme = themeOf(parent);
  label->setFont(theme.font(theme.typography.bodySmall));
  setInk(label, Ink::Accent);
  return label;
}

// The save's requests in order, each awaited before the next: the title when it is given, the
// description when it is given.
QCoro::Task<void> saveSteps(std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                            std::optional<std::string> title, std::optional<std::string> description) {
  if (title) {
    auto naming = account->send(td_api::SetChatTitle(chatId, *title));
    co_await naming;
  }
  if (description) {
    auto describing = account->send(td_api::SetChatDescription(chatId, *description));
    co_await describing;
  }
}

}  // namespace

EditChatScreen::EditChatScreen(ProviderContainer& container, const QWidget* context, ChatId chatId)
    : SettingsPage(u"edit", context), container_(container), chatId_(chatId) {
  setObjectName(QStringLiteral("edit_chat"));
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  account_ = container_.read(accountProvider);

  save_ = new QToolButton(appBar());
  save_->setObjectName(QStringLiteral("save"));
  save_->setAutoRaise(true);
  save_->setIconSize(QSize(24, 24));
  save_->setCursor(Qt::PointingHandCursor);
  save_->setToolTip(plainToolTip(strings.t(u"save")));
  save_->setAccessibleName(strings.t(u"save"));
  connect(save_, &QToolButton::clicked, this, [this] { spawn(save(), "save chat"); });
  appBar()->addAction(save_);
  followTheme(this, [this](const Theme&) { save_->setIcon(icon(Icon::Check, onAppBarOf(this), 24)); });

  auto* header = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(16, 16, 16, 8);
  photo_ = new PhotoButton(container_, chatId_.value(), header);
  connect(photo_, &QAbstractButton::clicked, this, [this] { spawn(changePhoto(), "chat photo"); });
  headerLayout->addWidget(photo_, 0, Qt::AlignHCenter);
  body()->insertWidget(body()->count() - 1, header);

  auto* fields = new QWidget;
  fields->setObjectName(QStringLiteral("fields"));
  auto* column = new QVBoxLayout(fields);
  column->setContentsMargins(16, 12, 16, 14);
  column->setSpacing(4);
  column->addWidget(caption(strings.t(u"title"), fields));
  title_ = new QLineEdit(fields);
  title_->setObjectName(QStringLiteral("title"));
  title_->setAccessibleName(strings.t(u"title"));
  title_->setMinimumHeight(theme.controlHeight);
  title_->setFont(theme.font(theme.typography.bodyLarge));
  setLook(title_, Look::CardField);
  if (const auto chat = account_ ? account_->chats.value(chatId_.value()) : nullptr) {
    title_->setText(QString::fromStdString(chat->title));
    title_->setCursorPosition(0);
  }
  column->addWidget(title_);
  titleError_ = new Label(strings.t(u"field_required"), fields);
  titleError_->setObjectName(QStringLiteral("title_error"));
  titleError_->setFont(theme.font(theme.typography.bodySmall));
  setInk(titleError_, Ink::Error);
  titleError_->setVisible(false);
  column->addWidget(titleError_);
  connect(title_, &QLineEdit::textEdited, this, [this] { titleError_->setVisible(false); });
  column->addSpacing(8);
  column->addWidget(caption(strings.t(u"description"), fields));
  description_ = new QPlainTextEdit(fields);
  description_->setObjectName(QStringLiteral("description"));
  description_->setAccessibleName(strings.t(u"description"));
  description_->setFont(theme.font(theme.typography.bodyLarge));
  description_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  description_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLook(description_, Look::CardField);
  // Two lines at least, four at most; longer texts scroll.
  const int line = QFontMetrics(description_->font()).lineSpacing();
  description_->setMinimumHeight(2 * line + 2 * theme.input.padding + 12);
  description_->setMaximumHeight(4 * line + 2 * theme.input.padding + 12);
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    if (!filling_) descriptionEdited_ = true;
  });
  column->addWidget(description_);
  body()->insertWidget(body()->count() - 1, new SettingsGroup(QString(), {fields}));

  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const AsyncValue<ProfileDetails> details = w.watch(profileDetailsProvider(chatId_));
    if (details.hasValue()) fillDescription(details.value().about);
  });
}

void EditChatScreen::fillDescription(const QString& about) {
  // Only the first answer, and only into a field the person has not typed into.
  if (descriptionLoaded_) return;
  descriptionLoaded_ = true;
  if (descriptionEdited_) return;
  filling_ = true;
  description_->setPlainText(about);
  filling_ = false;
}

QCoro::Task<void> EditChatScreen::save() {
  if (saving_ || !account_) co_return;
  const auto chat = account_->chats.value(chatId_.value());
  if (!chat) co_return;
  const QString title = title_->text().trimmed();
  if (title.isEmpty()) {
    titleError_->setVisible(true);
    title_->setFocus(Qt::OtherFocusReason);
    co_return;
  }
  QPointer<QWidget> self(this);
  std::optional<std::string> newTitle;
  if (title.toStdString() != chat->title) newTitle = title.toStdString();
  std::optional<std::string> description;
  if (descriptionLoaded_ || descriptionEdited_) description = description_->toPlainText().trimmed().toStdString();
  saving_ = true;
  save_->setEnabled(false);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_.value();
  auto saving = guard(this, [&] { return saveSteps(account, chatId, newTitle, description); });
  const auto saved = co_await saving;
  if (!isStillShown(self)) co_return;
  saving_ = false;
  save_->setEnabled(true);
  if (!saved) co_return;
  container_.invalidate(profileDetailsProvider(chatId_));
  Navigator::close(this, true);
}

QCoro::Task<void> EditChatScreen::changePhoto() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  const std::int64_t chatId = chatId_.value();
  auto picking = pickPhotoSource(this, account, chatId);
  const std::optional<QString> path = co_await picking;
  if (!path || !isStillShown(self)) co_return;
  if (const std::optional<QString> problem = profilePhotoProblem(*path)) {
    showToast(self, stringsOf(self).t(*problem));
    co_return;
  }
  auto photo = std::make_shared<const td_api::InputChatPhotoStatic>(
      std::make_shared<const td_api::InputFileLocal>(path->toStdString()));
  auto setting = guard(self, [&] { return account->send(td_api::SetChatPhoto(chatId, photo)); });
  co_await setting;
}

}  // namespace norvel
