/*
 * Runs the message input of one chat: it restores and saves the draft, offers suggestions, and
 * sends text, stickers, media and recordings. The widgets are built first and bind() then ties
 * them to an account and a chat, in an order that matters. After that a change of the input goes
 * through onChanged(), which sets timers on the account's clock for drafts, suggestions and link
 * previews. Answers come back in coroutines that check that the composer is still shown and, for
 * look-ups, that they are still wanted. State lives in members such as hasText_, editing_ and
 * replyTo_, and updateRow() derives from them what is visible.
 */
#include "app/features/composer/composer.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/recording/recording_files.h"
#include "app/core/recording/video_note_recorder.h"
#include "app/core/recording/voice_recorder.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/composer/bottom_action.h"
#include "app/features/composer/command_list.h"
#include "app/features/composer/composer_glyphs.h"
#include "app/features/composer/composer_input.h"
#include "app/features/composer/composer_panels.h"
#include "app/features/composer/composer_text.h"
#include "app/features/composer/emoji_sticker_suggestions.h"
#include "app/features/composer/media_panel.h"
#include "app/features/composer/mention_suggestions.h"
#include "app/features/composer/recording_views.h"
#include "app/features/composer/reference_bar.h"
#include "app/features/composer/schedule_time.h"
#include "app/features/composer/send_as_sheet.h"
#include "app/features/links/join_chat.h"
#include "app/features/links/link_services.h"
#include "app/routes/premium.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/draft_carrier.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/object_queries.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace norvel {
namespace {

constexpr int kSendAsAvatar = 28;
constexpr int kRowButton = 40;

// The text an edit starts from: the text of a text message, the caption of media that has
// one; null for anything else.
const td_api::FormattedText* editableText(const td_api::Message& message) {
  const td_api::MessageContent* content = message.content.get();
  if (const auto* text = td_api::as<td_api::MessageText>(content)) return text->text.get();
  return captionOf(content);
}

// Lets a missing reply or edit target pass through as "no id", so that callers need no null check.
std::optional<std::int64_t> idOf(const Composer::MessagePtr& message) {
  if (!message) return std::nullopt;
  return message->id;
}

QToolButton* rowButton(const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoRaise(true);
  button->setFixedSize(kRowButton, kRowButton);
  button->setIconSize(QSize(24, 24));
  button->setCursor(Qt::PointingHandCursor);
  // Pressing a button must not take the focus from the input. eventFilter() reads a focus coming
  // into the input as a return to typing and closes the media panel.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// A place in the row for a button another area puts there; hidden while it holds nothing.
QWidget* newSlot(const char* name, QWidget* parent) {
  auto* slot = new QWidget(parent);
  slot->setObjectName(QString::fromLatin1(name));
  auto* layout = new QHBoxLayout(slot);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  slot->hide();
  return slot;
}

// Counts hidden widgets too, unlike showsSomething(). It suits slots whose own visibility is
// switched while the button inside stays as it is.
bool holdsSomething(const QWidget* slot) { return slot->layout() != nullptr && slot->layout()->count() > 0; }

// Whether a child of the area's layout is not hidden.
bool showsSomething(const QWidget* area) {
  // Asks isHidden() and not isVisible(): a child of a hidden area is never visible, so an area
  // that was hidden once could not be shown again by this test.
  const QLayout* layout = area->layout();
  for (int i = 0; layout != nullptr && i < layout->count(); ++i) {
    const QWidget* widget = layout->itemAt(i)->widget();
    if (widget != nullptr && !widget->isHidden()) return true;
  }
  return false;
}

constexpr int kCommandListHeight = 220;
constexpr double kSheetShare = 0.6;
constexpr std::int64_t kMuteForever = 2147483647;

// "@name" followed by a blank and the query, over the whole text (line breaks included): an
// inline bot is asked, not the members. Gives the name and the query.
std::optional<std::pair<QString, QString>> inlineQueryOf(const QString& text) {
  // "@gif cats" gives "gif" and "cats", and "@gif " gives "gif" with an empty query. "@gif"
  // without the blank gives nothing, so scheduleSuggestions() goes on to look for a mention in it,
  // and "@ab x" gives nothing because the name is shorter than three characters.
  static const QRegularExpression pattern(QStringLiteral("^@([A-Za-z0-9_]{3,32}) (.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  return std::make_pair(match.captured(1), match.captured(2));
}

// The comparison is exact, letter case included. loadInline() uses it to tell whether the bot it
// holds is the one typed; a mismatch only costs another look-up.
bool hasActiveUsername(const td_api::User& user, const QString& username) {
  if (!user.usernames) return false;
  const std::string name = username.toStdString();
  const auto& active = user.usernames->activeUsernames;
  return std::find(active.begin(), active.end(), name) != active.end();
}

using CanMessagePtr = std::shared_ptr<const td_api::CanSendMessageToUserResult>;

// Whether the account may start writing to a user; none while it is asked and on failure.
// Asked again whenever a composer watches it anew.
const Family<std::int64_t, AsyncProvider<CanMessagePtr>> canMessageUserProvider(
    "canMessageUserProvider",
    [](const std::int64_t& userId) {
      return [userId](Ref ref) -> QCoro::Task<CanMessagePtr> {
        const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
        try {
          auto asking = account->send(td_api::CanSendMessageToUser(userId, false));
          co_return co_await asking;
        } catch (const TdException&) {
        }
        co_return CanMessagePtr();
      };
    },
    {.autoDispose = true});

// The composer's background: the raised colour with a hairline along its top.
class ComposerBackground final : public QWidget {
 public:
  explicit ComposerBackground(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const Theme& theme = themeOf(this);
    p.fillRect(rect(), theme.raised);
    // At least half a pixel high, so that a theme with a divider thickness of zero still gets its
    // line.
    p.fillRect(QRectF(0, 0, width(), std::max(0.5, theme.divider.thickness)), theme.divider.color);
  }
};

// Runs a request whose failure is not the user's business (typing, drafts, look-ups).
template <typename T>
QCoro::Task<void> quietly(QCoro::Task<T> task) {
  // The task is taken by value and so lives in this coroutine's frame until it is done. Only
  // TdException is swallowed; any other exception still reaches whoever runs the coroutine.
  try {
    co_await task;
  } catch (const TdException&) {
  }
}

// The text draft of the chat (or of its topic) the user wrote since `since` (Unix seconds): one
// still on its way to TDLib, else the chat's own draft dated from then on. Empty when none.
DraftCarrier::Draft newerDraftOf(const DraftCarrier& carrier, TelegramAccount& account, std::int64_t chatId,
                                 const MessageTopicPtr& topic, std::int64_t since) {
  // A waiting draft wins without a look at its date.
  if (auto waiting = carrier.pending(account.slot(), chatId, topic)) return std::move(*waiting);
  // With a topic the chat stays null, so only a waiting draft can be found there: the chat's own
  // draft does not belong to the topic.
  const std::shared_ptr<const td_api::Chat> chat = topic ? nullptr : account.chats.value(chatId);
  // A draft dated in the very second of `since` counts as newer, since the dates have no finer
  // step.
  if (!chat || !chat->draftMessage || chat->draftMessage->date < since) return {};
  const auto* text = td_api::as<td_api::DraftMessageContentText>(chat->draftMessage->content.get());
  if (text == nullptr || !text->text) return {};
  DraftCarrier::Draft draft{text->text->text, std::nullopt};
  if (const auto* reply = td_api::as<td_api::InputMessageReplyToMessage>(chat->draftMessage->replyTo.get())) {
    draft.replyTo = ReplyTarget(reply->messageId, reply->quote);
  }
  return draft;
}

// A text whose sending failed after its composer went (the chat closed) comes back as the chat's
// draft, where the user finds it on returning. A draft the user wrote since the send stays as
// written, after the failed text; one that holds the failed text already is left alone.
void keepUnsentText(DraftCarrier& carrier, const std::shared_ptr<TelegramAccount>& account, std::int64_t chatId,
                    const MessageTopicPtr& topic, const QString& text, std::optional<ReplyTarget> reply,
                    std::int64_t sentAt) {
  // If "Hello" failed and the user has written "Bye" since, the draft becomes "Hello", an empty
  // line and "Bye", with the reply of the newer draft. With nothing written since, "Hello" is
  // saved with its own reply.
  DraftCarrier::Draft newer = newerDraftOf(carrier, *account, chatId, topic, sentAt);
  const QString written = QString::fromStdString(newer.text).trimmed();
  if (written.contains(text)) return;
  if (written.isEmpty()) {
    carrier.save(account, chatId, topic, {text.toStdString(), std::move(reply)});
    return;
  }
  carrier.save(account, chatId, topic,
               {QString(text + QStringLiteral("\n\n") + written).toStdString(), std::move(newer.replyTo)});
}

}  // namespace

Composer::Composer(ProviderContainer& container, std::int64_t chatId, std::shared_ptr<const td_api::MessageTopic> topic,
                   Callbacks callbacks, QWidget* parent)
    : Composer(container, std::move(callbacks), parent) {
  // By now the other constructor has finished, so if bind() throws, the destructor runs on a
  // composer without an account. That is why the destructor tests account_ before it saves a
  // draft.
  bind(chatId, std::move(topic));
}

Composer::Composer(ProviderContainer& container, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), container_(container), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("composer"));
  buildFrame();
  buildSuggestionArea();
  // The link preview and the reply or edit bar come when first shown (previewCard(),
  // referenceBar()): most chats open without either.
  buildRow();
}

// Ties the built widgets to a chat; the steps build on each other. The hold and the timers need
// account_ for its clock, the draft lookup needs chatId_, topic_ and chat_, and the input is
// listened to only after the draft is in place.
void Composer::bind(std::int64_t chatId, std::shared_ptr<const td_api::MessageTopic> topic) {
  // Read first: without a ready account the composer stays unbound and throws.
  account_ = container_.read(accountProvider);
  chatId_ = chatId;
  topic_ = std::move(topic);
  chat_ = account_->chats.value(chatId_);
  holdActionButton();
  restoreDraft();
  listenToInput();
  loadChatExtras();
  followLooks();
  // Until here updateRow() returned at once. Whatever the steps above asked of it is done by the
  // single call below, when all the state it reads is there.
  building_ = false;
  updateRow();
  updateSuggestionArea();
  fitHeight();
}

// Two widgets share the place: background_ with the whole composer, and bottomAction_, which
// updateBottom() shows instead when writing is not possible. From the top, background_ holds the
// paid notice, the suggestions, the link preview, the reply or edit bar, the row and, while open,
// the media panel.
void Composer::buildFrame() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  background_ = new ComposerBackground(this);
  outer->addWidget(background_);
  bottomAction_ = new BottomAction(this);
  bottomAction_->hide();
  outer->addWidget(bottomAction_);
  column_ = new QVBoxLayout(background_);
  // One pixel is left free at the top for the hairline that ComposerBackground paints.
  column_->setContentsMargins(0, 1, 0, 0);
  column_->setSpacing(0);

