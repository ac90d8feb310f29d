/*
 * Shows the suggestions attached to a chat, such as reporting spam, adding a contact or blocking,
 * and carries out what the buttons ask. A watch on the account and the chat feeds rebuild, which
 * stores both and turns the kind of bar into an info text and a list of button shapes. A click
 * goes through run to one coroutine per action, which copies the shared pointers it needs before
 * waiting, because a later rebuild can replace the members. No action hides the bar itself: it
 * goes when rebuild receives a chat without one.
 */
#include "app/features/chat/chat_action_bar.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/chat_slots.h"
#include "app/features/chat/pending_bot_message_bar.h"
#include "app/features/chat/report_chat.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

using namespace td_api;

namespace {

// A flat button whose label is cut with an ellipsis when the bar is too narrow, in the accent
// or the error colour, painted from the theme at paint time.
class BarButton final : public QAbstractButton {
 public:
  BarButton(const QString& label, bool destructive, QWidget* parent)
      : QAbstractButton(parent), destructive_(destructive) {
    setText(label);
    // The tooltip carries the whole label, which stays readable there when painting cuts it with
    // an ellipsis.
    setToolTip(plainToolTip(label));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Ignored makes the layout disregard the width hint, so buttons added with the same stretch
    // share the line evenly however long their labels are. The height stays at the hint's 36.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  bool destructive() const { return destructive_; }
  QSize sizeHint() const override { return {80, 36}; }
  QSize minimumSizeHint() const override { return {24, 36}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(theme.text, 0.06));
      p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    QFont font = theme.font(theme.typography.labelLarge);
    p.setFont(font);
    // The same choice of colour as in ChatActionBarView::paintEvent, so that the accent is made
    // readable against what really lies behind the button. Change the two together.
    const QColor background = theme.scheme.surfaceContainer.isValid() ? theme.scheme.surfaceContainer : theme.page;
    p.setPen(destructive_ ? theme.error : readableAccent(theme, background));
    // Leaves 6 pixels free on each side: a button 100 wide cuts its label to 88.
    const QRect box = rect().adjusted(6, 0, -6, 0);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
  }
  // The hover fill depends on underMouse(), so entering and leaving each ask for a repaint.
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }

 private:
  bool destructive_;
};

}  // namespace

void addChatBarSlots(ChatSlots& slots) {
  // Made even for a chat that has no action bar: the view then stays hidden with an empty size
  // hint and appears when a chat update brings one.
  slots.actionBar = [](ProviderContainer& container, ChatId chatId, QWidget* parent) -> QWidget* {
    return new ChatActionBarView(container, chatId.value(), parent);
  };
  // No bar while the account starts again: the chat screen asks again at its next update.
  slots.pendingBotBar = [](ProviderContainer& container, ChatId chatId, QWidget* parent) -> QWidget* {
    const std::shared_ptr<TelegramAccount> account = readyAccountOf(container);
    return account ? new PendingBotMessageBar(account, chatId.value(), parent) : nullptr;
  };
}

// Month and year with the month padded to two digits: month 3 of 2021 gives "03.2021". Empty for
// the other kinds of bar, without account info, or when the year is below 1.
QString registrationDate(const ChatActionBar& bar) {
  const auto* block = td_api::as<ChatActionBarReportAddBlock>(&bar);
  if (block == nullptr || !block->accountInfo || block->accountInfo->registrationYear < 1) return {};
  return QStringLiteral("%1.%2")
      .arg(block->accountInfo->registrationMonth, 2, 10, QLatin1Char('0'))
      .arg(block->accountInfo->registrationYear);
}

ChatActionBarView::ChatActionBarView(ProviderContainer& container, std::int64_t chatId, QWidget* parent)
    : QWidget(parent), container_(container), chatId_(chatId) {
  setObjectName(QStringLiteral("chat_action_bar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 4, 4, 4);
  row->setSpacing(4);
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  row->addWidget(content_, 1);
  close_ = new QToolButton(this);
  close_->setObjectName(QStringLiteral("hide"));
  close_->setAutoRaise(true);
  close_->setCursor(Qt::PointingHandCursor);
  close_->setIconSize(QSize(20, 20));
  followTheme(close_, [this](const Theme& theme) { close_->setIcon(icon(Icon::Close, theme.hint, 20)); });
  connect(close_, &QToolButton::clicked, this, [this] { spawn(dismiss(), "action bar dismiss"); });
  row->addWidget(close_, 0, Qt::AlignVCenter);
  // Created last because rebuild, which it runs, uses content_ and close_.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    std::shared_ptr<TelegramAccount> account = w.watch(accountProvider);
    std::shared_ptr<const Chat> chat = w.watch(chatProvider(chatId_));
    rebuild(std::move(account), std::move(chat));
  });
}

