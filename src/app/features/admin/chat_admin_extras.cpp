/*
 * Edits three settings of a chat: the reactions it allows, its welcome messages and its linked
 * discussion group. The screens fill themselves from what the account already holds and send
 * changes as requests, and the coroutines check after waiting that their widget is still shown
 * before touching it. The reactions page collects a choice locally and sends it in one request on
 * save. The welcome page sends changes one at a time and never edits its rows itself: a change of
 * the account's revision makes it read the stored list again.
 */
#include "app/features/admin/chat_admin_extras.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/admin/admin_rows.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/stickers/reaction_effect_providers.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/sticker_thumb.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

using namespace td_api;

namespace {

constexpr Icon kWavingHand = Icon::WavingHand, kDelete = Icon::Delete, kSweep = Icon::DeleteSweep, kAdd = Icon::Add;

// A chip of one emoji that can be selected; the selection is drawn in the primary colour.
class EmojiChip final : public QAbstractButton {
 public:
  EmojiChip(const QString& emoji, QWidget* parent) : QAbstractButton(parent) {
    setText(emoji);
    // A click flips the check mark before the clicked signal runs; the screen then sets it again
    // from its own list.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(52, 44);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    QColor fill = isChecked() ? theme.scheme.primary : theme.hint;
    fill.setAlphaF(isChecked() ? 0.22 : 0.10);
    p.setPen(isChecked() ? QPen(theme.scheme.primary, 1.5) : Qt::NoPen);
    p.setBrush(fill);
    // Drawn one pixel inside the widget, so the 1.5 wide border of a selected chip is not cut at
    // the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    p.setFont(theme.font(22));
    p.setPen(theme.scheme.onSurface);
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

// Lays its children out in rows that wrap at the width it is given.
class FlowBox final : public QWidget {
 public:
  using QWidget::QWidget;
  // The child belongs to this box from now on, and items_ keeps a plain pointer to it, so it must
  // not be deleted while the box lives. Rows are filled in the order of adding.
  void add(QWidget* child) {
    child->setParent(this);
    items_.push_back(child);
    updateGeometry();
  }
  bool hasHeightForWidth() const override { return true; }
  // A dry run: place() makes the same walk for measuring and for moving, so the two follow one set
  // of wrapping rules.
  int heightForWidth(int width) const override { return place(width, false); }
  QSize sizeHint() const override { return {360, heightForWidth(360)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  int place(int width, bool move) const {
    constexpr int kGap = 8, kMargin = 16;
    int x = kMargin, y = 8, line = 0;
    for (QWidget* item : items_) {
      // Hidden children take no room and leave no gap. With none visible, the height is just the 8
      // above and the 8 below.
      if (item->isHidden()) continue;
      const QSize size = item->sizeHint().isValid() ? item->size() : item->sizeHint();
      // The first item of a line never wraps, however wide it is, as a new line would give it no
      // more room.
      if (x > kMargin && x + size.width() > width - kMargin) {
        x = kMargin;
        y += line + kGap;
        line = 0;
      }
      if (move) item->move(x, y);
      x += size.width() + kGap;
      line = std::max(line, size.height());
    }
    return y + line + 8;
  }
  std::vector<QWidget*> items_;
};

}  // namespace

// Reads the chat's present setting, then builds the mode rows, the chips and the effects in that
// order. The mode is changed here only when the chat allows a listed set of reactions; otherwise
// it keeps its initial value. Without an account the page is still built, but with no chips.
ChatReactionsScreen::ChatReactionsScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId)
    : SettingsPage(u"reactions", context), container_(container), chatId_(chatId) {
  setObjectName(QStringLiteral("chatReactions"));
  const Strings strings = stringsOf(context);
  save_ = new QPushButton(strings.t(u"save"), appBar());
  save_->setObjectName(QStringLiteral("save"));
  save_->setCursor(Qt::PointingHandCursor);
  setLook(save_, Look::TextButton);
  connect(save_, &QPushButton::clicked, this, [this] { spawn(save(), "save the reactions"); });
  appBar()->addAction(save_);

  const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
  const auto chat = account ? account->chats.value(chatId) : nullptr;
  if (chat) {
    if (const auto* some = td_api::as<ChatAvailableReactionsSome>(chat->availableReactions.get())) {
      for (const auto& reaction : some->reactions) {
        if (const auto* emoji = td_api::as<ReactionTypeEmoji>(reaction.get())) {
          chosen_.push_back(emoji->emoji);
        } else if (reaction) {
          // Custom emoji and the paid reaction have no chip here; they stay allowed.
          kept_.push_back(reaction);
        }
      }
      // A listed set with nothing in it means no reactions at all. If it holds only kinds without
      // a chip, the mode is still "some", with no chip selected.
      mode_ = chosen_.empty() && kept_.empty() ? QStringLiteral("none") : QStringLiteral("some");
    }
  }

  std::vector<QWidget*> rows;
  for (const auto& [value, key] :
       std::vector<std::pair<QString, const char16_t*>>{{QStringLiteral("all"), u"reactions_all"},
                                                        {QStringLiteral("some"), u"reactions_some"},
                                                        {QStringLiteral("none"), u"reactions_none"}}) {
    auto* row = new SettingsRow(strings, key, nullptr, SettingsRow::Trailing::Radio);
    row->setObjectName(QStringLiteral("mode_") + value);
    // The handler keeps its own copy, since `value` refers into a list that ends with this loop.
    row->setHandler([this, value = value] { setMode(value); });
    modes_.emplace_back(value, row);
    rows.push_back(row);
  }
  body()->insertWidget(0, new SettingsGroup(QString(), std::move(rows)));

  auto* flow = new FlowBox;
  chips_ = flow;
  chips_->setObjectName(QStringLiteral("reaction_chips"));
  if (account) {
    // Only the account's active emoji get a chip. One that the chat allows but that is not active
    // stays in chosen_ unseen, and is sent again on save.
    for (const std::string& emoji : account->activeEmojiReactions) {
      auto* chip = new EmojiChip(QString::fromStdString(emoji), nullptr);
      // chip() finds the button by this name, so it has to be the exact emoji.
      chip->setObjectName(QString::fromStdString(emoji));
      chip->setToolTip(plainToolTip(QString::fromStdString(emoji)));
      chip->setChecked(std::find(chosen_.begin(), chosen_.end(), emoji) != chosen_.end());
      connect(chip, &QAbstractButton::clicked, this, [this, emoji] { toggle(emoji); });
      flow->add(chip);
      // The reaction's title once it is known.
      new ViewWatch(chip, container_, [chip, emoji](ViewWatch& w) {
        const auto reaction = w.watch(emojiReactionProvider(emoji));
        // Until there is a title that isn't empty, the tooltip stays the emoji set above.
        if (reaction.hasValue() && reaction.value() && !reaction.value()->title.empty()) {
          chip->setToolTip(plainToolTip(QString::fromStdString(reaction.value()->title)));
        }
      });
    }
  }
  // The chips sit in a group of their own so that showMode() can hide the whole group.
  chipsGroup_ = new SettingsGroup(QString(), {chips_});
  body()->insertWidget(1, chipsGroup_);

  effects_ = new QWidget;
  effects_->setObjectName(QStringLiteral("reaction_effects"));
  auto* effectsColumn = new QVBoxLayout(effects_);
  effectsColumn->setContentsMargins(0, 0, 0, 0);
  effectsColumn->addWidget(new SectionHeader(strings.t(u"reaction_effects")));
  auto* strip = new QScrollArea;
  strip->setFrameShape(QFrame::NoFrame);
  strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setFixedHeight(84);
  strip->setWidgetResizable(true);
  auto* stripBox = new QWidget;
  stripBox->setAutoFillBackground(false);
  auto* stripRow = new QHBoxLayout(stripBox);
  stripRow->setContentsMargins(16, 8, 16, 8);
  stripRow->setSpacing(8);
  // The stretch stays the last item and pushes the thumbs to the left.
  stripRow->addStretch(1);
  strip->setWidget(stripBox);
  strip->viewport()->setAutoFillBackground(false);
  effectsColumn->addWidget(strip);
  effectsColumn->addWidget(new GroupHint(strings, u"reaction_effects_hint"));
  body()->insertWidget(2, effects_);
  // Set up only after chipsGroup_ and effects_ exist, because the callback ends in showMode(),
  // which uses both.
  new ViewWatch(effects_, container_, [this, stripRow, stripBox](ViewWatch& w) {
    const auto effects = w.watch(customReactionEffectsProvider);
    const bool shown = effects.hasValue() && !effects.value().empty();
    // Kept on the widget for showMode(), which combines it with the mode; either can change
    // without the other.
    effects_->setProperty("available", shown);
    // Only the stretch is in the row, so the thumbs are not built yet. A later run finds more than
    // one item and adds no duplicates. At most 20 are made.
    if (shown && stripRow->count() <= 1) {
      const auto& list = effects.value();
      for (std::size_t i = 0; i < list.size() && i < 20; ++i) {
        auto* thumb = new StickerThumb(container_, list[i], stripBox);
        thumb->setFixedSize(60, 60);
        // Inserted just before the stretch: the first thumb goes to index 0 when the row counts 1,
        // the second to index 1 when it counts 2.
        stripRow->insertWidget(stripRow->count() - 1, thumb);
      }
    }
    showMode();
  });
  showMode();
}

// Nothing is sent until save, and the chosen emoji are left alone, so going from "some" to "all"
// and back keeps the selection.
void ChatReactionsScreen::setMode(const QString& mode) {
  mode_ = mode;
  showMode();
}

void ChatReactionsScreen::showMode() {
  for (const auto& [value, row] : modes_) row->setOn(value == mode_);
  chipsGroup_->setVisible(mode_ == u"some");
  // The effects need both the "all" mode and something to show; before the property is first set
  // it reads as false.
  effects_->setVisible(mode_ == u"all" && effects_->property("available").toBool());
}

// chosen_ is what counts and the chip follows it. Taking an emoji out and putting it back moves it
// to the end: a, b becomes b, then b, a.
void ChatReactionsScreen::toggle(const std::string& emoji) {
  if (const auto at = std::find(chosen_.begin(), chosen_.end(), emoji); at == chosen_.end()) {
    chosen_.push_back(emoji);
  } else {
    chosen_.erase(at);
  }
  const bool on = std::find(chosen_.begin(), chosen_.end(), emoji) != chosen_.end();
  // After a click the chip already shows this state, but a direct call has not touched it. Setting
  // the check does not emit clicked, so this can't call itself again.
  if (QAbstractButton* button = chip(emoji)) button->setChecked(on);
}

QAbstractButton* ChatReactionsScreen::chip(const std::string& emoji) const {
  // Null for an emoji that has no chip, which toggle() allows for.
  return chips_->findChild<QAbstractButton*>(QString::fromStdString(emoji), Qt::FindDirectChildrenOnly);
}

// Both "some" and "none" are sent as a listed set, the latter an empty one, which the constructor
// reads back as "none". Choosing "some" with nothing selected and nothing kept therefore sends the
// same as "none".
std::shared_ptr<const ChatAvailableReactions> ChatReactionsScreen::choice() const {
  if (mode_ == u"all") return std::make_shared<const ChatAvailableReactionsAll>(kMaxReactionCount);
  std::vector<std::shared_ptr<const ReactionType>> reactions;
  if (mode_ == u"some") {
    for (const std::string& emoji : chosen_) reactions.push_back(std::make_shared<const ReactionTypeEmoji>(emoji));
    // The reactions without a chip go back after the emoji, so saving here does not take them away
    // from the chat.
    reactions.insert(reactions.end(), kept_.begin(), kept_.end());
  }
  return std::make_shared<const ChatAvailableReactionsSome>(std::move(reactions), kMaxReactionCount);
}

QCoro::Task<void> ChatReactionsScreen::save() {
  // A second tap while the first request is under way does nothing.
  if (saving_) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) co_return;
  // Set only after the account check, so leaving early for want of an account does not block later
  // attempts.
  saving_ = true;
  // Fixed before waiting, so chips tapped in the meantime do not change what is being sent.
  const auto reactions = choice();
  auto sending = guard(this, [&] { return account->send(SetChatAvailableReactions(chatId_, reactions)); });
  const auto sent = co_await sending;
  // The page may have been closed during the wait, and then saving_ and the other members must not
  // be touched.
  if (!isStillShown(self)) co_return;
  saving_ = false;
  // On failure the page stays open with its choices, and save can be tapped again.
  if (sent) Navigator::close(this);
}

// Builds the bar, a stack of four pages (progress, empty text, error, list) and the floating add
// button. refresh() alone picks the page, and it uses the widgets made here, so its first call has
// to come after them.
WelcomeMessagesScreen::WelcomeMessagesScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId)
    : account_(container.read(accountProvider)), chatId_(chatId) {
  setObjectName(QStringLiteral("welcomeMessages"));
  const Strings strings = stringsOf(context);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new AppBar(strings.t(u"welcome_messages"), this);
  auto* sweep = new QToolButton(bar);
  sweep->setObjectName(QStringLiteral("delete_all"));
  sweep->setAutoRaise(true);
  sweep->setFixedSize(40, 40);
  sweep->setToolTip(plainToolTip(strings.t(u"welcome_messages_delete_all")));
  connect(sweep, &QToolButton::clicked, this, [this] { spawn(removeAll(), "delete every welcome message"); });
  followTheme(sweep, [sweep](const Theme&) {
    // Painted at twice the size and marked as such, 48 pixels for 24 on the screen, so the glyph
    // stays sharp at high density.
    QPixmap picture(24 * 2, 24 * 2);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    paintGlyph(p, kSweep, QRectF(0, 0, 24, 24), onAppBarOf(sweep));
    // The painter must let go of the picture before the icon takes it.
    p.end();
    sweep->setIcon(QIcon(picture));
    sweep->setIconSize(QSize(24, 24));
  });
  bar->addAction(sweep);
  deleteAll_ = sweep;
  column->addWidget(bar);

  auto* body = new QWidget(this);
  stack_ = new QStackedLayout(body);
  progress_ = new BusySpinner(body);
  stack_->addWidget(progress_);
  empty_ = new Label(strings.t(u"welcome_messages_empty"), body);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  setInk(empty_, Ink::Hint);
  stack_->addWidget(empty_);
  const RetryBox retry = makeRetryBox(context, QStringLiteral("welcome_error"), Qt::AlignCenter,
                                      [this] { spawn(load(), "welcome messages"); });
  // Centred in the page, as the empty text is.
  error_ = new QWidget(body);
  auto* errorColumn = new QVBoxLayout(error_);
  errorColumn->addStretch(1);
  errorColumn->addWidget(retry.box);
  errorColumn->addStretch(1);
  // The box starts hidden, but here the stack decides whether the error is seen, so it is shown
  // once for good. This comes after it joined the column: shown without a parent it would open as
  // a window.
  retry.box->setVisible(true);
  errorText_ = retry.text;
  stack_->addWidget(error_);
  list_ = new AdminRowList(account_, body);
  list_->setObjectName(QStringLiteral("welcome_rows"));
  stack_->addWidget(list_);
  column->addWidget(body, 1);
  // Button 0 is the delete button that refresh() gives the rows, and -1 is the row itself. There
  // are no headers in this list, so no other value needs handling.
  list_->setOnTap([this](const AdminRow& row, int button) {
    if (button == 0) {
      spawn(remove(row.id), "delete a welcome message");
    } else if (button == -1) {
      spawn(edit(row.id), "edit a welcome message");
    }
  });

  auto* addButton = new QToolButton(this);
  addButton->setObjectName(QStringLiteral("add"));
  addButton->setToolTip(plainToolTip(strings.t(u"welcome_message_add")));
  addButton->setFixedSize(56, 56);
  addButton->setCursor(Qt::PointingHandCursor);
  addButton->setAutoRaise(true);
  followTheme(addButton, [addButton](const Theme& theme) {
    QPixmap picture(56 * 2, 56 * 2);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.scheme.primary);
    p.drawRoundedRect(QRectF(0, 0, 56, 56), 16, 16);
    paintGlyph(p, kAdd, QRectF(16, 16, 24, 24), theme.scheme.onPrimary);
    p.end();
    addButton->setIcon(QIcon(picture));
    // As large as the button itself, so the painted tile covers all of it; the glyph of 24 sits in
    // the middle with 16 around it.
    addButton->setIconSize(QSize(56, 56));
  });
  connect(addButton, &QToolButton::clicked, this, [this] { spawn(add(), "add a welcome message"); });
  add_ = addButton;