  paidNotice_ = new Label(background_);
  paidNotice_->setObjectName(QStringLiteral("paid_notice"));
  paidNotice_->setAlignment(Qt::AlignHCenter);
  paidNotice_->setWordWrap(true);
  paidNotice_->setContentsMargins(12, 6, 12, 2);
  setInk(paidNotice_, Ink::Hint);
  paidNotice_->hide();
  column_->addWidget(paidNotice_);
}

void Composer::buildSuggestionArea() {
  suggestionArea_ = new QWidget(background_);
  suggestionArea_->setObjectName(QStringLiteral("suggestion_area"));
  // The command, inline and mention lists come into it in this order when they are first
  // needed: most chats open and close without any of them.
  suggestionsLayout_ = new QVBoxLayout(suggestionArea_);
  suggestionsLayout_->setContentsMargins(0, 0, 0, 0);
  suggestionsLayout_->setSpacing(0);
  suggestionArea_->hide();
  column_->addWidget(suggestionArea_);
}

// Creates the card on first use, so calling it is never a mere question; code that only wants to
// know whether there is a card tests previewCard_. The tooltip is set here because updateTexts()
// skips a card that does not exist yet.
DraftLinkPreview* Composer::previewCard() {
  if (previewCard_ == nullptr) {
    previewCard_ = new DraftLinkPreview(background_);
    previewCard_->hide();
    previewCard_->setOnClose([this] {
      // Closing only marks the preview as dismissed: linkPreview_ stays, updateRow() hides the
      // card, and send() turns the mark into a message without a preview. The mark is cleared once
      // the link is gone or another preview has been fetched.
      previewDismissed_ = true;
      updateRow();
    });
    previewCard_->closeButton()->setToolTip(plainToolTip(stringsOf(this).t(u"link_preview_remove")));
    // Over the reply bar and the row.
    QWidget* under = referenceBar_ != nullptr ? static_cast<QWidget*>(referenceBar_) : input_->parentWidget();
    // Inserting at the index of the widget below pushes that one down. Since the reference bar
    // goes in right above the row, card, bar and row end up in this order whichever of the two is
    // created first.
    column_->insertWidget(column_->indexOf(under), previewCard_);
  }
  return previewCard_;
}

// Created on first use like previewCard(). One bar serves both a reply and an edit; updateTexts()
// fills it and closeReference() decides which of them its close button ends.
ReferenceBar* Composer::referenceBar() {
  if (referenceBar_ == nullptr) {
    referenceBar_ = new ReferenceBar(background_);
    referenceBar_->hide();
    referenceBar_->setOnClose([this] { closeReference(); });
    referenceBar_->closeButton()->setToolTip(plainToolTip(stringsOf(this).t(u"close")));
    // Right over the row.
    column_->insertWidget(column_->indexOf(input_->parentWidget()), referenceBar_);
  }
  return referenceBar_;
}

// Builds what each chat needs at once and leaves slots for the rest. Widgets are aligned to the
// bottom, so that the buttons stay beside the last line while the input grows upwards, and only
// the input takes spare width.
void Composer::buildRow() {
  auto* row = new QWidget(background_);
  row->setObjectName(QStringLiteral("composer_row"));
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(6, 6, 6, 6);
  rowLayout->setSpacing(4);
  rowLayout_ = rowLayout;
  // The bot menu, send-as and AI buttons come when the chat first offers them (botMenuButton(),
  // sendAsButton(), aiButton()): most chats open without them.
  botMenuSlot_ = newSlot("bot_menu_slot", row);
  rowLayout->addWidget(botMenuSlot_, 0, Qt::AlignBottom);
  panelSlot_ = newSlot("panel_slot", row);
  panelToggle_ = rowButton("panel_toggle", panelSlot_);
  connect(panelToggle_, &QToolButton::clicked, this, [this] {
    catchAll("media panel", [this] {
      // Closing the panel with its button hands the focus back to the input. After opening it the
      // focus is left alone, because setPanelShown() has just given it to the panel.
      setPanelShown(!panelShown());
      if (!panelShown()) input_->setFocus(Qt::OtherFocusReason);
    });
  });
  panelSlot_->layout()->addWidget(panelToggle_);
  rowLayout->addWidget(panelSlot_, 0, Qt::AlignBottom);

  input_ = new ComposerInput(row);
  input_->setMaxLines(kMaxLines);
  setLook(input_, Look::CardField);
  rowLayout->addWidget(input_, 1, Qt::AlignBottom);
  aiSlot_ = newSlot("ai_slot", row);
  rowLayout->addWidget(aiSlot_, 0, Qt::AlignBottom);
  attachButton_ = rowButton("attach", row);
  connect(attachButton_, &QToolButton::clicked, this, [this] { spawn(attach(), "attach media"); });
  rowLayout->addWidget(attachButton_, 0, Qt::AlignBottom);
  // The action button, last in the row; holding it records once the chat is bound (the hold
  // runs on the account's clock).
  buildActionButton(row);
  rowLayout->addWidget(actionButton_, 0, Qt::AlignBottom);
  column_->addWidget(row);
}

// updateRow() calls this once a menu is offered and afterwards switches the button's visibility.
// The font is set at creation, since the theme handler in followLooks() could not reach a button
// that was not there.
QToolButton* Composer::botMenuButton() {
  if (botMenuButton_ == nullptr) {
    botMenuButton_ = new QToolButton(botMenuSlot_);
    botMenuButton_->setObjectName(QStringLiteral("bot_menu"));
    botMenuButton_->setAutoRaise(true);
    botMenuButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    botMenuButton_->setFixedHeight(kRowButton);
    botMenuButton_->setIconSize(QSize(22, 22));
    botMenuButton_->setCursor(Qt::PointingHandCursor);
    botMenuButton_->setFocusPolicy(Qt::NoFocus);
    botMenuButton_->hide();
    connect(botMenuButton_, &QToolButton::clicked, this, [this] { spawn(openBotMenu(), "bot menu"); });
    // First in its slot, before what other areas put there.
    static_cast<QBoxLayout*>(botMenuSlot_->layout())->insertWidget(0, botMenuButton_);
    const Theme& theme = themeOf(this);
    botMenuButton_->setFont(theme.font(theme.typography.labelLarge.size, QFont::DemiBold));
  }
  return botMenuButton_;
}

QToolButton* Composer::sendAsButton() {
  if (sendAsButton_ == nullptr) {
    QWidget* row = input_->parentWidget();
    sendAsButton_ = rowButton("send_as", row);
    sendAsAvatar_ = new Avatar(container_, Avatar::Data{.size = kSendAsAvatar}, sendAsButton_);
    // The avatar lies over the button and would swallow the clicks; this way they reach the button
    // below.
    sendAsAvatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Centred in the button: (40 - 28) / 2 leaves 6 pixels on each side.
    sendAsAvatar_->setGeometry((kRowButton - kSendAsAvatar) / 2, (kRowButton - kSendAsAvatar) / 2, kSendAsAvatar,
                               kSendAsAvatar);
    sendAsButton_->hide();
    connect(sendAsButton_, &QToolButton::clicked, this, [this] { spawn(pickSender(), "send as"); });
    // Between the bot menu and the panel toggle.
    rowLayout_->insertWidget(rowLayout_->indexOf(panelSlot_), sendAsButton_, 0, Qt::AlignBottom);
    sendAsButton_->setToolTip(plainToolTip(stringsOf(this).t(u"send_as")));
    sendAsButton_->setIcon(icon(Icon::Person, themeOf(this).hint, 24));
  }
  return sendAsButton_;
}

// Not hidden on creation, unlike the bot menu and send-as buttons: updateRow() shows or hides its
// slot instead, and the button follows.
QToolButton* Composer::aiButton() {
  if (aiButton_ == nullptr) {
    aiButton_ = rowButton("ai_tools", aiSlot_);
    connect(aiButton_, &QToolButton::clicked, this, [this] { spawn(aiTools(), "ai tools"); });
    // First in its slot, before what other areas put there.
    static_cast<QBoxLayout*>(aiSlot_->layout())->insertWidget(0, aiButton_);
    const Theme& theme = themeOf(this);
    aiButton_->setIcon(glyphs::icon(glyphs::kAutoAwesome, readableAccent(theme, theme.raised), 24));
    aiButton_->setToolTip(plainToolTip(stringsOf(this).t(u"ai_tools")));
  }
  return aiButton_;
}

void Composer::buildActionButton(QWidget* row) {
  actionButton_ = new ActionButton(row);
  connect(actionButton_, &QAbstractButton::clicked, this, [this] {
    catchAll("composer action", [this] {
      if (account_ == nullptr) return;  // not bound to a chat yet
      const ActionButton::Kind kind = actionButton_->kind();
      // While a recording runs, each click belongs to it, whatever the button shows: a locked
      // recording shows Send, and that click must not send text. Otherwise Mic and Camera go to
      // the recorder, and Send and Check both go to send(), which tells a new text from an edit
      // itself.
      if (recording() || kind == ActionButton::Kind::Mic || kind == ActionButton::Kind::Camera) {
        noteRecording().tapped();
        return;
      }
      spawn(send(), "send text");
    });
  });
  // Sending silently or later applies to a new text only, so there are no options during an edit
  // or with a blank input.
  actionButton_->setOnOptions([this] {
    if (!editing_ && hasText_) spawn(sendOptions(), "send options");
  });
}

// Must run after account_ is set, because clock() reads it. Only the start of a hold creates the
// recorder; a move or a release without one has nothing to act on and is ignored.
void Composer::holdActionButton() {
  actionButton_->setHold(
      {.began = [this] { catchAll("hold mic", [this] { noteRecording().holdBegan(); }); },
       .moved =
           [this](QPointF offset) {
             catchAll("slide mic", [this, offset] {
               if (notes_) notes_->holdMoved(offset);
             });
           },
       .ended =
           [this] {
             catchAll("release mic", [this] {
               if (notes_) notes_->holdEnded();
             });
           }},
      &clock());
}

