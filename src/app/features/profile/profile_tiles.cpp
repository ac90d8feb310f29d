/*
 * Provides small parts of a profile page: a row that edits the private note about a user, a switch
 * for translating a chat, a click filter and a loading pane. Both rows start a coroutine on a tap,
 * send one TDLib request through guard and touch themselves again only if they still exist.
 * Neither assumes the request succeeded: the note row reports back through its callback, and the
 * switch copies its state from the watched chat.
 */
#include "app/features/profile/profile_tiles.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace norvel {

UserNoteTile::UserNoteTile(std::shared_ptr<TelegramAccount> account, UserId userId, std::function<void()> onChanged,
                           QWidget* parent)
    : SettingsRow(QString(), QString(), Trailing::None, parent),
      account_(std::move(account)),
      userId_(userId),
      onChanged_(std::move(onChanged)) {
  setLeading(Icon::Edit);
  setHandler([this] { spawn(edit(), "user note"); });
}

void UserNoteTile::setAccount(std::shared_ptr<TelegramAccount> account) { account_ = std::move(account); }

void UserNoteTile::setNote(std::shared_ptr<const td_api::FormattedText> note, const QWidget* context) {
  const Strings strings = stringsOf(context);
  note_ = note ? QString::fromStdString(note->text) : QString();
  setTitle(note_.isEmpty() ? strings.t(u"user_note_add") : note_);
  setSubtitle(note_.isEmpty() ? QString() : strings.t(u"user_note"));
}

QCoro::Task<void> UserNoteTile::edit() {
  if (!account_) co_return;
  QPointer<UserNoteTile> self(this);
  // Copies taken before the first suspension: setAccount or setUser may run while the prompt is
  // open, and the note must go to the user it was asked about.
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t userId = userId_.value();
  const Strings strings = stringsOf(this);
  auto prompting =
      promptText(this, strings.t(u"user_note_hint"), strings.t(u"user_note"), {.initial = note_, .multiline = true});
  const std::optional<QString> text = co_await prompting;
  // A prompt that gives no value stops here, while an empty text is a value and goes on to be
  // sent.
  if (!text || !isStillShown(self)) co_return;
  auto saving = guard(self, [&] { return account->send(td_api::SetUserNote(userId, plainText(text->toStdString()))); });
  co_await saving;
  if (self && self->onChanged_) self->onChanged_();
}

TranslatableTile::TranslatableTile(ProviderContainer& container, ChatId chatId, const QWidget* context, QWidget* parent)
    : SettingsRow(QString(), QString(), Trailing::Switch, parent), container_(container), chatId_(chatId) {
  const Strings strings = stringsOf(context);
  setTitle(strings.t(u"chat_translatable"));
  setSubtitle(strings.t(u"chat_translatable_hint"));
  setLeading(Icon::Book);
  setVisible(false);
  setHandler([this] { spawn(toggle(), "chat translatable"); });
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    chat_ = w.watch(chatProvider(chatId_.value()));
    follow();
  });
}

void TranslatableTile::setWanted(bool wanted) {
  wanted_ = wanted;
  follow();
}

// Both the watch and setWanted end here, so they may come in either order.
void TranslatableTile::follow() {
  setVisible(wanted_ && chat_ != nullptr);
  if (chat_) setOn(chat_->isTranslatable);
}

QCoro::Task<void> TranslatableTile::toggle() {
  if (!chat_) co_return;
  QPointer<TranslatableTile> self(this);
  std::shared_ptr<TelegramAccount> account;
  try {
    account = container_.read(accountProvider);
  } catch (const std::exception&) {
    co_return;  // signed out meanwhile
  }
  const std::int64_t chatId = chatId_.value();
  // The target is the opposite of the chat's value, not of the switch: a chat with isTranslatable
  // true sends false.
  const bool on = !chat_->isTranslatable;
  auto setting = guard(this, [&] { return account->send(td_api::ToggleChatIsTranslatable(chatId, on)); });
  co_await setting;
  // The switch shows the chat's value: TDLib's update moved it already, a refusal did not.
  if (self) self->follow();
}

TapFilter::TapFilter(QWidget* target, std::function<void()> onTap) : QObject(target), onTap_(std::move(onTap)) {
  target->installEventFilter(this);
}

bool TapFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonRelease) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const auto* widget = static_cast<QWidget*>(watched);
  // The position is local to the widget, so a release at (45, 10) over a 40 by 40 avatar lies
  // outside and is passed on as an ordinary event.
  if (mouse->button() != Qt::LeftButton || !widget->rect().contains(mouse->position().toPoint())) return false;
  catchAll("avatar tap", onTap_);
  // True consumes the release, so the target's own release handler does not see it.
  return true;
}

QWidget* loadingPane(QWidget* parent) {
  auto* pane = new QWidget(parent);
  auto* column = new QVBoxLayout(pane);
  auto* spinner = new QProgressBar(pane);
  spinner->setObjectName(QStringLiteral("loading"));
  // An empty range of 0 to 0 turns QProgressBar into its busy indicator.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedWidth(120);
  column->addStretch(1);
  column->addWidget(spinner, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return pane;
}

}  // namespace norvel