  if (account_) {
    // The revision's value does not matter, only that it changed: a new state of the list also
    // clears an earlier failure.
    subscription_ = account_->welcomeMessagesRevision.listen(this, [this](const std::int64_t&) {
      failed_ = false;
      refresh();
    });
  }
  // Shows a list the account already has, or the progress, without waiting for the request that
  // follows.
  refresh();
  spawn(load(), "welcome messages");
}

QAbstractButton* WelcomeMessagesScreen::deleteAllButton() const { return deleteAll_; }

void WelcomeMessagesScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).scheme.surface);
}

void WelcomeMessagesScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The add button is in no layout, so it is placed by hand at each resize: on a page of 400 by
  // 600 it goes to 328, 528. Raising it keeps it above the list.
  add_->move(width() - add_->width() - 16, height() - add_->height() - 16);
  add_->raise();
}

// Asks for the list but does not read the reply; the rows come from the account's stored list
// through the revision listener. Only failure is dealt with here.
QCoro::Task<void> WelcomeMessagesScreen::load() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  failed_ = false;
  // On a retry this turns the error page back into the progress before the request goes out.
  refresh();
  try {
    auto loading = account_->send(LoadChatWelcomeMessages(chatId_));
    co_await loading;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // With the page gone there is nobody to tell, so the failure is dropped.
    if (!isStillShown(self)) co_return;
    // Only failures known to asTdFailure() are shown in the page; others go on to whoever runs
    // this task.
    if (!asTdFailure(failure)) std::rethrow_exception(failure);
    // Without a list to show, the failure stays in place with a way to ask again.
    errorText_->setText(errorText(this, failure));
    failed_ = true;
    // The error page appears only if there is no stored list; with one, refresh() keeps showing
    // its rows.
    refresh();
  }
}