void Composer::restoreDraft() {
  // The draft comes back before the composer listens, so restoring it is no change. One still
  // on its way to TDLib (typed as the client before this one closed) is newer than the cache's.
  if (const auto kept = container_.read(draftCarrierProvider)->pending(account_->slot(), chatId_, topic_)) {
    setText(QString::fromStdString(kept->text));
  } else if (chat_ && chat_->draftMessage) {
    if (const auto* draft = td_api::as<td_api::DraftMessageContentText>(chat_->draftMessage->content.get());
        draft && draft->text) {
      setText(QString::fromStdString(draft->text->text));
    }
  }
  // The text signals are not connected yet, so the state they would keep is set by hand.
  // savedDraft_ records the restored input as already saved. For a draft that is not text the
  // input is empty, its key is empty, and saveDraftNow() sees no change and leaves that draft
  // alone.
  lastText_ = text();
  hasText_ = !lastText_.trimmed().isEmpty();
  savedDraft_ = draftKey();
}

void Composer::listenToInput() {
  input_->setMenuBuilder([this](const QPoint& at) { return buildContextMenu(at); });
  input_->setOnEnter([this] {
    // Returning false leaves Enter to the input; true says that it has been used up for sending.
    if (!sendByEnter()) return false;
    spawn(send(), "send text");
    return true;
  });
  connect(input_, &QTextEdit::textChanged, this, [this] { catchAll("composer change", [this] { onTextChanged(); }); });
  connect(input_, &QTextEdit::cursorPositionChanged, this, [this] {
    catchAll("composer cursor", [this] {
      // A move of the cursor alone is a change too; a keystroke reports both and counts once.
      if (input_->toPlainText() == lastText_) onChanged();
    });
  });
  connect(input_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { fitHeight(); });
  // eventFilter() needs the input's focus and resize events, for which no signal is connected
  // here.
  input_->installEventFilter(this);
}

// Loads what a leading command word can offer. For a bot that is its command list. For another
// person it is the account's quick replies, asked for only with Premium and while the account
// holds none, and a failure there goes unseen. Groups, channels and Saved Messages load nothing.
void Composer::loadChatExtras() {
  if (!chat_) return;
  const TelegramAccount::UserPtr user = account_->privateUser(*chat_);
  if ((user && isBot(*user))) {
    spawn(loadBotInfo(user->id), "bot info");
  } else if (user && !account_->isSavedMessages(*chat_)) {
    const TelegramAccount::UserPtr me = account_->me();
    if (me && me->isPremium && account_->quickReplyShortcuts.empty()) {
      spawnIgnoringFailure(quietly(account_->send(td_api::LoadQuickReplyShortcuts())));
    }
  }
}

// Subscribes to the chat, the language and the theme. Buttons made on demand may not exist when a
// handler runs, hence the null checks; each of them takes its look from the current theme and
// strings when it is created.
void Composer::followLooks() {
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) { updateChat(w); });
  followTexts(this, [this] { updateTexts(); });
  followTheme(this, [this](const Theme& theme) {
    attachButton_->setIcon(icon(Icon::AttachFile, theme.hint, 24));
    if (aiButton_ != nullptr)
      aiButton_->setIcon(glyphs::icon(glyphs::kAutoAwesome, readableAccent(theme, theme.raised), 24));
    paidNotice_->setFont(theme.font(theme.typography.bodySmall));
    if (botMenuButton_ != nullptr)
      botMenuButton_->setFont(theme.font(theme.typography.labelLarge.size, QFont::DemiBold));
    updatePanelToggle();
    updateRow();
    if (sendAsButton_ != nullptr)
      sendAsButton_->setIcon(sendAsAvatar_->isHidden() ? icon(Icon::Person, theme.hint, 24) : QIcon());
  });
}

// The order matters: the recorder goes first, then the helpers that were given input_, then the
// timers that call back into this object, and last the draft is saved while the input can still be
// read. The text of an edit is never saved as a draft.
Composer::~Composer() {
  disposed_ = true;
  // Goes first: a note being recorded is neither sent nor kept.
  notes_.reset();
  delete mediaPanel_;
  mediaPanel_ = nullptr;
  // Set to null before the delete, so that nothing reached during it can find a half-destroyed
  // strip.
  delete std::exchange(emojiSuggestions_, nullptr);
  draftTimer_.reset();
  suggestTimer_.reset();
  previewTimer_.reset();
  // Leaving within the draft delay still keeps what was typed (a composer never bound has none).
  if (account_ != nullptr && !editing_) saveDraftNow();
}

// Created with the first recording. Account, chat and topic are handed over at that moment, so it
// must not be called before bind(); the click handler of the action button checks for that.
ComposerRecording& Composer::noteRecording() {
  if (!notes_) {
    notes_ = std::make_unique<ComposerRecording>(ComposerRecording::Host{
        .composer = this,
        .container = &container_,
        .account = account_,
        .chatId = chatId_,
        .topic = topic_,
        .actionButton = actionButton_,
        .placeLine =
            [this](RecordingInfo* line) {
              // In the row right after the input, which the line takes the place of.
              QWidget* row = input_->parentWidget();
              auto* layout = static_cast<QHBoxLayout*>(row->layout());
              // The line gets the same stretch as the input. updateRow() shows one and hides the
              // other, so the line fills just the width the input had.
              layout->insertWidget(layout->indexOf(input_) + 1, line, 1, Qt::AlignBottom);
            },
        .updateRow = [this] { updateRow(); },
        .handOverReply = [this] { return handOverReply(); },
    });
  }
  return *notes_;
}

// The recorder calls this when it needs the reply for its note. The target is built before
// onCancelReply runs, because that callback may clear replyTo_ through setTargets().
std::optional<ReplyTarget> Composer::handOverReply() {
  std::optional<ReplyTarget> replyId;
  if (replyTo_) replyId = replyTargetOf(replyTo_->id);
  if (callbacks_.onCancelReply) callbacks_.onCancelReply();
  if (callbacks_.onSent) callbacks_.onSent();
  return replyId;
}

const std::vector<int>& Composer::amplitudes() const {
  // The method returns a reference, so the empty answer needs an object that outlives the call.
  static const std::vector<int> none;
  return notes_ ? notes_->amplitudes() : none;
}

// Reads account_ without a check: valid only after bind().
Clock& Composer::clock() const { return account_->clock(); }

bool Composer::sendByEnter() const {
  try {
    return container_.read(settingsProvider).sendByEnter;
  } catch (...) {
    return true;  // no settings in this window: the default
  }
}

QTextEdit* Composer::input() const { return input_; }

QString Composer::text() const { return input_->toPlainText(); }

// setPlainText() leaves the cursor at the start, where typing would go before the restored text.
// Once the input is listened to, this also counts as a change: setText(QString()) runs
// onChanged(), which updates the row, plans a draft save and clears suggestions and the link
// preview.
void Composer::setText(const QString& text) {
  input_->setPlainText(text);
  QTextCursor cursor = input_->textCursor();
  cursor.movePosition(QTextCursor::End);
  input_->setTextCursor(cursor);
}

// Adds the quoted part of the message if the owner supplies one. Callers build the target before
// they call onCancelReply, after which the reply may be gone.
std::optional<ReplyTarget> Composer::replyTargetOf(std::optional<std::int64_t> messageId) const {
  if (!messageId) return std::nullopt;
  return ReplyTarget(*messageId, callbacks_.replyQuote ? callbacks_.replyQuote(*messageId) : nullptr);
}

// What counts as the same draft: the exact text and the id of the message replied to. A blank
// input gives the empty key even with a reply chosen, so "  " and "" are equal and a reply alone
// is not kept as a draft.
std::pair<QString, std::optional<std::int64_t>> Composer::draftKey() const {
  const QString now = text();
  if (now.trimmed().isEmpty()) return {QString(), std::nullopt};
  return {now, idOf(replyTo_)};
}

void Composer::onTextChanged() {
  // Has to come first: onChanged() works on lastText_, and the cursor handler compares the input
  // with it.
  lastText_ = input_->toPlainText();
  onChanged();
}

// The common path for a changed text and a moved cursor. Commands follow at once, while the draft,
// the other suggestions and the preview wait for their timers. Nothing here may assume that the
// text differs from last time.
void Composer::onChanged() {
  if (!stripWanted_) {
    // The strip comes with the input's first change, and takes that change as its first.
    stripWanted_ = true;
    updateSuggestionArea();
    if (emojiSuggestions_ != nullptr) emojiSuggestions_->follow();
  }
  const QString& now = lastText_;
  const bool has = !now.trimmed().isEmpty();
  // updateRow() depends only on whether there is text, not on which, so it runs when that flips
  // and not on each keystroke.
  if (has != hasText_) {
    hasText_ = has;
    updateRow();
  }
  if (has) {
    const Clock::TimePoint at = clock().now();
    // At most one typing notice per kTypingGap, however fast the typing. The time is noted before
    // the request is sent, so a failed one is not repeated at once. Blank text sends none.
    if (!lastTyping_ || at - *lastTyping_ > kTypingGap) {
      lastTyping_ = at;
      spawnIgnoringFailure(
          quietly(ChatActions::sendTyping(*account_, chatId_, topic_, std::make_shared<td_api::ChatActionTyping>())));
    }
  }
  if (!editing_) scheduleDraft();
  scheduleSuggestions();
  schedulePreview();
}

void Composer::scheduleDraft() {
  // Assigning a new timer drops the one before, so the wait starts again with each change and the
  // draft is saved once the input has rested for kDraftDelay.
  draftTimer_ = clock().singleShot(kDraftDelay, this, [this] { saveDraftNow(); });
}

// Called by the timer and by the destructor. The new key is remembered before the save, so calling
// it twice for one text saves once. After a send the emptied input has the empty key, which
// differs from the saved one, and so the old draft is overwritten with an empty one.
void Composer::saveDraftNow() {
  if (editing_) return;
  auto key = draftKey();
  // An input nobody touched leaves the chat's draft as it is (a voice or rich draft, a text
  // draft's formatting and reply included).
  if (key == savedDraft_) return;
  savedDraft_ = key;
  // The account's client closed under the page (TDLib started again): the draft goes to the
  // slot's account signed in now, or waits in the carrier for the next one, so that what was
  // typed is not lost.
  std::shared_ptr<TelegramAccount> target = account_;
  if (target->client().isClosed()) {
    try {
      const std::shared_ptr<TelegramAccount> now = container_.read(accountProvider);
      // Only an account in the same slot may take the draft: another slot holds another user, who
      // must not get this text.
      if (now->slot() == target->slot()) target = now;
    } catch (const StateError&) {
      // None is ready yet: the carrier hands the draft to the slot's next account.
    }
  }
  container_.read(draftCarrierProvider)
      ->save(target, chatId_, topic_, {key.first.toStdString(), replyTargetOf(key.second)});
}