void ChatActionBarView::rebuild(std::shared_ptr<TelegramAccount> account, std::shared_ptr<const Chat> chat) {
  // Stored before the early return below, so the actions work with the latest account and chat
  // even when the buttons are kept.
  account_ = std::move(account);
  chat_ = std::move(chat);
  const Strings strings = stringsOf(this);
  user_ = account_ && chat_ ? account_->privateUser(*chat_) : nullptr;
  const ChatActionBar* bar = chat_ ? chat_->actionBar.get() : nullptr;
  close_->setToolTip(plainToolTip(strings.t(u"hide")));
  // Rebuilt only when what it shows changed: a chat update of another field leaves the
  // buttons (and their focus) alone.
  std::string key = bar ? bar->toJson().dump() : std::string();
  // The user counts because the share button exists only with one, and the language because the
  // labels are translated. With user 42 in English the key ends in "|u42|en", without a user in
  // "|-|en". Anything new that the bar shows has to enter the key too, or its changes will not
  // appear.
  key += user_ ? "|u" + std::to_string(user_->id) : "|-";
  key += "|" + strings.languageCode().toStdString();
  if (key == shown_) return;
  shown_ = key;
  // deleteLater lets a button that is still delivering its click finish first. The list is emptied
  // at once, so buttons() does not give out the old ones.
  for (QAbstractButton* button : buttons_) button->deleteLater();
  buttons_.clear();
  if (info_ != nullptr) info_->deleteLater();
  info_ = nullptr;
  QLayoutItem* item = nullptr;
  auto* column = static_cast<QVBoxLayout*>(content_->layout());
  // takeAt passes ownership of the layout item to the caller. Deleting an item does not delete its
  // widget, which was dealt with above; the nested line of buttons is emptied before it is deleted
  // itself.
  while ((item = column->takeAt(0)) != nullptr) {
    if (QLayout* inner = item->layout()) {
      while (QLayoutItem* child = inner->takeAt(0)) delete child;
    }
    delete item;
  }
  setVisible(bar != nullptr);
  if (bar == nullptr) {
    updateGeometry();
    return;
  }
  QString info;
  struct ButtonShape {
    QString label;
    bool destructive;
    Action action;
  };
  std::vector<ButtonShape> shapes;
  if (td_api::is<ChatActionBarReportSpam>(bar)) {
    shapes.push_back({strings.t(u"report_spam"), true, Action::ReportSpam});
  } else if (const auto* addBlock = td_api::as<ChatActionBarReportAddBlock>(bar)) {
    // A text here also proves that accountInfo is set, which the reading of the country code below
    // relies on.
    const QString date = registrationDate(*bar);
    if (!date.isEmpty()) {
      info = strings.t(
          u"account_registered",
          {{QStringLiteral("date"), date},
           {QStringLiteral("country"), QString::fromStdString(addBlock->accountInfo->phoneNumberCountryCode)}});
    }
    shapes.push_back({strings.t(u"add_contact"), false, Action::AddContact});
    shapes.push_back({strings.t(u"block"), true, Action::Block});
  } else if (td_api::is<ChatActionBarAddContact>(bar)) {
    shapes.push_back({strings.t(u"add_contact"), false, Action::AddContact});
  } else if (td_api::is<ChatActionBarSharePhoneNumber>(bar)) {
    // Sharing needs a user to share with, so without one no button is made.
    if (user_) shapes.push_back({strings.t(u"share_my_phone"), false, Action::SharePhone});
  } else if (const auto* join = td_api::as<ChatActionBarJoinRequest>(bar)) {
    // Without an account there is no clock to format the date with, and the date is left empty.
    const Strings::Params params = {
        {QStringLiteral("title"), QString::fromStdString(join->title)},
        {QStringLiteral("date"),
         account_ ? formatChatTime(join->requestDate, strings.languageCode(), account_->clock()) : QString()}};
    info = strings.t(join->isChannel ? u"join_request_channel_info" : u"join_request_group_info", params);
  }
  const Theme& theme = themeOf(this);
  // A join request has text but no buttons, so its text stands alone, larger (13) and in the
  // secondary ink. A registration date sits above two buttons and is drawn at 12 in the hint ink.
  infoAlone_ = !info.isEmpty() && shapes.empty();
  if (!info.isEmpty()) {
    info_ = new Label(info, content_);
    info_->setObjectName(QStringLiteral("info"));
    info_->setWordWrap(true);
    // The text can contain a chat's title, which must be shown literally and not be read as rich
    // text.
    info_->setTextFormat(Qt::PlainText);
    info_->setFont(theme.font(infoAlone_ ? 13 : 12));
    setInk(info_, infoAlone_ ? Ink::Secondary : Ink::Hint);
    column->addWidget(info_);
  }
  if (!shapes.empty()) {
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    for (const ButtonShape& shape : shapes) {
      auto* button = new BarButton(shape.label, shape.destructive, content_);
      // Copied for the lambda, since the shapes are gone when rebuild returns while the connection
      // lives as long as the button.
      const Action action = shape.action;
      connect(button, &QAbstractButton::clicked, this, [this, action] { run(action); });
      line->addWidget(button, 1);
      buttons_.push_back(button);
    }
    column->addLayout(line);
  }
  updateGeometry();
  update();
}

QString ChatActionBarView::infoText() const { return info_ ? info_->text() : QString(); }