// Returns shared ownership, so the caller can go on using the message when the stored list
// changes. Null without an account, a list or a match.
std::shared_ptr<const WelcomeMessage> WelcomeMessagesScreen::message(std::int64_t id) const {
  const auto* list = account_ ? account_->welcomeMessages.find(chatId_) : nullptr;
  if (list == nullptr) return nullptr;
  for (const auto& entry : *list) {
    if (entry && entry->id == id) return entry;
  }
  return nullptr;
}

void WelcomeMessagesScreen::refresh() {
  const auto* list = account_ ? account_->welcomeMessages.find(chatId_) : nullptr;
  deleteAll_->setVisible(list != nullptr && !list->empty());
  // No list means it has not been loaded, which is not the same as an empty list: that one was
  // loaded and gets the empty text.
  if (list == nullptr) {
    stack_->setCurrentWidget(failed_ ? error_ : progress_);
    return;
  }
  const Strings strings = stringsOf(this);
  std::vector<AdminRow> rows;
  for (const auto& entry : *list) {
    if (!entry) continue;
    AdminRow row;
    row.id = entry->id;
    row.glyph = kWavingHand;
    row.title = contentPreview(entry->content.get(), strings).value_or(QString());
    row.titleLines = 3;
    // The position in this list is the number the tap handler gets, so delete has to stay at index
    // 0.
    row.buttons = {{kDelete, strings.t(u"delete"), false}};
    rows.push_back(std::move(row));
  }
  list_->rows()->reset(std::move(rows));
  // The cast gives both branches one type, as neither widget pointer converts to the other.
  stack_->setCurrentWidget(list->empty() ? static_cast<QWidget*>(empty_) : list_);
}