// Decides from the text what to look up. Commands are filtered at once from what is already
// loaded. Inline results and members need a request, so they wait for kSuggestionDelay. An inline
// query takes the whole text and rules out a mention; a mention is looked for only in the part
// before the cursor.
void Composer::scheduleSuggestions() {
  suggestTimer_.reset();
  updateCommands();
  // Raised on every change, so that the answer of a look-up still under way is dropped.
  const std::uint64_t seq = ++suggestSeq_;
  const QStringView whole(lastText_);
  const std::optional<std::pair<QString, QString>> inlineQuery = inlineQueryOf(lastText_);
  std::optional<QString> mention;
  if (!inlineQuery) {
    const int cursor = input_->textCursor().position();
    // A cursor outside the text, possible while the two are out of step, falls back to the whole
    // text.
    const QStringView before = cursor >= 0 && cursor <= whole.size() ? whole.left(cursor) : whole;
    mention = mentionQuery(before);
  }
  // Old lists go at once and do not wait for the timer. While a query is still being typed they
  // stay until the new answer replaces them, so the area does not flicker.
  if (!inlineQuery && !mention) {
    if (!mentions_.empty()) setMentions({});
    if (inlineResults_ || inlineBot_) setInlineResults(nullptr, nullptr);
  }
  if (!mention && !inlineQuery && !suggestionLookup_) return;
  suggestTimer_ = clock().singleShot(kSuggestionDelay, this, [this, seq, mention, inlineQuery] {
    if (seq != suggestSeq_) return;
    // Members are asked only in groups; elsewhere an "@" leads to no request.
    if (mention && chat_ && account_->isGroup(*chat_)) spawn(loadMentions(chatId_, *mention, seq), "mentions");
    if (inlineQuery) spawn(loadInline(inlineQuery->first, inlineQuery->second, seq), "inline results");
    if (suggestionLookup_) suggestionLookup_(*this, seq);
  });
}

// Two requests in a row: the bot by its name, then its answer to the query. The account and chat
// id are held as locals and `self` watches the widget, because the composer may be gone when a
// co_await returns. After each wait the number `seq` is compared, so an answer to older typing is
// dropped.
QCoro::Task<void> Composer::loadInline(QString username, QString query, std::uint64_t seq) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  std::shared_ptr<const td_api::User> bot = inlineBot_;
  // Typing on after the name keeps the bot, so "@gif ca" and then "@gif cat" look it up only once.
  if (!bot || !hasActiveUsername(*bot, username)) {
    auto finding = ComposeActions::inlineBot(*account, username.toStdString());
    bot = co_await finding;
  }
  if (!isStillShown(self) || seq != suggestSeq_) co_return;
  // No such bot: results of an earlier one must not stay under a name they do not belong to. A
  // failed query further down is different and leaves the shown results as they are.
  if (!bot) {
    setInlineResults(nullptr, nullptr);
    co_return;
  }
  std::shared_ptr<const td_api::InlineQueryResults> results;
  try {
    auto asking = ComposeActions::inlineResults(*account, bot->id, chatId, query.toStdString());
    results = co_await asking;
  } catch (const TdException& e) {
    debugLog(std::string("suggestions failed: ") + e.what());
    co_return;
  }
  if (!isStillShown(self) || seq != suggestSeq_) co_return;
  // Kept together with its results: loadMoreInline() must ask for the next page with this query
  // and not with what has been typed since.
  inlineQuery_ = query.toStdString();
  if (!mentions_.empty()) setMentions({});
  setInlineResults(std::move(bot), std::move(results));
}

// Fetches the page after the held one and appends it. An empty next offset means that there is
// none.
QCoro::Task<void> Composer::loadMoreInline() {
  if (!inlineBot_ || !inlineResults_ || inlineResults_->nextOffset.empty()) co_return;
  const std::shared_ptr<const td_api::InlineQueryResults> held = inlineResults_;
  const std::string offset = held->nextOffset;
  // One request per offset: a fling past the end asks for the page once.
  if (inlineMoreAsked_ == offset) co_return;
  // Noted before the wait, so scroll events arriving meanwhile find it. It is not cleared after a
  // failure: that offset is asked for again only once setInlineResults() has reset it.
  inlineMoreAsked_ = offset;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  std::shared_ptr<const td_api::InlineQueryResults> page;
  try {
    auto asking = ComposeActions::inlineResults(*account, inlineBot_->id, chatId_, inlineQuery_, offset);
    page = co_await asking;
  } catch (const TdException& e) {
    debugLog(std::string("inline more failed: ") + e.what());
    co_return;
  }
  // Only onto the results it was asked for: a new query since then, even one whose next offset
  // reads the same, drops the page.
  if (!isStillShown(self) || !page || inlineResults_ != held || inlineResults_->nextOffset != offset) co_return;
  // The held results are shared and constant, so the longer list is a new object. Holding 50
  // results and receiving 20 gives 70 in their old order, with the page's next offset, from which
  // the following call goes on.
  std::vector<std::shared_ptr<const td_api::InlineQueryResult>> all = held->results;
  all.insert(all.end(), page->results.begin(), page->results.end());
  auto merged =
      std::make_shared<td_api::InlineQueryResults>(page->inlineQueryId, page->button, std::move(all), page->nextOffset);
  // Assigned directly and not through setInlineResults(), which would also replace the bot and
  // forget the offset asked for last.
  inlineResults_ = std::move(merged);
  if (inlineList_ != nullptr || inlineResults_ != nullptr) inlineList()->setResults(inlineResults_);
  updateSuggestionArea();
}

// Dresses quick replies as bot commands, so that the same list can show them: the shortcut's name
// becomes the command and a preview of its first message the description. Offered only in a
// private chat with a person; bots have commands of their own. sendCommand() finds the shortcut
// again by its name.
std::vector<Composer::CommandPtr> Composer::quickReplyCommands() const {
  std::vector<CommandPtr> commands;
  if (!chat_) return commands;
  const TelegramAccount::UserPtr user = account_->privateUser(*chat_);
  if (!user || (user && isBot(*user)) || account_->isSavedMessages(*chat_)) return commands;
  const Strings strings = stringsOf(this);
  auto add = [&](const td_api::QuickReplyShortcut& shortcut) {
    // These two shortcuts are not offered as commands.
    if (shortcut.name == "hello" || shortcut.name == "away") return;
    std::optional<QString> preview;
    if (shortcut.firstMessage) preview = contentPreview(shortcut.firstMessage->content.get(), strings);
    QString description = preview.value_or(QString());
    description.replace(u'\n', u' ');
    description.replace(u'\r', u' ');
    commands.push_back(std::make_shared<td_api::BotCommand>(shortcut.name, description.toStdString(), false));
  };
  for (const auto& [id, shortcut] : account_->quickReplyShortcuts) {
    if (shortcut) add(*shortcut);
  }
  return commands;
}

// Creates the list on first use and fills it with the commands already found, so the caller that
// triggers it need not care whether it is new. Index 0 keeps it above the other lists.
CommandList* Composer::commandList() {
  if (commandList_ == nullptr) {
    commandList_ = new CommandList(kCommandListHeight, suggestionArea_);
    commandList_->hide();
    commandList_->setOnChosen([this](CommandPtr command) { spawn(sendCommand(std::move(command)), "send command"); });
    commandList_->setCommands(commandSuggestions_);
    suggestionsLayout_->insertWidget(0, commandList_);
  }
  return commandList_;
}

InlineResultsPanel* Composer::inlineList() {
  if (inlineList_ == nullptr) {
    inlineList_ = new InlineResultsPanel(container_, suggestionArea_);
    inlineList_->hide();
    inlineList_->setOnPick([this](QString resultId) {
      // The query id is read when the user picks and not when the list is made, because the
      // results have usually been replaced since.
      if (!inlineResults_) return;
      spawn(sendInlineResult(inlineResults_->inlineQueryId, std::move(resultId)), "send inline result");
    });
    inlineList_->setOnLoadMore([this] { spawn(loadMoreInline(), "inline more"); });
    inlineList_->setResults(inlineResults_);
    // Second place, or first while there is no command list; that one goes in at 0 later and
    // pushes this down, so the order holds either way.
    suggestionsLayout_->insertWidget(commandList_ != nullptr ? 1 : 0, inlineList_);
  }
  return inlineList_;
}

MentionSuggestions* Composer::mentionList() {
  if (mentionList_ == nullptr) {
    mentionList_ = new MentionSuggestions(account_, suggestionArea_);
    mentionList_->hide();
    mentionList_->setOnChosen([this](MentionSuggestions::UserPtr user) {
      catchAll("pick mention", [this, &user] {
        if (user) pickMention(*user);
      });
    });
    mentionList_->setCandidates(mentions_);
    suggestionsLayout_->addWidget(mentionList_);
  }
  return mentionList_;
}

// Filters the commands by the start of the typed word: "ST" is lowered to "st" and keeps "start"
// and "stats" but not "best". Once a bot's information is there its commands are the only source,
// even if it has none.
void Composer::updateCommands() {
  std::vector<CommandPtr> next;
  if (const std::optional<QString> word = commandWord(lastText_)) {
    const std::vector<CommandPtr> candidates = botInfo_ ? botInfo_->commands : quickReplyCommands();
    const QString typed = word->toLower();
    for (const CommandPtr& command : candidates) {
      if (command && QString::fromStdString(command->command).startsWith(typed)) next.push_back(command);
    }
  }
  // Nothing before and nothing now, the usual case while typing plain text: returning here also
  // avoids creating the list for nothing.
  if (next.size() == commandSuggestions_.size() && next.empty()) return;
  commandSuggestions_ = std::move(next);
  commandList()->setCommands(commandSuggestions_);
  updateSuggestionArea();
}

QCoro::Task<void> Composer::loadMentions(std::int64_t chatId, QString query, std::uint64_t seq) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  std::vector<MemberPtr> found;
  try {
    auto asking = ComposeActions::mentionCandidates(*account, chatId, topic_, query.toStdString());
    found = co_await asking;
  } catch (const TdException& e) {
    debugLog(std::string("suggestions failed: ") + e.what());
    co_return;
  }
  // The same check as in loadInline(): the list must match the text as it is now. After a failure
  // the list shown so far stays.
  if (!isStillShown(self) || seq != suggestSeq_) co_return;
  setMentions(std::move(found));
}

void Composer::setMentions(std::vector<MemberPtr> mentions) {
  mentions_ = std::move(mentions);
  // An empty answer does not create the list, but it does empty an existing one.
  if (mentionList_ != nullptr || !mentions_.empty()) mentionList()->setCandidates(mentions_);
  updateSuggestionArea();
}