// infoAlone_ keeps its last value when the bar goes away, so the label's presence is tested as
// well.
bool ChatActionBarView::infoIsAlone() const { return info_ != nullptr && infoAlone_; }

// The pointers are good only until a rebuild with a changed key, which deletes the buttons.
std::vector<QAbstractButton*> ChatActionBarView::buttons() const { return buttons_; }

// Without a bar the hint is zero, so a layout that goes by it keeps no room for the view.
QSize ChatActionBarView::sizeHint() const {
  if (!chat_ || !chat_->actionBar) return {0, 0};
  return QWidget::sizeHint();
}

void ChatActionBarView::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.fillRect(rect(), theme.scheme.surfaceContainer.isValid() ? theme.scheme.surfaceContainer : theme.page);
}

// A clicked slot cannot await, so the task is spawned and goes on after this returns. A new Action
// needs a case here as well as a shape in rebuild.
void ChatActionBarView::run(Action action) {
  switch (action) {
    case Action::ReportSpam:
      spawn(reportSpam(), "action bar report");
      break;
    case Action::AddContact:
      spawn(addContact(), "action bar add contact");
      break;
    case Action::Block:
      spawn(block(), "action bar block");
      break;
    case Action::SharePhone:
      spawn(sharePhone(), "action bar share phone");
      break;
  }
}

// Only sends the request; the view hides once the watched chat arrives without an action bar.
QCoro::Task<void> ChatActionBarView::dismiss() {
  std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  const std::int64_t chatId = chatId_;
  auto removing = guard(this, [&] { return account->send(RemoveChatActionBar(chatId)); });
  co_await removing;
}

QCoro::Task<void> ChatActionBarView::reportSpam() {
  QPointer<ChatActionBarView> self(this);
  std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  auto reporting = reportChat(this, account, ChatId(chatId_));
  co_await reporting;
  // Whatever the report came to, the suggestion has been acted on.
  if (!isStillShown(self)) co_return;
  // dismiss reads members of the view, so it may be called only after the check above has shown
  // that the view is still there.
  auto dismissing = self->dismiss();
  co_await dismissing;
}

QCoro::Task<void> ChatActionBarView::addContact() {
  std::shared_ptr<TelegramAccount> account = account_;
  std::shared_ptr<const User> user = user_;
  // rebuild offers the contact button without looking at user_, so a missing user is handled here:
  // the click then does nothing.
  if (!account || !user) co_return;
  auto contact = std::make_shared<const ImportedContact>(user->phoneNumber, user->firstName, user->lastName, nullptr);
  const std::int64_t userId = user->id;
  // The last argument is TDLib's flag for sharing the own phone number with the new contact; false
  // keeps it private, and sharing it is the separate SharePhone action.
  auto adding = guard(this, [&] { return account->send(AddContact(userId, contact, false)); });
  co_await adding;
}

namespace {

// Takes its arguments by value, so they are kept in the coroutine's frame through both waits. It
// has no guard of its own: a failure leaves by exception, skips the steps after it and reaches the
// guard in block.
QCoro::Task<void> blockAndRemove(std::shared_ptr<TelegramAccount> account, std::int64_t chatId, std::int64_t userId) {
  auto blocking = PrivacyActions::setBlocked(*account, std::make_shared<const MessageSenderUser>(userId), true);
  co_await blocking;
  // The bar goes only once the block took.
  auto removing = account->send(RemoveChatActionBar(chatId));
  co_await removing;
}

}  // namespace

QCoro::Task<void> ChatActionBarView::block() {
  QPointer<ChatActionBarView> self(this);
  std::shared_ptr<TelegramAccount> account = account_;
  std::shared_ptr<const User> user = user_;
  // Copied before the dialog opens, so the user who gets blocked is the one the dialog was opened
  // for, even if rebuild replaces the members while it is open.
  std::shared_ptr<const Chat> chat = chat_;
  if (!account || !user || !chat) co_return;
  const Strings strings = stringsOf(this);
  ConfirmOptions options;
  options.message = chatTitle(*chat, TelegramAccountLookup(*account), strings);
  options.confirmLabel = strings.t(u"block");
  options.destructive = true;
  auto asking = confirm(this, strings.t(u"block"), options);
  const bool confirmed = co_await asking;
  // The dialog can stay open for long, and the view may be gone when it is answered; then nothing
  // is blocked.
  if (!confirmed || !isStillShown(self)) co_return;
  const std::int64_t chatId = chatId_;
  const std::int64_t userId = user->id;
  auto blocking = guard(self, [&] { return blockAndRemove(account, chatId, userId); });
  co_await blocking;
}

QCoro::Task<void> ChatActionBarView::sharePhone() {
  std::shared_ptr<TelegramAccount> account = account_;
  std::shared_ptr<const User> user = user_;
  // rebuild can have cleared user_ since the button was made, so it is tested again.
  if (!account || !user) co_return;
  const std::int64_t userId = user->id;
  auto sharing = guard(this, [&] { return account->send(SharePhoneNumber(userId)); });
  co_await sharing;
}

}  // namespace norvel