namespace {

std::shared_ptr<const InputMessageText> welcomeContent(const QString& text) {
  return std::make_shared<const InputMessageText>(formattedText(text.toStdString()), nullptr, false);
}

}  // namespace

QCoro::Task<void> WelcomeMessagesScreen::add() {
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  auto asking = promptText(this, strings.t(u"message_hint"), strings.t(u"welcome_message_add"));
  const std::optional<QString> text = co_await asking;
  // Cancelling or an empty text sends nothing. The order matters: account_ is a member, so it may
  // be read only after the page is known to be still there.
  if (!text || text->isEmpty() || !isStillShown(self) || !account_) co_return;
  const auto content = welcomeContent(*text);
  // The lambda refers to `content` in this coroutine's frame, which lives until the wait is over.
  // The new row is not added here; it appears with the next revision.
  auto adding = guard(this, [&] { return account_->send(AddChatWelcomeMessage(chatId_, content)); });
  co_await adding;
}

// `entry` keeps the message alive while `text` points into it. A tap on a message that is gone, or
// that isn't text, ends without a dialog.
QCoro::Task<void> WelcomeMessagesScreen::edit(std::int64_t messageId) {
  const auto entry = message(messageId);
  // Only text can be edited here; other kinds are only deleted.
  const auto* text = entry ? td_api::as<MessageText>(entry->content.get()) : nullptr;
  if (text == nullptr) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  PromptOptions options;
  // The text is copied before the dialog opens, so a change to the stored message during the wait
  // does not alter what is being edited.
  options.initial = text->text ? QString::fromStdString(text->text->text) : QString();
  options.multiline = true;
  auto asking = promptText(this, strings.t(u"message_hint"), strings.t(u"edit"), options);
  const std::optional<QString> answer = co_await asking;
  if (!answer || answer->isEmpty() || !isStillShown(self) || !account_) co_return;
  const auto content = welcomeContent(*answer);
  auto editing = guard(this, [&] { return account_->send(EditChatWelcomeMessage(chatId_, messageId, content)); });
  co_await editing;
}