void Composer::updateSuggestionArea() {
  // One list at a time: the commands before the mentions, the emoji strip only when neither
  // shows, no inline results are held and no message is being edited.
  if (commandList_ != nullptr) commandList_->setVisible(!commandSuggestions_.empty());
  // Held results count as inline even when the panel has no form to show them in. Then neither the
  // panel nor the mentions show, and the strip stays away too.
  const bool inlineShown = commandSuggestions_.empty() && inlineResults_ != nullptr;
  if (inlineList_ != nullptr) inlineList_->setVisible(inlineShown && inlineList_->form() != InlineResultsPanel::Form::None);
  const bool noMentions = mentionList_ == nullptr || mentionList_->users().empty();
  if (mentionList_ != nullptr) mentionList_->setVisible(commandSuggestions_.empty() && !inlineShown && !noMentions);
  const bool strip = commandSuggestions_.empty() && noMentions && !inlineResults_ && !editing_;
  // stripWanted_ is set by the first change of the input, so a chat that is only read never builds
  // the strip.
  if (strip && stripWanted_ && emojiSuggestions_ == nullptr) {
    emojiSuggestions_ = new EmojiStickerSuggestions(
        container_, input_, chatId_,
        [this](std::shared_ptr<const td_api::Sticker> sticker) {
          spawn(sendSticker(std::move(sticker)), "send sticker");
        },
        suggestionArea_);
    // The strip finds its stickers later and shows or hides itself then, so the area around it has
    // to be looked at again each time.
    emojiSuggestions_->setOnChanged([this] { suggestionArea_->setVisible(showsSomething(suggestionArea_)); });
    static_cast<QVBoxLayout*>(suggestionArea_->layout())->addWidget(emojiSuggestions_);
  } else if (!strip && emojiSuggestions_ != nullptr) {
    // Its pending load and its suggestions go with it.
    delete std::exchange(emojiSuggestions_, nullptr);
  }
  // Comes last, since it reads the visibility set above. An area whose children are all hidden
  // must be hidden as well, or it would stay as an empty widget in the column.
  suggestionArea_->setVisible(showsSomething(suggestionArea_));
}

// Replaces the "@" before the cursor and what was typed after it with the chosen name. In "hi @an"
// with the cursor at 6 the "@" is found at 3, and positions 3 to 6 become "@anna" and a blank.
void Composer::pickMention(const td_api::User& user) {
  const QString whole = text();
  const int cursor = std::clamp(input_->textCursor().position(), 0, static_cast<int>(whole.size()));
  const qsizetype at = cursor > 0 ? whole.lastIndexOf(u'@', cursor - 1) : -1;
  if (at < 0) return;
  QTextCursor edit(input_->document());
  edit.setPosition(static_cast<int>(at));
  edit.setPosition(cursor, QTextCursor::KeepAnchor);
  // One edit block makes the deletion and both insertions a single undo step, and the text signal
  // comes once for all of them.
  edit.beginEditBlock();
  QTextCharFormat plain = edit.charFormat();
  // The text replaced may itself carry the marks of an older mention; without clearing them the
  // blank and the text typed next would count as part of a name.
  plain.clearProperty(ComposerInput::kMentionUser);
  plain.clearProperty(ComposerInput::kMentionName);
  const std::string username = user.usernames && !user.usernames->activeUsernames.empty()
                                   ? user.usernames->activeUsernames.front()
                                   : std::string();
  const QString name = username.empty() ? QString::fromStdString(user.firstName)
                                        : QStringLiteral("@") + QString::fromStdString(username);
  // Both kinds are kept as spans: the parser of the sent text never sees a name.
  QTextCharFormat mention = plain;
  // The id is stored only for a user without a username. With one it is 0, because the text
  // "@name" already says who is meant.
  mention.setProperty(ComposerInput::kMentionUser, QVariant::fromValue<qint64>(username.empty() ? user.id : 0));
  mention.setProperty(ComposerInput::kMentionName, name);
  edit.insertText(name, mention);
  edit.insertText(QStringLiteral(" "), plain);
  edit.endEditBlock();
  input_->setTextCursor(edit);
  // Otherwise the next characters could take over the format of the mention. The piece would no
  // longer equal the stored name, and markedText() would send it as plain text.
  input_->setCurrentCharFormat(plain);
  setMentions({});
}

// Gives the text with each mention replaced by the single character kMentionMark, and lists the
// names in the same order. "hi @anna ok" with a picked "@anna" gives "hi ", one mark and " ok",
// and one entry in `names`. The n-th mark always belongs to the n-th entry; send(),
// setMarkedText() and composeText() rely on that.
QString Composer::markedText(std::vector<MentionName>& names) const {
  QString out;
  names.clear();
  for (QTextBlock block = input_->document()->begin(); block.isValid(); block = block.next()) {
    if (block != input_->document()->begin()) out += u'\n';
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QString piece = fragment.text();
      const QTextCharFormat format = fragment.charFormat();
      // A mention counts only while its characters are still the name inserted.
      if (format.hasProperty(ComposerInput::kMentionName) &&
          piece == format.property(ComposerInput::kMentionName).toString()) {
        out += QChar(kMentionMark);
        names.push_back({piece, format.property(ComposerInput::kMentionUser).toLongLong()});
        continue;
      }
      for (const QChar c : piece) {
        // A mark typed by the user stays itself.
        if (c == QChar(kMentionMark)) names.push_back({QString(c), 0});
        out += c;
      }
    }
  }
  return out;
}

// The reverse of markedText(), used to bring back a text whose sending failed. Plain characters
// gather in `run` and are inserted in one go before each mention; each mention gets its format
// back, so that it is sent as one the next time.
void Composer::setMarkedText(const QString& marked, const std::vector<MentionName>& names) {
  input_->clear();
  QTextCursor edit(input_->document());
  QTextCharFormat plain = edit.charFormat();
  plain.clearProperty(ComposerInput::kMentionUser);
  plain.clearProperty(ComposerInput::kMentionName);
  edit.beginEditBlock();
  std::size_t next = 0;
  QString run;
  for (const QChar c : marked) {
    if (c == QChar(kMentionMark) && next < names.size()) {
      const MentionName& name = names[next++];
      // An entry that equals the mark stands for a character the user typed: it is used up, to
      // stay in step, and goes into the run as it is.
      if (name.text != QString(c)) {
        edit.insertText(std::exchange(run, QString()), plain);
        QTextCharFormat mention = plain;
        mention.setProperty(ComposerInput::kMentionUser, QVariant::fromValue<qint64>(name.userId));
        mention.setProperty(ComposerInput::kMentionName, name.text);
        edit.insertText(name.text, mention);
        continue;
      }
    }
    run += c;
  }
  // Inserts what follows the last mention, or the whole text when there was none.
  edit.insertText(run, plain);
  edit.endEditBlock();
  input_->setTextCursor(edit);
  input_->setCurrentCharFormat(plain);
}

// Reads the formatting while each name is still one mark, then puts the names in with
// withMentions(). A name such as "@my_test_bot" therefore cannot have its underscores taken for
// markup. Without names the text is parsed as it is.
std::shared_ptr<const td_api::FormattedText> Composer::composeText(const QString& marked,
                                                                   std::vector<MentionName> names) const {
  const std::string text = marked.toStdString();
  if (names.empty()) return formattedText(text);
  if (auto parsed = withMentions(*formattedText(text), names)) return parsed;
  // The parser moved a mark (one inside a link's address, say): the text goes out unparsed.
  return withMentions(*plainText(text), names);
}

// Decides whether the chat can be written to. If `label` gets set, the bar with that label
// replaces the whole composer, and `tap`, where given, is what a press does; without a label the
// composer shows, perhaps with a notice about paid messages. The first branch that fits wins, so
// joining comes before all questions of permission.
void Composer::updateBottom() {
  const td_api::Chat* chat = chat_.get();
  std::optional<QString> label;
  std::function<void()> tap;
  QString notice;
  const Strings strings = stringsOf(this);
  if (chat != nullptr) {
    const TelegramAccount::UserPtr user = account_->privateUser(*chat);
    const bool channel = isChannel(*chat);
    // Only a private chat counts as blocked here. It is taken out of canSend, so that such a chat
    // reaches the branch with the unblock label.
    const bool blocked = user && chat->blockList != nullptr;
    const bool canSend = account_->canSendMessages(*chat) && !blocked;
    if (!account_->isMember(*chat) && (channel || account_->isGroup(*chat))) {
      label = strings.t(channel ? u"join_channel" : u"join_group");
      tap = [this] {
        // Copied before the request starts: it may outlast the composer and must not depend on its
        // members.
        const std::shared_ptr<TelegramAccount> account = account_;
        const std::int64_t chatId = chatId_;
        spawn(joinChatChecked(this, account, [account, chatId] { return account->send(td_api::JoinChat(chatId)); }),
              "join chat");
      };
    } else if (canSend) {
      const td_api::CanSendMessageToUserResult* result = canMessage_.get();
      if (td_api::is<td_api::CanSendMessageToUserResultUserRestrictsNewChats>(result)) {
        label = strings.t(u"user_premium_only");
        tap = [this] { spawn(open(this, routes::premium::Info{}), "premium info"); };
      } else if (td_api::is<td_api::CanSendMessageToUserResultUserIsDeleted>(result)) {
        label = strings.t(u"deleted_account");
      } else if (const auto* paid = td_api::as<td_api::CanSendMessageToUserResultUserHasPaidMessages>(result);
                 paid && paid->outgoingPaidMessageStarCount > 0) {
        notice = strings.t(u"paid_messages_cost",
                           {{QStringLiteral("n"), QString::number(paid->outgoingPaidMessageStarCount)}});
      }
    } else if (channel) {
      const bool muted = account_->isMuted(*chat);
      label = strings.t(muted ? u"unmute" : u"mute");
      // The state is captured together with the label, so a tap does what the label said when it
      // was shown, even if the chat has changed since.
      tap = [this, muted] {
        const std::shared_ptr<TelegramAccount> account = account_;
        const TelegramAccount::ChatPtr target = chat_;
        if (!target) return;
        const std::int64_t muteFor = muted ? 0 : kMuteForever;
        spawn(guard(this, [account, target, muteFor] { return ChatActions::setMuted(*account, target, muteFor); }),
              "mute channel");
      };
    } else if (td_api::is<td_api::ChatTypeSecret>(chat->type.get())) {
      const auto secret = account_->secretChatOf(*chat);
      // A secret chat that cannot be found counts as pending and not as closed.
      const bool closed = secret && td_api::is<td_api::SecretChatStateClosed>(secret->state.get());
      label = strings.t(closed ? u"secret_closed" : u"secret_pending");
    } else if (user && td_api::is<td_api::UserTypeDeleted>(user->type.get())) {
      label = strings.t(u"deleted_account");
    } else if (blocked) {
      label = strings.t(u"unblock");
      tap = [this, userId = user->id] {
        const std::shared_ptr<TelegramAccount> account = account_;
        spawn(guard(this,
                    [account, userId] {
                      return PrivacyActions::setBlocked(*account, std::make_shared<td_api::MessageSenderUser>(userId),
                                                        false);
                    }),
              "unblock");
      };
    } else {
      label = strings.t(u"cannot_send");
    }
  }
  // A label without a tap, such as the one for a deleted account, hands over an empty function,
  // which also replaces the action of an earlier label.
  if (label) bottomAction_->setAction(*label, std::move(tap));
  bottomAction_->setVisible(label.has_value());
  background_->setVisible(!label.has_value());
  paidNotice_->setText(notice);
  paidNotice_->setVisible(!notice.isEmpty());
}

