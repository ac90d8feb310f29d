/*
 * Lets the user put stars on a message as a paid reaction, from choosing the amount to settling
 * the payment. The flow first asks TDLib who the user may react as, then shows a sheet whose
 * controls write into one shared choice object and redraw themselves from it. How the sheet closes
 * picks the branch: true adds the stars as pending, false changes only the visibility, and no
 * answer sends nothing. Pending stars are afterwards either withdrawn or committed, depending on
 * how the undo notice closed. The choice is shared because the flow still reads it after the sheet
 * has closed.
 */
#include "app/features/chat/paid_reaction_sheet.h"

#include "app/core/async/debug_log.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/links/link_views.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvel {

namespace {

using namespace td_api;

const QString kStar = QStringLiteral("\u2B50");

// One amount chip: the number and the star in a rounded box, filled while it is the chosen
// amount. Painted from the theme at paint time.
class AmountChip final : public QAbstractButton {
 public:
  AmountChip(std::int64_t amount, QWidget* parent) : QAbstractButton(parent) {
    setText(QString::number(amount) + QLatin1Char(' ') + kStar);
    setCheckable(true);
    // The chips do not exclude each other by themselves. A click toggles the clicked chip first,
    // so clicking the chosen one unchecks it for a moment; the sheet's refresh in the click
    // handler then sets every chip from the chosen amount again.
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
  // Measured with the same font that paintEvent draws with, plus 16 px at each side and 8 px above
  // and below: a text 40 px wide gives a chip 72 px wide.
  QSize sizeHint() const override {
    const QFontMetrics metrics(chipFont());
    return {metrics.horizontalAdvance(text()) + 32, metrics.height() + 16};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the 1 px outline lies wholly inside the widget and on whole
    // pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = 8;
    QColor ink = theme.text;
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme.scheme.secondaryContainer);
      p.drawRoundedRect(box, radius, radius);
      ink = theme.scheme.onSecondaryContainer;
    } else {
      p.setPen(QPen(theme.outline, 1));
      p.setBrush(underMouse() ? withOpacity(theme.text, 0.06) : QColor(Qt::transparent));
      p.drawRoundedRect(box, radius, radius);
    }
    if (hasFocus()) {
      p.setPen(QPen(theme.accent, 2));
      p.setBrush(Qt::NoBrush);
      // The 2 px ring is centred 1.5 px from the widget's edge, so it covers 0.5 to 2.5 px and is
      // not cut off.
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    }
    p.setFont(chipFont());
    p.setPen(ink);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
  }
  // The hover tint depends on underMouse() at paint time, so entering and leaving must each ask
  // for a repaint.
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }

 private:
  QFont chipFont() const {
    const Theme& theme = themeOf(this);
    return theme.font(theme.typography.labelLarge);
  }
};

// None for a sender that is not a chat; the choice and the sheet's rows both read none as the user
// themselves.
std::optional<std::int64_t> chatOfSender(const MessageSender* sender) {
  if (const auto* chat = td_api::as<MessageSenderChat>(sender)) return chat->chatId;
  return std::nullopt;
}

}  // namespace

// Anonymity hides the chat without clearing it: with chat 7 chosen and anonymous on this gives the
// anonymous type, and after switching anonymous off it gives chat 7 again.
std::shared_ptr<const PaidReactionType> PaidReactionChoice::typeNow() const {
  if (anonymous) return std::make_shared<const PaidReactionTypeAnonymous>();
  if (!chat) return std::make_shared<const PaidReactionTypeRegular>();
  return std::make_shared<const PaidReactionTypeChat>(*chat);
}

std::shared_ptr<const PaidReactor> ownPaidReactor(const Message& message) {
  if (!message.interactionInfo || !message.interactionInfo->reactions) return nullptr;
  for (const auto& reactor : message.interactionInfo->reactions->paidReactors) {
    if (reactor && reactor->isMe) return reactor;
  }
  return nullptr;
}

// The amount is not taken from an earlier reaction: it keeps its default of 1 even when the user
// has already given 50 stars.
PaidReactionChoice initialPaidReactionChoice(const Message& message) {
  PaidReactionChoice choice;
  if (const auto own = ownPaidReactor(message)) {
    choice.anonymous = own->isAnonymous;
    choice.chat = chatOfSender(own->senderId.get());
  }
  return choice;
}