QCoro::Task<void> WelcomeMessagesScreen::remove(std::int64_t messageId) {
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  ConfirmOptions options;
  options.destructive = true;
  auto asking = confirm(this, strings.t(u"delete"), options);
  // Declining and closing the page both end here with nothing sent.
  if (!co_await asking || !isStillShown(self) || !account_) co_return;
  auto removing = guard(this, [&] { return account_->send(DeleteChatWelcomeMessage(chatId_, messageId)); });
  co_await removing;
}

QCoro::Task<void> WelcomeMessagesScreen::removeAll() {
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  ConfirmOptions options;
  options.destructive = true;
  auto asking = confirm(this, strings.t(u"welcome_messages_delete_all"), options);
  if (!co_await asking || !isStillShown(self) || !account_) co_return;
  // One request for the whole chat, so messages this page has not shown yet are included.
  auto removing = guard(this, [&] { return account_->send(DeleteAllChatWelcomeMessages(chatId_)); });
  co_await removing;
}

// Asks for the suitable chats, offers them in a bottom sheet and sends the one picked. The account
// is held by value, which keeps it alive across the three waits, while the widget is only watched
// and may go away during each of them.
QCoro::Task<void> pickDiscussionGroup(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                      bool hasDiscussionGroup) {
  if (!account) co_return;
  QPointer<QWidget> view(context);
  auto listing = guard(context, [&] { return account->send(GetSuitableDiscussionChats()); });
  const auto listed = co_await listing;
  // Two separate checks: the first is a failed request, the second a reply without an object.
  if (!listed || !*listed || !isStillShown(view)) co_return;
  const Strings strings = stringsOf(view);
  auto* sheet = new ScrollSheet(QStringLiteral("discussion_sheet"), 0.7);
  if (hasDiscussionGroup) {
    auto* unlink = new SheetRow(MessageGlyph::PlaylistRemove, strings.t(u"discussion_unlink"), sheet);
    unlink->setObjectName(QStringLiteral("unlink"));
    unlink->setInk(SheetRow::Ink::Error);
    QObject::connect(unlink, &QAbstractButton::clicked, sheet,
                     [sheet] { Navigator::close(sheet, std::any(std::int64_t{0})); });
    sheet->addWidget(unlink);
  }
  if ((*listed)->chatIds.empty()) {
    auto* none = new SheetRow(std::nullopt, strings.t(u"discussion_none"), sheet);
    none->setObjectName(QStringLiteral("none"));
    // Disabled, so it serves as a line of text. The unlink row can still stand above it.
    none->setEnabled(false);
    sheet->addWidget(none);
  }
  const TelegramAccountLookup lookup(*account);
  AppScope* scope = AppScope::of(view);
  for (std::int64_t id : (*listed)->chatIds) {
    const auto chat = account->chats.value(id);
    // A chat the account does not hold is listed by its id, so it can still be picked.
    auto* row = new SheetRow(std::nullopt, chat ? chatTitle(*chat, lookup, strings) : QString::number(id), sheet);
    row->setObjectName(QStringLiteral("chat_%1").arg(id));
    // Outside an app scope there is no container to load avatars from, and the rows show only
    // their titles.
    if (scope != nullptr) row->setLeadingWidget(new ChatAvatar(scope->container(), id, 40, false));
    QObject::connect(row, &QAbstractButton::clicked, sheet, [sheet, id] { Navigator::close(sheet, std::any(id)); });
    sheet->addWidget(row);
  }
  auto picking = showBottomSheet<std::int64_t>(view, sheet);
  const std::optional<std::int64_t> picked = co_await picking;
  // Dismissing the sheet leaves the present link as it is.
  if (!picked || !isStillShown(view)) co_return;
  const std::int64_t discussion = *picked;
  auto setting = guard(view, [&] { return account->send(SetChatDiscussionGroup(chatId, discussion)); });
  const auto set = co_await setting;
  // The toast needs both a successful request and a view that outlived the wait.
  if (set && isStillShown(view)) showToast(view, strings.t(u"done"));
}

}  // namespace norvel