// A menu button with a URL takes precedence over the commands. A bot with both but no screen for
// mini-apps gets no menu at all, just as openBotMenu() would open nothing for it.
bool Composer::botMenuOffered() const {
  if (!botInfo_) return false;
  const bool url = botInfo_->menuButton && !botInfo_->menuButton->url.empty();
  // A mini-app can only open once its screen is installed.
  if (url) return static_cast<bool>(linkServicesOf(this).openInlineWebApp);
  return !botInfo_->commands.empty();
}

// Serves a bot's command and a quick reply alike. The input is emptied and the owner told before
// the first wait, so the interface reacts at once. Account and chat id are taken beforehand,
// because the composer may be gone by the time the request ends.
QCoro::Task<void> Composer::sendCommand(CommandPtr command) {
  if (!command) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  setText(QString());
  commandSuggestions_.clear();
  if (commandList_ != nullptr) commandList_->setCommands({});
  updateSuggestionArea();
  if (callbacks_.onSent) callbacks_.onSent();
  std::int64_t shortcutId = 0;
  // Without a bot's information the command came from quickReplyCommands(), and its shortcut is
  // found by name. If it was deleted meanwhile the id stays 0, and "/" and the name go out as
  // ordinary text.
  if (!botInfo_) {
    for (const auto& [id, shortcut] : account->quickReplyShortcuts) {
      if (shortcut && shortcut->name == command->command) {
        shortcutId = shortcut->id;
        break;
      }
    }
  }
  if (shortcutId != 0) {
    auto sending =
        guard(this, [&] { return account->send(td_api::SendQuickReplyShortcutMessages(chatId, shortcutId, 0)); });
    co_await sending;
    co_return;
  }
  const std::string text = "/" + command->command;
  auto sending = guard(this, [&] { return ChatActions::sendText(*account, chatId, topic_, text); });
  co_await sending;
}

QCoro::Task<void> Composer::openBotMenu() {
  if (!botInfo_ || !chat_) co_return;
  const TelegramAccount::UserPtr bot = account_->privateUser(*chat_);
  if (!bot) co_return;
  QPointer<QWidget> self(this);
  // Holds the information that the sheet shows. The sheet answers with an index, which has to
  // point into this same list even if botInfo_ is replaced while it is open.
  const std::shared_ptr<const td_api::BotInfo> info = botInfo_;
  if (info->menuButton && !info->menuButton->url.empty()) {
    const LinkServices services = linkServicesOf(this);
    if (!services.openInlineWebApp) co_return;
    auto opening =
        services.openInlineWebApp(this, account_, bot->id, chatId_, QString::fromStdString(info->menuButton->url));
    co_await opening;
    co_return;
  }
  if (info->commands.empty()) co_return;
  const QWidget* window = this->window();
  // In a window 800 high the list may take 0.6 * 800 = 480 before it scrolls.
  const int height = static_cast<int>(kSheetShare * (window ? window->height() : 600));
  auto* list = new CommandList(height);
  list->setObjectName(QStringLiteral("bot_menu_sheet"));
  list->setCommands(info->commands);
  list->setOnChosen([list](CommandPtr command) {
    const auto& all = list->commands();
    // Finds the row by comparing pointers: the sheet holds the same shared commands, so two with
    // equal names are still told apart.
    const auto it = std::find(all.begin(), all.end(), command);
    if (it != all.end()) Navigator::close(list, static_cast<int>(it - all.begin()));
  });
  auto showing = showBottomSheet<int>(this, list);
  const std::optional<int> chosen = co_await showing;
  if (!isStillShown(self) || !chosen || *chosen < 0 || *chosen >= static_cast<int>(info->commands.size())) co_return;
  auto sending = sendCommand(info->commands[static_cast<std::size_t>(*chosen)]);
  co_await sending;
}

// Reacts only when the first link in the text changes; typing around it asks for nothing. While a
// new link waits for its preview the old card stays. When the last link goes, preview and
// dismissal go with it, so that pasting the link again starts afresh.
void Composer::schedulePreview() {
  const std::optional<QString> link = firstLink(lastText_);
  if (link == previewUrl_) return;
  previewUrl_ = link;
  previewTimer_.reset();
  if (link) {
    previewTimer_ =
        clock().singleShot(kPreviewDelay, this, [this, found = *link] { spawn(fetchPreview(found), "link preview"); });
  } else if (linkPreview_ || previewDismissed_) {
    linkPreview_.reset();
    previewDismissed_ = false;
    updateRow();
  }
}

QCoro::Task<void> Composer::fetchPreview(QString link) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::string whole = text().toStdString();
  std::shared_ptr<const td_api::LinkPreview> preview;
  try {
    auto asking = account->send(td_api::GetLinkPreview(plainText(whole), nullptr));
    preview = co_await asking;
  } catch (const TdException&) {
    // A failed request counts as "no preview", which makes updateRow() hide the card.
    preview.reset();
  }
  // The text may hold another link by now, or none; only the preview of the current one is taken
  // over.
  if (!isStillShown(self) || previewUrl_ != link) co_return;
  linkPreview_ = preview;
  previewDismissed_ = false;
  updateRow();
}

QCoro::Task<void> Composer::loadBotInfo(std::int64_t userId) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  auto asking = BotInfoActions::botInfo(*account, userId);
  auto info = co_await asking;
  if (!isStillShown(self)) co_return;
  botInfo_ = info;
  // A command word may have been typed, or restored with the draft, before the commands were
  // known.
  updateCommands();
  updateRow();
}

// The only way to replace the bot and its results together, so the two always match. Two nulls
// clear the inline state. The offset asked for last belongs to the old results and is forgotten.
void Composer::setInlineResults(std::shared_ptr<const td_api::User> bot,
                                std::shared_ptr<const td_api::InlineQueryResults> results) {
  inlineBot_ = std::move(bot);
  inlineResults_ = std::move(results);
  inlineMoreAsked_.reset();
  if (inlineList_ != nullptr || inlineResults_ != nullptr) inlineList()->setResults(inlineResults_);
  updateSuggestionArea();
}

// Takes over both targets from the owner and compares them with the old ones by id. A fresh copy
// of the message being edited thus does not overwrite what has been typed, and a fresh copy of the
// reply does not pull the focus back.
void Composer::setTargets(MessagePtr replyTo, MessagePtr editing) {
  const MessagePtr oldReply = replyTo_;
  const MessagePtr oldEditing = editing_;
  // Both are set before setText() below, because that call runs onChanged(), which looks at
  // editing_ to decide whether the text is a draft.
  replyTo_ = std::move(replyTo);
  editing_ = std::move(editing);
  // The strip goes before an edited text arrives and comes back after it left.
  if (editing_ && !oldEditing) updateSuggestionArea();
  if (editing_ && (!oldEditing || oldEditing->id != editing_->id)) {
    // A save planned for the text before the edit must not run while the input holds the edited
    // message.
    draftTimer_.reset();
    const td_api::FormattedText* original = editableText(*editing_);
    setText(original ? QString::fromStdString(toMarkdown(*original)) : QString());
    input_->setFocus();
  } else if (!editing_ && oldEditing) {
    setText(QString());
  }
  if (!editing_ && oldEditing) updateSuggestionArea();
  if (replyTo_ && (!oldReply || oldReply->id != replyTo_->id)) input_->setFocus();
  updateTexts();
  updateRow();
}

// Changes nothing itself: it tells the owner, and the bar changes when setTargets() is called. An
// edit goes first, because the bar shows the edit when both are set.
void Composer::closeReference() {
  if (editing_) {
    if (callbacks_.onCancelEdit) callbacks_.onCancelEdit();
  } else if (callbacks_.onCancelReply) {
    callbacks_.onCancelReply();
  }
}

void Composer::updateChat(ViewWatch& w) {
  chat_ = w.watch(chatProvider(chatId_));
  // Cleared first, so that an answer for an earlier state of the chat cannot stay when the
  // question is no longer asked.
  canMessage_.reset();
  if (chat_ && account_->canSendMessages(*chat_) && chat_->blockList == nullptr) {
    const TelegramAccount::UserPtr user = account_->privateUser(*chat_);
    // Bots and the account's own chat are not asked about. While the answer is under way
    // canMessage_ stays null, and updateBottom() finds none of the limits it looks for.
    if (user && user->id != account_->myId().value() && !(user && isBot(*user))) {
      const AsyncValue<CanMessagePtr> answer = w.watch(canMessageUserProvider(user->id));
      if (answer.hasValue()) canMessage_ = answer.value();
    }
  }
  updateRow();
}

// Runs on a change of language and on new targets. The on-demand widgets are skipped while they do
// not exist; the reference bar alone is created here, as soon as there is a target to name.
void Composer::updateTexts() {
  const Strings strings = stringsOf(this);
  input_->setPlaceholderText(strings.t(u"message_hint"));
  attachButton_->setToolTip(plainToolTip(strings.t(u"attach")));
  panelToggle_->setToolTip(plainToolTip(strings.t(u"emoji")));
  if (aiButton_ != nullptr) aiButton_->setToolTip(plainToolTip(strings.t(u"ai_tools")));
  if (sendAsButton_ != nullptr) sendAsButton_->setToolTip(plainToolTip(strings.t(u"send_as")));
  if (previewCard_ != nullptr) previewCard_->closeButton()->setToolTip(plainToolTip(strings.t(u"link_preview_remove")));
  if (referenceBar_ != nullptr) referenceBar_->closeButton()->setToolTip(plainToolTip(strings.t(u"close")));
  actionButton_->setToolTip(plainToolTip(strings.t(u"send")));
  const MessagePtr& target = editing_ ? editing_ : replyTo_;
  if (target) {
    const TelegramAccountLookup lookup(*account_);
    const QString title = editing_ ? strings.t(u"editing") : lookup.senderName(target->senderId.get());
    referenceBar()->setContent(editing_ != nullptr, title, messagePreview(*target, lookup, strings));
  }
}