PaidReactionSheet::PaidReactionSheet(const QWidget* context, std::shared_ptr<PaidReactionChoice> choice,
                                     std::vector<Sender> senders, bool hasOwnReactor)
    : choice_(std::move(choice)), strings_(stringsOf(context)), senders_(std::move(senders)) {
  setObjectName(QStringLiteral("paid_reaction_sheet"));
  const Strings& strings = strings_;
  const Theme& theme = themeOf(context);
  body_ = new QWidget;
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(16, 28, 16, 16);
  column->setSpacing(10);
  auto* title = new Label(strings.t(u"paid_reaction"));
  title->setObjectName(QStringLiteral("title"));
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  title->setFont(theme.font(theme.typography.titleLarge));
  setInk(title, Ink::Title);
  column->addWidget(title);
  auto* hint = new Label(strings.t(u"paid_reaction_hint"));
  hint->setObjectName(QStringLiteral("hint"));
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  hint->setFont(theme.font(theme.typography.bodyMedium));
  setInk(hint, Ink::Hint);
  column->addWidget(hint);
  auto* flow = new FlowButtons(8);
  flow->setObjectName(QStringLiteral("amounts"));
  // Chips are added in the order of kAmounts, because refresh() matches chip i with amount i.
  for (const std::int64_t amount : PaidReactionChoice::kAmounts) {
    auto* chip = new AmountChip(amount, flow);
    chip->setObjectName(QStringLiteral("amount_%1").arg(amount));
    QObject::connect(chip, &QAbstractButton::clicked, this, [this, amount] {
      choice_->amount = amount;
      refresh();
    });
    flow->add(chip);
    chips_.push_back(chip);
  }
  column->addSpacing(4);
  column->addWidget(flow);
  column->addSpacing(4);
  // With fewer than two senders there is nothing to pick, so no rows are made and the chat in the
  // choice stays as it was passed in. Otherwise row i stands for senders_[i], which refresh()
  // relies on.
  if (senders_.size() >= 2) {
    for (std::size_t i = 0; i < senders_.size(); ++i) {
      auto* row = new SettingsRow(senders_[i].name, QString(), SettingsRow::Trailing::Radio);
      row->setObjectName(QStringLiteral("sender_%1").arg(i));
      const std::optional<std::int64_t> value = senders_[i].chat;
      row->setHandler([this, value] {
        choice_->chat = value;
        refresh();
      });
      column->addWidget(row);
      senderRows_.push_back(row);
    }
  }
  anonymous_ = new SettingsRow(strings, u"paid_reaction_anonymous", nullptr, SettingsRow::Trailing::Switch);
  anonymous_->setObjectName(QStringLiteral("anonymous"));
  // The handler flips the stored choice and does not read the row; refresh() then brings the
  // switch in line with it.
  anonymous_->setHandler([this] {
    choice_->anonymous = !choice_->anonymous;
    refresh();
  });
  column->addWidget(anonymous_);
  if (hasOwnReactor) {
    auto* save = new QPushButton(strings.t(u"paid_reaction_save_visibility"));
    save->setObjectName(QStringLiteral("save_visibility"));
    setLook(save, Look::TextButton);
    save->setCursor(Qt::PointingHandCursor);
    // False tells sendPaidReaction to send only the type of the choice; the chosen amount is
    // ignored.
    QObject::connect(save, &QPushButton::clicked, this, [this] { Navigator::close(this, std::any(false)); });
    column->addWidget(save);
  }
  // Created without a text: refresh() writes it, since it names the current amount.
  auto* send = new QPushButton;
  send->setObjectName(QStringLiteral("send"));
  send->setCursor(Qt::PointingHandCursor);
  send->setMinimumHeight(44);
  QObject::connect(send, &QPushButton::clicked, this, [this] { Navigator::close(this, std::any(true)); });
  column->addWidget(send);
  send_ = send;

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  // The scroll area takes ownership of body_, which had no parent until here.
  scroll->setWidget(body_);
  scroll->viewport()->setAutoFillBackground(false);
  // Must come after setWidget(), which turns the widget's background filling on; otherwise the
  // content would paint its own background over the sheet's.
  body_->setAutoFillBackground(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  // Last, because it touches the chips, the sender rows, the anonymity row and the send button,
  // which must all exist by now.
  refresh();
}

QSize PaidReactionSheet::sizeHint() const {
  // As wide as the sheet (the window, at most 640) and as high as the content there; the sheet
  // keeps it to 90 % of the window and the content scrolls beyond.
  int width = 640;
  // Before the sheet is put into a window, window() returns the sheet itself, whose width says
  // nothing about the room available; 640 is kept then.
  if (const QWidget* w = window(); w != nullptr && w != this && w->width() > 0) width = std::min(width, w->width());
  const QLayout* l = body_->layout();
  // The wrapping texts and chips get taller as the width shrinks, so the height is asked for the
  // width just found: in a window 400 px wide, the height at 400 and not at 640.
  const int height = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
  return {width, height};
}

// Brings all controls in line with the choice. Each handler changes the choice first and then
// calls this, so the choice is the one source of what the sheet shows.
void PaidReactionSheet::refresh() {
  const Strings& strings = strings_;
  for (std::size_t i = 0; i < chips_.size(); ++i)
    chips_[i]->setChecked(PaidReactionChoice::kAmounts[i] == choice_->amount);
  for (std::size_t i = 0; i < senderRows_.size(); ++i) {
    // Two empty chats compare equal, so the user's own row is on when no chat is chosen.
    senderRows_[i]->setOn(senders_[i].chat == choice_->chat);
    // The choice stays as it was while anonymity hides it.
    senderRows_[i]->setEnabled(!choice_->anonymous);
  }
  anonymous_->setOn(choice_->anonymous);
  send_->setText(strings.t(u"paid_reaction_send", {{QStringLiteral("n"), QString::number(choice_->amount)}}));
}

QCoro::Task<void> sendPaidReaction(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const Message> message) {
  // The view can be destroyed during any wait below, so it is checked through this pointer after
  // the waits before it is used again.
  QPointer<QWidget> view(context);
  if (!message || !account) co_return;
  const Strings strings = stringsOf(context);
  const std::int64_t chatId = message->chatId;
  const std::int64_t messageId = message->id;
  auto asking = guard(context, [&] { return account->send(GetChatAvailablePaidMessageReactionSenders(chatId)); });
  const auto senders = co_await asking;
  // Stops when the request gave no result, when the result is null, or when the view has gone
  // meanwhile.
  if (!senders || !*senders || !isStillShown(view)) co_return;

  auto choice = std::make_shared<PaidReactionChoice>(initialPaidReactionChoice(*message));
  std::vector<PaidReactionSheet::Sender> rows;
  for (const auto& sender : (*senders)->senders) {
    if (!sender) continue;
    rows.push_back({chatOfSender(sender.get()), QString::fromStdString(account->senderName(sender.get()))});
  }
  auto* sheet = new PaidReactionSheet(view, choice, std::move(rows), ownPaidReactor(*message) != nullptr);
  auto showing = showBottomSheet<bool>(view, sheet);
  const std::optional<bool> answer = co_await showing;
  // No answer means the sheet was closed without one of its two buttons: nothing is sent and no
  // stars are pending.
  if (!answer || !isStillShown(view)) co_return;

  if (!*answer) {
    auto setting =
        guard(view, [&] { return account->send(SetPaidMessageReactionType(chatId, messageId, choice->typeNow())); });
    co_await setting;
    co_return;
  }
  // Kept apart so that the request and the notice name the same number of stars.
  const std::int64_t amount = choice->amount;
  auto adding = guard(
      view, [&] { return account->send(AddPendingPaidMessageReaction(chatId, messageId, amount, choice->typeNow())); });
  const auto added = co_await adding;
  if (!added || !isStillShown(view)) co_return;

  // The notice belongs to the window, not to the chat: leaving the chat does not end the flow.
  SnackBarClosed reason = SnackBarClosed::Timeout;
  AppScope* scope = AppScope::of(view);
  // Without a host there is no notice and no chance to undo: the reason stays at Timeout and the
  // stars are committed at once.
  if (SnackBarHost* host = scope ? scope->snackBarHost() : nullptr) {
    SnackBarOptions options;
    options.action = strings.t(u"undo");
    options.queue = true;
    // Closes after its 5 s like any notice: an offer to undo that never went would leave the
    // stars pending while the user believes them sent, or withdraw them long after.
    auto closing = host->show(strings.t(u"paid_reaction_sent", {{QStringLiteral("n"), QString::number(amount)}}),
                              kPaidReactionUndoTime, std::move(options));
    reason = co_await closing;
  }
  // Sent directly through the account and not through guard, as the view may be gone after the
  // notice; it is needed only to show a failure.
  try {
    // Only pressing the undo button withdraws the stars; every other way of closing leads to the
    // commit.
    if (reason == SnackBarClosed::Action) {
      auto removing = account->send(RemovePendingPaidMessageReactions(chatId, messageId));
      co_await removing;
    } else {
      auto committing = account->send(CommitPendingPaidMessageReactions(chatId, messageId));
      co_await committing;
    }
  } catch (const TdException&) {
    if (isStillShown(view)) showError(view, std::current_exception());
  }
}

}  // namespace norvel