// Sets the row from the current state and may be called at any time: it asks for no data and only
// reads members. The steps are ordered, since a slot's visibility depends on the button in it and
// the recording part at the end overrides what was set before.
void Composer::updateRow() {
  if (building_) return;
  const bool editing = editing_ != nullptr;
  const ActionButton::Kind mic = videoMode() ? ActionButton::Kind::Camera : ActionButton::Kind::Mic;
  // A locked recording shows Send, one still held shows the microphone or camera. Without a
  // recording an edit shows the check mark, a text shows Send, and an empty input shows the
  // microphone or camera.
  if (recording()) {
    actionButton_->setKind(recordLocked() ? ActionButton::Kind::Send : mic);
  } else {
    actionButton_->setKind(editing ? ActionButton::Kind::Check : (hasText_ ? ActionButton::Kind::Send : mic));
  }
  attachButton_->setVisible(!hasText_ && !editing);
  const bool ai = hasText_ && !editing;
  if (ai) aiButton();
  aiSlot_->setVisible(ai && holdsSomething(aiSlot_));
  const bool botMenu = !hasText_ && botMenuOffered();
  // The button is created with the first menu offered. Once it exists it is also told when there
  // is no menu, or it would stay visible.
  if (botMenu || botMenuButton_ != nullptr) botMenuButton()->setVisible(botMenu);
  if (botMenu) {
    const Theme& theme = themeOf(this);
    const bool url = botInfo_->menuButton && !botInfo_->menuButton->url.empty();
    const std::string label = botInfo_->menuButton ? botInfo_->menuButton->text : std::string();
    botMenuButton_->setText(label.empty() ? stringsOf(this).t(u"bot_menu") : QString::fromStdString(label));
    const QColor ink = readableAccent(theme, theme.raised);
    botMenuButton_->setIcon(url ? glyphs::icon(glyphs::kWeb, ink, 22) : icon(Icon::Menu, ink, 22));
  }
  // Looks at shown widgets and not merely held ones: the bot menu button may be there but hidden
  // while something else in the slot is shown.
  botMenuSlot_->setVisible(!hasText_ && showsSomething(botMenuSlot_));
  panelSlot_->setVisible(holdsSomething(panelSlot_));
  suggestionArea_->setVisible(showsSomething(suggestionArea_));
  updateBottom();

  const td_api::MessageSender* sender = chat_ ? chat_->messageSenderId.get() : nullptr;
  // The chat names a sender only where there is one to choose, so the button appears just there,
  // and not while a message is edited.
  if (sender != nullptr || sendAsButton_ != nullptr) sendAsButton()->setVisible(sender != nullptr && !editing);
  if (sender != nullptr) {
    const AvatarSource source = avatarSourceOf(*account_, sender);
    sendAsAvatar_->setVisible(source.known);
    if (source.known) {
      // Starts from the avatar's present data, so that the size set at creation is kept.
      Avatar::Data data = sendAsAvatar_->data();
      data.name = source.name;
      data.seed = source.seed;
      data.photo = source.photo;
      data.minithumbnail = source.minithumbnail;
      sendAsAvatar_->setData(data);
      sendAsButton_->setIcon(QIcon());
    } else {
      sendAsButton_->setIcon(icon(Icon::Person, themeOf(this).hint, 24));
    }
  }

  if (linkPreview_) {
    // Fallbacks for a sparse preview: the site's name for a missing title, and the shown address
    // for a missing description.
    const QString title =
        QString::fromStdString(linkPreview_->title.empty() ? linkPreview_->siteName : linkPreview_->title);
    const std::string description = linkPreview_->description ? linkPreview_->description->text : std::string();
    previewCard()->setContent(title,
                             QString::fromStdString(description.empty() ? linkPreview_->displayUrl : description));
  }
  const bool preview = linkPreview_ != nullptr && !previewDismissed_ && !editing;
  if (preview || previewCard_ != nullptr) previewCard()->setVisible(preview);
  if (editing || replyTo_ != nullptr || referenceBar_ != nullptr) referenceBar()->setVisible(editing || replyTo_ != nullptr);

  // A recording takes the whole row but for its button.
  const bool recording = this->recording();
  input_->setVisible(!recording);
  if (notes_) notes_->line()->setVisible(recording);
  actionButton_->setRecording(recording);
  if (recording) {
    for (QWidget* w : {static_cast<QWidget*>(attachButton_), botMenuSlot_, panelSlot_, aiSlot_,
                       static_cast<QWidget*>(sendAsButton_)}) {
      if (w != nullptr) w->hide();
    }
    notes_->updateLine();
  }
}

// Makes the input as high as its text, between one line and kMaxLines. With a line of 20, document
// margins of 8 and a chrome of 10, two lines need 48, which lies within the limits and gives 58;
// an empty input gets 28 + 10 = 38.
void Composer::fitHeight() {
  // Setting the height resizes the input, which can report a new document size and call this
  // again; the flag ends that round.
  if (fitting_) return;
  fitting_ = true;
  // The field's own chrome (border and padding) around its text, the same at any height.
  const int chrome = input_->height() - input_->contentsRect().height();
  const QFontMetrics metrics(input_->font());
  const int line = metrics.lineSpacing();
  const int margins = static_cast<int>(2 * input_->document()->documentMargin());
  const int content = static_cast<int>(std::ceil(input_->document()->documentLayout()->documentSize().height()));
  const int height = std::clamp(content, line + margins, kMaxLines * line + margins) + std::max(0, chrome);
  if (input_->height() != height) input_->setFixedHeight(height);
  fitting_ = false;
}

bool Composer::eventFilter(QObject* watched, QEvent* event) {
  // The person went back to typing: the keyboard replaces the panel.
  if (watched == input_ && event->type() == QEvent::FocusIn && panelShown()) setPanelShown(false);
  // A new width wraps the text anew; a new height is the fitting's own.
  if (watched == input_ && event->type() == QEvent::Resize &&
      static_cast<QResizeEvent*>(event)->oldSize().width() != static_cast<QResizeEvent*>(event)->size().width()) {
    fitHeight();
  }
  // Both cases only watch: the event still goes on to the input.
  return QWidget::eventFilter(watched, event);
}

void Composer::setPanelShown(bool shown) {
  if (shown == panelShown()) return;
  if (!shown) {
    // Set to null before the panel is hidden: hiding may move the focus to the input, and
    // eventFilter() would otherwise find the panel still open and come back here.
    MediaPanel* panel = std::exchange(mediaPanel_, nullptr);
    panel->hide();
    // Deleted later, because this may run inside an event that the panel is still handling.
    panel->deleteLater();
    updatePanelToggle();
    return;
  }
  MediaPanel::Actions actions;
  actions.sendSticker = [this](std::shared_ptr<const td_api::Sticker> sticker) {
    spawn(sendSticker(std::move(sticker)), "send sticker");
  };
  actions.sendAnimation = [this](std::shared_ptr<const td_api::Animation> animation) {
    spawn(sendAnimation(std::move(animation)), "send animation");
  };
  actions.sendInlineResult = [this](std::int64_t queryId, QString resultId) {
    spawn(sendInlineResult(queryId, std::move(resultId)), "send inline result");
  };
  mediaPanel_ = new MediaPanel(container_, input_, chatId_, std::move(actions), background_);
  // Added at the end of the column and so below the row, where an on-screen keyboard would be.
  column_->addWidget(mediaPanel_);
  // The panel holds the focus, so the input's next focus is the person going back to it.
  if (input_->hasFocus()) input_->clearFocus();
  mediaPanel_->setFocus(Qt::OtherFocusReason);
  updatePanelToggle();
}

void Composer::updatePanelToggle() {
  const Theme& theme = themeOf(this);
  panelToggle_->setIcon(icon(panelShown() ? Icon::Keyboard : Icon::Smile, theme.hint, 24));
}

// ---- Sending ----

QCoro::Task<void> Composer::send(ComposerSendOptions options) {
  const QString whole = text().trimmed();
  if (whole.isEmpty()) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;

  std::vector<MentionName> names;
  const QString marked = markedText(names).trimmed();
  if (editing_) {
    // The message is held here because setTargets() may change editing_ during the wait.
    const MessagePtr message = editing_;
    std::shared_ptr<const td_api::FormattedText> edited = composeText(marked, names);
    if (const td_api::FormattedText* original = editableText(*message)) edited = carryEntities(*original, edited);
    auto editing = guard(this, [&] { return ChatActions::editText(*account, message, edited); });
    const auto done = co_await editing;
    // A failed edit ends here with the text untouched and the edit still open, so that it can be
    // tried again.
    if (!isStillShown(self) || !done) co_return;
    setText(QString());
    if (callbacks_.onCancelEdit) callbacks_.onCancelEdit();
    co_return;
  }

  // Read before the input is emptied: that removes the link, and schedulePreview() then clears
  // previewDismissed_.
  const bool disablePreview = previewDismissed_;
  // Held for a failure that comes after the composer went: the carrier outlives it.
  const std::shared_ptr<DraftCarrier> carrier = container_.read(draftCarrierProvider);
  const MessageTopicPtr topic = topic_;
  // In whole seconds, as the dates of drafts are. keepUnsentText() uses it to tell a draft written
  // after this send from an older one.
  const std::int64_t sentAt = account->clock().wallMs() / 1000;
  setText(QString());
  const std::optional<ReplyTarget> replyId = replyTargetOf(idOf(replyTo_));
  if (callbacks_.onCancelReply) callbacks_.onCancelReply();
  if (callbacks_.onSent) callbacks_.onSent();
  // Each mark becomes its name again after the cut: the pieces leave room for the names.
  qsizetype grown = 0;
  // Each name takes one character in the marked text but its full length when sent. "@anna" and
  // "Bob" add 4 + 2 = 6, so the pieces are cut 6 characters shorter. Very long names cannot push
  // the limit below half of kMessagePieceLimit.
  for (const MentionName& name : names) grown += name.text.size() - 1;
  const int limit = static_cast<int>(std::max<qsizetype>(kMessagePieceLimit / 2, kMessagePieceLimit - grown));
  const QStringList pieces = splitMessageText(marked, limit);
  std::size_t nextName = 0;
  // Pieces go out one after the other, each waiting for the one before, which keeps their order in
  // the chat. Only the first carries the reply.
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    SendTextArgs args{.disablePreview = disablePreview, .scheduleAt = options.scheduleAt, .silent = options.silent};
    if (i == 0) args.replyTo = replyId;
    const qsizetype marks = pieces[i].count(QChar(kMentionMark));
    std::vector<MentionName> own;
    // Hands each piece its own names: a piece with two marks takes the next two entries. This
    // works because cutting does not change the order of the marks.
    for (qsizetype k = 0; k < marks && nextName < names.size(); ++k) own.push_back(names[nextName++]);
    const std::shared_ptr<const td_api::FormattedText> piece = composeText(pieces[i], std::move(own));
    auto sending = guard(this, [&] { return ChatActions::sendText(*account, chatId, topic, piece, args); });
    const auto sent = co_await sending;
    if (!sent) {
      if (!isStillShown(self)) {
        // The reply is kept only if the first piece failed; after that it has already gone out
        // with a message.
        keepUnsentText(*carrier, account, chatId, topic, whole, i == 0 ? replyId : std::optional<ReplyTarget>(),
                       sentAt);
        co_return;
      }
      // Nothing typed meanwhile: the whole text comes back, sent pieces included, with its
      // mentions as they were picked.
      if (text().isEmpty()) setMarkedText(marked, names);
      co_return;
    }
    if (!self) co_return;
  }
}

// Asks how to send and then leaves the work to send(). The text stays in the input while the sheet
// is open and is read only at that point, so closing the sheet changes nothing. The rows close it
// with 0 for silent and 1 for scheduled.
QCoro::Task<void> Composer::sendOptions() {
  if (editing_) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("send_options"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 4, 0, 12);
  column->setSpacing(0);
  auto* silent = new SettingsRow(strings, u"send_silent", nullptr, SettingsRow::Trailing::None, sheet);
  silent->setObjectName(QStringLiteral("send_silent"));
  silent->setLeading(Icon::NotificationsOff);
  auto* scheduled = new SettingsRow(strings, u"send_scheduled", nullptr, SettingsRow::Trailing::None, sheet);
  scheduled->setObjectName(QStringLiteral("send_scheduled"));
  scheduled->setLeading(Icon::Schedule);
  connect(silent, &QAbstractButton::clicked, sheet, [sheet] { Navigator::close(sheet, 0); });
  connect(scheduled, &QAbstractButton::clicked, sheet, [sheet] { Navigator::close(sheet, 1); });
  column->addWidget(silent);
  column->addWidget(scheduled);
  auto showing = showBottomSheet<int>(this, sheet);
  const std::optional<int> choice = co_await showing;
  if (!isStillShown(self) || !choice) co_return;
  if (*choice == 0) {
    auto sending = send({.silent = true});
    co_await sending;
    co_return;
  }
  auto picking = pickScheduleTime(this);
  const std::optional<std::int64_t> at = co_await picking;
  if (!isStillShown(self) || !at) co_return;
  auto sending = send({.scheduleAt = *at});
  co_await sending;
  // Also after a failure: the time was chosen, and a failure has shown its own notice.
  if (isStillShown(self)) showToast(self, stringsOf(self).t(u"message_scheduled"));
}

QCoro::Task<bool> Composer::confirmSend(QWidget* context, bool setting, QString kind) {
  // With the setting off the answer is yes without a question.
  if (!setting) co_return true;
  const Strings strings = stringsOf(context);
  ConfirmOptions options;
  options.message = strings.t(QString(QStringLiteral("confirm_send_") + kind));
  auto asking = confirm(context, strings.t(u"confirm_send_title"), std::move(options));
  co_return co_await asking;
}

namespace {

struct ConfirmSettings {
  bool sticker = false;
  bool gif = false;
};

ConfirmSettings confirmSettingsOf(ProviderContainer& container) {
  try {
    // Where no settings can be read both stay false, and stickers and GIFs go out without a
    // question.
    const AppSettings settings = container.read(settingsProvider);
    return {settings.confirmSticker, settings.confirmGif};
  } catch (...) {
    return {};
  }
}

}  // namespace

// Asks first, if the settings want it, and touches the reply only after a yes, so a refusal leaves
// everything as it was. The typed text stays too: a sticker is sent beside it and not in its
// place.
QCoro::Task<void> Composer::sendSticker(std::shared_ptr<const td_api::Sticker> sticker) {
  QPointer<QWidget> self(this);
  auto asking = confirmSend(this, confirmSettingsOf(container_).sticker, QStringLiteral("sticker"));
  const bool go = co_await asking;
  if (!go || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  // Taken after the confirmation, so it is the reply as it stands then, and before onCancelReply,
  // which may clear it.
  const std::optional<ReplyTarget> replyId = replyTargetOf(idOf(replyTo_));
  if (callbacks_.onCancelReply) callbacks_.onCancelReply();
  if (callbacks_.onSent) callbacks_.onSent();
  auto sending = guard(this, [&] { return ComposeActions::sendSticker(*account, chatId, topic_, sticker, replyId); });
  co_await sending;
}

QCoro::Task<void> Composer::sendAnimation(std::shared_ptr<const td_api::Animation> animation) {
  QPointer<QWidget> self(this);
  auto asking = confirmSend(this, confirmSettingsOf(container_).gif, QStringLiteral("gif"));
  const bool go = co_await asking;
  if (!go || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  const std::optional<ReplyTarget> replyId = replyTargetOf(idOf(replyTo_));
  if (callbacks_.onCancelReply) callbacks_.onCancelReply();
  if (callbacks_.onSent) callbacks_.onSent();
  auto sending =
      guard(this, [&] { return ComposeActions::sendAnimation(*account, chatId, topic_, animation, replyId); });
  co_await sending;
}

// Unlike a sticker this empties the input, since the text there was the query to the bot. The
// results are dropped as well, so the panel closes at once.
QCoro::Task<void> Composer::sendInlineResult(std::int64_t queryId, QString resultId) {
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  const std::optional<ReplyTarget> replyId = replyTargetOf(idOf(replyTo_));
  setText(QString());
  if (callbacks_.onCancelReply) callbacks_.onCancelReply();
  if (callbacks_.onSent) callbacks_.onSent();
  setInlineResults(nullptr, nullptr);
  const std::string result = resultId.toStdString();
  auto sending =
      guard(this, [&] { return ComposeActions::sendInlineResult(*account, chatId, topic_, queryId, result, replyId); });
  co_await sending;
}

// Lets the user pick files and sends them in up to two requests. Two photos and a PDF go out as an
// album with the reply, then the PDF as a file without one.
QCoro::Task<void> Composer::attach() {
  QPointer<QWidget> self(this);
  auto picking = pickGalleryMedia(this);
  const QStringList paths = co_await picking;
  if (!isStillShown(self)) co_return;
  // Pictures and videos go in albums; any other file (a document the picker let through) as a
  // file after them.
  AttachMedia media;
  AttachMedia files{.asFiles = true};
  for (const QString& path : paths) {
    if (isPhotoOrVideoPath(path)) {
      media.items.push_back(AttachedMedia{.path = path, .isVideo = isVideoPath(path)});
    } else {
      files.items.push_back(AttachedMedia{.path = path});
    }
  }
  // The reply is used once: by the album if there is one, otherwise by the first file.
  files.noReply = !media.items.empty();
  for (AttachMedia* request : {&media, &files}) {
    if (request->items.empty()) continue;
    auto sending = sendMedia(std::move(*request));
    co_await sending;
    // If the composer has gone, the second request is not started, as sendMedia() needs its
    // members.
    if (!isStillShown(self)) co_return;
  }
  // Also when nothing was picked: the reply was meant for what the picker would give.
  if (callbacks_.onCancelReply) callbacks_.onCancelReply();
  if (callbacks_.onSent) callbacks_.onSent();
}

// Sends files one by one and other media in albums of up to kAlbumSize. The reply goes with the
// first message only. It is read but not cancelled here; attach() does that after both of its
// requests.
QCoro::Task<void> Composer::sendMedia(AttachMedia request) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  std::optional<ReplyTarget> replyId;
  if (!request.noReply) replyId = replyTargetOf(idOf(replyTo_));
  const std::size_t count = request.items.size();
  const std::string caption = request.caption.toStdString();
  if (request.asFiles) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string path = request.items[i].path.toStdString();
      std::optional<ReplyTarget> reply;
      if (i == 0) reply = replyId;
      CaptionArgs args{.silent = request.silent};
      // Among files the caption goes under the last one; a single file is both first and last and
      // gets reply and caption together.
      if (i + 1 == count) args.caption = caption;
      auto sending =
          guard(this, [&] { return ChatActions::sendDocument(*account, chatId, topic_, path, reply, args); });
      co_await sending;
      if (!isStillShown(self)) co_return;
    }
    co_return;
  }
  // Steps through the items album by album. With kAlbumSize + 1 items the first album is full and
  // the second holds one; the inner bound stops at the real count.
  for (std::size_t first = 0; first < count; first += kAlbumSize) {
    std::vector<std::shared_ptr<const td_api::InputMessageContent>> contents;
    for (std::size_t i = first; i < std::min(count, first + kAlbumSize); ++i) {
      const AttachedMedia& item = request.items[i];
      MediaSize size{.height = item.height, .width = item.width, .duration = item.duration};
      // The caption goes to the first item of the first album only, unlike with files.
      if (i == 0) size.caption = caption;
      const std::string path = item.path.toStdString();
      if (item.isVideo) {
        contents.push_back(videoContent(path, size.caption, size));
      } else {
        contents.push_back(photoContent(path, size));
      }
    }
    std::optional<ReplyTarget> reply;
    if (first == 0) reply = replyId;
    const bool silent = request.silent;
    auto sending =
        guard(this, [&] { return MediaActions::sendAlbum(*account, chatId, topic_, contents, reply, silent); });
    co_await sending;
    if (!isStillShown(self)) co_return;
  }
}

// Asks for the possible senders, shows them in a sheet and sets the chosen one. The button is not
// changed here: updateRow() reads the sender from the chat, which updateChat() follows.
QCoro::Task<void> Composer::pickSender() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  auto asking = guard(this, [&] { return account->send(td_api::GetChatAvailableMessageSenders(chatId)); });
  const auto senders = co_await asking;
  if (!isStillShown(self) || !senders || !*senders) co_return;
  const std::vector<std::shared_ptr<const td_api::ChatMessageSender>> list = (*senders)->senders;
  const std::shared_ptr<const td_api::MessageSender> current = chat_ ? chat_->messageSenderId : nullptr;
  QWidget* sheet = newSendAsSheet(container_, *account, list, current.get(), this);
  auto showing = showBottomSheet<int>(this, sheet);
  const std::optional<int> chosen = co_await showing;
  // Closing the sheet without a choice gives no index; the range is checked before the list is
  // read.
  if (!isStillShown(self) || !chosen || *chosen < 0 || *chosen >= static_cast<int>(list.size())) co_return;
  const std::shared_ptr<const td_api::MessageSender> sender = list[static_cast<std::size_t>(*chosen)]->sender;
  // Read again after the sheet, because the sender may have changed while it was open. Choosing
  // the one already in use sends no request.
  const std::shared_ptr<const td_api::MessageSender> now = chat_ ? chat_->messageSenderId : nullptr;
  if (!sender || sameSender(sender.get(), now.get())) co_return;
  auto setting = guard(this, [&] { return account->send(td_api::SetChatMessageSender(chatId, sender)); });
  co_await setting;
}

}  // namespace norvel
