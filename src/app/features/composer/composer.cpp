#include "app/features/composer/composer.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/composer/composer_input.h"
#include "app/features/composer/composer_text.h"
#include "app/features/composer/reference_bar.h"
#include "app/features/composer/schedule_time.h"
#include "app/features/composer/send_as_sheet.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {
namespace {

constexpr int kSendAsAvatar = 28;
constexpr int kRowButton = 40;

// The text an edit starts from: the text of a text message, the caption of media that has
// one; null for anything else.
const td_api::FormattedText* editableText(const td_api::Message& message) {
  const td_api::MessageContent* content = message.content.get();
  if (const auto* text = dynamic_cast<const td_api::MessageText*>(content)) return text->text.get();
  if (const auto* photo = dynamic_cast<const td_api::MessagePhoto*>(content)) return photo->caption.get();
  if (const auto* video = dynamic_cast<const td_api::MessageVideo*>(content)) return video->caption.get();
  if (const auto* document = dynamic_cast<const td_api::MessageDocument*>(content)) return document->caption.get();
  if (const auto* audio = dynamic_cast<const td_api::MessageAudio*>(content)) return audio->caption.get();
  if (const auto* animation = dynamic_cast<const td_api::MessageAnimation*>(content)) return animation->caption.get();
  if (const auto* voice = dynamic_cast<const td_api::MessageVoiceNote*>(content)) return voice->caption.get();
  return nullptr;
}

std::optional<std::int64_t> idOf(const Composer::MessagePtr& message) {
  if (!message) return std::nullopt;
  return message->id;
}

bool isBotUser(const td_api::User* user) {
  return user != nullptr && dynamic_cast<const td_api::UserTypeBot*>(user->type.get()) != nullptr;
}

QToolButton* rowButton(const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoRaise(true);
  button->setFixedSize(kRowButton, kRowButton);
  button->setIconSize(QSize(24, 24));
  button->setCursor(Qt::PointingHandCursor);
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

bool holdsSomething(const QWidget* slot) { return slot->layout() != nullptr && slot->layout()->count() > 0; }

// The composer's background: the raised colour with a hairline along its top.
class ComposerBackground final : public QWidget {
 public:
  explicit ComposerBackground(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const UiTheme& theme = themeOf(this);
    p.fillRect(rect(), theme.raised);
    p.fillRect(QRectF(0, 0, width(), std::max(0.5, theme.divider.thickness)), theme.divider.color);
  }
};

// Runs a request whose failure is not the user's business (typing, drafts, look-ups).
template <typename T>
QCoro::Task<void> quietly(QCoro::Task<T> task) {
  try {
    co_await task;
  } catch (const TdException&) {
  }
}

}  // namespace

Composer::Composer(ProviderContainer& container, std::int64_t chatId, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), container_(container), chatId_(chatId), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("composer"));
  account_ = container_.read(accountProvider);
  chat_ = account_->chats.value(chatId_);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* background = new ComposerBackground(this);
  outer->addWidget(background);
  auto* column = new QVBoxLayout(background);
  column->setContentsMargins(0, 1, 0, 0);
  column->setSpacing(0);

  suggestionArea_ = new QWidget(background);
  suggestionArea_->setObjectName(QStringLiteral("suggestion_area"));
  auto* suggestions = new QVBoxLayout(suggestionArea_);
  suggestions->setContentsMargins(0, 0, 0, 0);
  suggestionArea_->hide();
  column->addWidget(suggestionArea_);

  previewCard_ = new LinkPreviewCard(background);
  previewCard_->hide();
  previewCard_->setOnClose([this] {
    previewDismissed_ = true;
    updateRow();
  });
  column->addWidget(previewCard_);

  referenceBar_ = new ReferenceBar(background);
  referenceBar_->hide();
  referenceBar_->setOnClose([this] { closeReference(); });
  column->addWidget(referenceBar_);

  auto* row = new QWidget(background);
  row->setObjectName(QStringLiteral("composer_row"));
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(6, 6, 6, 6);
  rowLayout->setSpacing(4);
  botMenuSlot_ = newSlot("bot_menu_slot", row);
  rowLayout->addWidget(botMenuSlot_, 0, Qt::AlignBottom);
  sendAsButton_ = rowButton("send_as", row);
  sendAsAvatar_ = new Avatar(container_, Avatar::Data{.size = kSendAsAvatar}, sendAsButton_);
  sendAsAvatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
  sendAsAvatar_->setGeometry((kRowButton - kSendAsAvatar) / 2, (kRowButton - kSendAsAvatar) / 2, kSendAsAvatar,
                             kSendAsAvatar);
  sendAsButton_->hide();
  connect(sendAsButton_, &QToolButton::clicked, this, [this] { spawn(pickSender(), "send as"); });
  rowLayout->addWidget(sendAsButton_, 0, Qt::AlignBottom);
  panelSlot_ = newSlot("panel_slot", row);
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
  actionButton_ = new ActionButton(row);
  connect(actionButton_, &QAbstractButton::clicked, this, [this] {
    catchAll("composer action", [this] {
      if (actionButton_->kind() == ActionButton::Kind::Mic) {
        if (micHandler_) micHandler_();
        return;
      }
      spawn(send(), "send text");
    });
  });
  actionButton_->setOnOptions([this] {
    if (!editing_ && hasText_) spawn(sendOptions(), "send options");
  });
  rowLayout->addWidget(actionButton_, 0, Qt::AlignBottom);
  column->addWidget(row);

  // The draft comes back before the composer listens, so restoring it is no change.
  if (chat_ && chat_->draftMessage) {
    if (const auto* draft = dynamic_cast<const td_api::DraftMessageContentText*>(chat_->draftMessage->content.get());
        draft && draft->text) {
      setText(QString::fromStdString(draft->text->text));
    }
  }
  lastText_ = text();
  hasText_ = !lastText_.trimmed().isEmpty();
  savedDraft_ = draftKey();

  input_->setOnEnter([this] {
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
  input_->installEventFilter(this);

  if (chat_) {
    const TelegramAccount::UserPtr user = account_->privateUser(*chat_);
    if (isBotUser(user.get())) {
      spawn(loadBotInfo(user->id), "bot info");
    } else if (user && !account_->isSavedMessages(*chat_)) {
      const TelegramAccount::UserPtr me = account_->me();
      if (me && me->isPremium && account_->quickReplyShortcuts.empty()) {
        spawnIgnoringFailure(quietly(account_->send(td_api::LoadQuickReplyShortcuts())));
      }
    }
  }

  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) { updateChat(w); });
  followTexts(this, [this] { updateTexts(); });
  followTheme(this, [this](const UiTheme& theme) {
    attachButton_->setIcon(icon(Icon::AttachFile, theme.hint, 24));
    sendAsButton_->setIcon(sendAsAvatar_->isHidden() ? icon(Icon::Person, theme.hint, 24) : QIcon());
  });
  updateRow();
  fitHeight();
}

Composer::~Composer() {
  disposed_ = true;
  draftTimer_.reset();
  suggestTimer_.reset();
  previewTimer_.reset();
  // Leaving within the draft delay still keeps what was typed.
  if (!editing_) saveDraftNow();
}

Clock& Composer::clock() const { return account_->clock(); }

bool Composer::sendByEnter() const {
  try {
    return container_.read(settingsProvider).sendByEnter;
  } catch (...) {
    return true;  // no settings in this window: the default
  }
}

bool Composer::ghostMode() const {
  try {
    return container_.read(settingsProvider).ghostMode;
  } catch (...) {
    return false;
  }
}

QTextEdit* Composer::input() const { return input_; }

QString Composer::text() const { return input_->toPlainText(); }

void Composer::setText(const QString& text) {
  input_->setPlainText(text);
  QTextCursor cursor = input_->textCursor();
  cursor.movePosition(QTextCursor::End);
  input_->setTextCursor(cursor);
}

std::pair<QString, std::optional<std::int64_t>> Composer::draftKey() const {
  const QString now = text();
  if (now.trimmed().isEmpty()) return {QString(), std::nullopt};
  return {now, idOf(replyTo_)};
}

void Composer::onTextChanged() {
  lastText_ = input_->toPlainText();
  onChanged();
}

void Composer::onChanged() {
  const QString& now = lastText_;
  const bool has = !now.trimmed().isEmpty();
  if (has != hasText_) {
    hasText_ = has;
    updateRow();
  }
  if (has && !ghostMode()) {
    const Clock::TimePoint at = clock().now();
    if (!lastTyping_ || at - *lastTyping_ > kTypingGap) {
      lastTyping_ = at;
      spawnIgnoringFailure(quietly(ChatActions::sendTyping(*account_, chatId_, std::make_shared<td_api::ChatActionTyping>())));
    }
  }
  if (!editing_) scheduleDraft();
  scheduleSuggestions();
  schedulePreview();
}

void Composer::scheduleDraft() {
  draftTimer_ = clock().singleShot(kDraftDelay, this, [this] { saveDraftNow(); });
}

void Composer::saveDraftNow() {
  if (editing_) return;
  auto key = draftKey();
  // An input nobody touched leaves the chat's draft as it is (a voice or rich draft, a text
  // draft's formatting and reply included).
  if (key == savedDraft_) return;
  savedDraft_ = key;
  spawnIgnoringFailure(quietly(ChatActions::saveDraft(*account_, chatId_, key.first.toStdString(), key.second)));
}

void Composer::scheduleSuggestions() {
  suggestTimer_.reset();
  // Raised on every change, so that the answer of a look-up still under way is dropped.
  const std::uint64_t seq = ++suggestSeq_;
  if (!suggestionLookup_) return;
  suggestTimer_ = clock().singleShot(kSuggestionDelay, this, [this, seq] {
    if (suggestionLookup_ && seq == suggestSeq_) suggestionLookup_(*this, seq);
  });
}

void Composer::schedulePreview() {
  const std::optional<QString> link = firstLink(lastText_);
  if (link == previewUrl_) return;
  previewUrl_ = link;
  previewTimer_.reset();
  if (link) {
    previewTimer_ = clock().singleShot(kPreviewDelay, this, [this, found = *link] {
      spawn(fetchPreview(found), "link preview");
    });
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
    preview.reset();
  }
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
}

void Composer::setInlineResults(std::shared_ptr<const td_api::User> bot,
                                std::shared_ptr<const td_api::InlineQueryResults> results) {
  inlineBot_ = std::move(bot);
  inlineResults_ = std::move(results);
}

void Composer::setTargets(MessagePtr replyTo, MessagePtr editing) {
  const MessagePtr oldReply = replyTo_;
  const MessagePtr oldEditing = editing_;
  replyTo_ = std::move(replyTo);
  editing_ = std::move(editing);
  if (editing_ && (!oldEditing || oldEditing->id != editing_->id)) {
    draftTimer_.reset();
    const td_api::FormattedText* original = editableText(*editing_);
    setText(original ? QString::fromStdString(toMarkdown(*original)) : QString());
    input_->setFocus();
  } else if (!editing_ && oldEditing) {
    setText(QString());
  }
  if (replyTo_ && (!oldReply || oldReply->id != replyTo_->id)) input_->setFocus();
  updateTexts();
  updateRow();
}

void Composer::closeReference() {
  if (editing_) {
    if (callbacks_.onCancelEdit) callbacks_.onCancelEdit();
  } else if (callbacks_.onCancelReply) {
    callbacks_.onCancelReply();
  }
}

void Composer::updateChat(ViewWatch& w) {
  chat_ = w.watch(chatProvider(chatId_));
  updateRow();
}

void Composer::updateTexts() {
  const Strings strings = stringsOf(this);
  input_->setPlaceholderText(strings.t(u"message_hint"));
  attachButton_->setToolTip(strings.t(u"attach"));
  sendAsButton_->setToolTip(strings.t(u"send_as"));
  previewCard_->closeButton()->setToolTip(strings.t(u"link_preview_remove"));
  referenceBar_->closeButton()->setToolTip(strings.t(u"close"));
  actionButton_->setToolTip(strings.t(u"send"));
  const MessagePtr& target = editing_ ? editing_ : replyTo_;
  if (target) {
    const TelegramAccountLookup lookup(*account_);
    const QString title = editing_ ? strings.t(u"editing") : lookup.senderName(target->senderId.get());
    referenceBar_->setContent(editing_ != nullptr, title, messagePreview(*target, lookup, strings));
  }
}

void Composer::updateRow() {
  const bool editing = editing_ != nullptr;
  actionButton_->setKind(editing ? ActionButton::Kind::Check
                                 : (hasText_ ? ActionButton::Kind::Send : ActionButton::Kind::Mic));
  attachButton_->setVisible(!hasText_ && !editing);
  aiSlot_->setVisible(hasText_ && !editing && holdsSomething(aiSlot_));
  botMenuSlot_->setVisible(!hasText_ && holdsSomething(botMenuSlot_));
  panelSlot_->setVisible(holdsSomething(panelSlot_));
  suggestionArea_->setVisible(holdsSomething(suggestionArea_));

  const td_api::MessageSender* sender = chat_ ? chat_->messageSenderId.get() : nullptr;
  sendAsButton_->setVisible(sender != nullptr && !editing);
  if (sender != nullptr) {
    const AvatarSource source = avatarSourceOf(*account_, sender);
    sendAsAvatar_->setVisible(source.known);
    if (source.known) {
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
    const QString title = QString::fromStdString(linkPreview_->title.empty() ? linkPreview_->siteName : linkPreview_->title);
    const std::string description = linkPreview_->description ? linkPreview_->description->text : std::string();
    previewCard_->setContent(title, QString::fromStdString(description.empty() ? linkPreview_->displayUrl : description));
  }
  previewCard_->setVisible(linkPreview_ != nullptr && !previewDismissed_ && !editing);
  referenceBar_->setVisible(editing || replyTo_ != nullptr);
}

void Composer::fitHeight() {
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
  // A new width wraps the text anew; a new height is the fitting's own.
  if (watched == input_ && event->type() == QEvent::Resize &&
      static_cast<QResizeEvent*>(event)->oldSize().width() != static_cast<QResizeEvent*>(event)->size().width()) {
    fitHeight();
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Sending ----

QCoro::Task<void> Composer::send(ComposerSendOptions options) {
  const QString whole = text().trimmed();
  if (whole.isEmpty()) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;

  if (editing_) {
    const MessagePtr message = editing_;
    std::shared_ptr<const td_api::FormattedText> edited = formattedText(whole.toStdString());
    if (const td_api::FormattedText* original = editableText(*message)) edited = carryEntities(*original, edited);
    auto editing = guard(this, [&] { return ChatActions::editText(*account, message, edited); });
    const auto done = co_await editing;
    if (!isStillShown(self) || !done) co_return;
    setText(QString());
    if (callbacks_.onCancelEdit) callbacks_.onCancelEdit();
    co_return;
  }

  const bool disablePreview = previewDismissed_;
  setText(QString());
  const std::optional<std::int64_t> replyId = idOf(replyTo_);
  if (callbacks_.onCancelReply) callbacks_.onCancelReply();
  if (callbacks_.onSent) callbacks_.onSent();
  const QStringList pieces = splitMessageText(whole);
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    SendTextArgs args{.disablePreview = disablePreview, .scheduleAt = options.scheduleAt, .silent = options.silent};
    if (i == 0) args.replyToId = replyId;
    const std::string piece = pieces[i].toStdString();
    auto sending = guard(this, [&] { return ChatActions::sendText(*account, chatId, piece, args); });
    const auto sent = co_await sending;
    if (!self) co_return;
    if (!sent) {
      // Nothing typed meanwhile: the whole text comes back, sent pieces included.
      if (isStillShown(self) && text().isEmpty()) setText(whole);
      co_return;
    }
  }
}

QCoro::Task<void> Composer::sendOptions() {
  if (editing_) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("send_options"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 4, 0, 12);
  column->setSpacing(0);
  auto* silent = new SettingsRow(strings.t(u"send_silent"), {}, SettingsRow::Trailing::None, sheet);
  silent->setObjectName(QStringLiteral("send_silent"));
  silent->setLeading(Icon::NotificationsOff);
  auto* scheduled = new SettingsRow(strings.t(u"send_scheduled"), {}, SettingsRow::Trailing::None, sheet);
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
    const AppSettings settings = container.read(settingsProvider);
    return {settings.confirmSticker, settings.confirmGif};
  } catch (...) {
    return {};
  }
}

}  // namespace

QCoro::Task<void> Composer::sendSticker(std::shared_ptr<const td_api::Sticker> sticker) {
  QPointer<QWidget> self(this);
  auto asking = confirmSend(this, confirmSettingsOf(container_).sticker, QStringLiteral("sticker"));
  const bool go = co_await asking;
  if (!go || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  const std::optional<std::int64_t> replyId = idOf(replyTo_);
  if (callbacks_.onCancelReply) callbacks_.onCancelReply();
  if (callbacks_.onSent) callbacks_.onSent();
  auto sending = guard(this, [&] { return ComposeActions::sendSticker(*account, chatId, sticker, replyId); });
  co_await sending;
}

QCoro::Task<void> Composer::sendAnimation(std::shared_ptr<const td_api::Animation> animation) {
  QPointer<QWidget> self(this);
  auto asking = confirmSend(this, confirmSettingsOf(container_).gif, QStringLiteral("gif"));
  const bool go = co_await asking;
  if (!go || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  const std::optional<std::int64_t> replyId = idOf(replyTo_);
  if (callbacks_.onCancelReply) callbacks_.onCancelReply();
  if (callbacks_.onSent) callbacks_.onSent();
  auto sending = guard(this, [&] { return ComposeActions::sendAnimation(*account, chatId, animation, replyId); });
  co_await sending;
}

QCoro::Task<void> Composer::sendInlineResult(std::int64_t queryId, QString resultId) {
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  const std::optional<std::int64_t> replyId = idOf(replyTo_);
  setText(QString());
  if (callbacks_.onCancelReply) callbacks_.onCancelReply();
  if (callbacks_.onSent) callbacks_.onSent();
  inlineResults_.reset();
  inlineBot_.reset();
  const std::string result = resultId.toStdString();
  auto sending = guard(this, [&] { return ComposeActions::sendInlineResult(*account, chatId, queryId, result, replyId); });
  co_await sending;
}

QCoro::Task<void> Composer::attach() {
  QPointer<QWidget> self(this);
  auto picking = pickGalleryMedia(this);
  const QStringList paths = co_await picking;
  if (!isStillShown(self)) co_return;
  AttachMedia request;
  for (const QString& path : paths) request.items.push_back(AttachedMedia{.path = path, .isVideo = isVideoPath(path)});
  auto sending = sendMedia(std::move(request));
  co_await sending;
  if (!isStillShown(self)) co_return;
  // Also when nothing was picked: the reply was meant for what the picker would give.
  if (callbacks_.onCancelReply) callbacks_.onCancelReply();
  if (callbacks_.onSent) callbacks_.onSent();
}

QCoro::Task<void> Composer::sendMedia(AttachMedia request) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  const std::optional<std::int64_t> replyId = idOf(replyTo_);
  const std::size_t count = request.items.size();
  const std::string caption = request.caption.toStdString();
  if (request.asFiles) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string path = request.items[i].path.toStdString();
      std::optional<std::int64_t> reply;
      if (i == 0) reply = replyId;
      CaptionArgs args{.silent = request.silent};
      if (i + 1 == count) args.caption = caption;
      auto sending = guard(this, [&] { return ChatActions::sendDocument(*account, chatId, path, reply, args); });
      co_await sending;
      if (!isStillShown(self)) co_return;
    }
    co_return;
  }
  for (std::size_t first = 0; first < count; first += kAlbumSize) {
    std::vector<std::shared_ptr<const td_api::InputMessageContent>> contents;
    for (std::size_t i = first; i < std::min(count, first + kAlbumSize); ++i) {
      const AttachedMedia& item = request.items[i];
      MediaSize size{.height = item.height, .width = item.width, .duration = item.duration};
      if (i == 0) size.caption = caption;
      const std::string path = item.path.toStdString();
      if (item.isVideo) {
        contents.push_back(videoContent(path, size.caption, size));
      } else {
        contents.push_back(photoContent(path, size));
      }
    }
    std::optional<std::int64_t> reply;
    if (first == 0) reply = replyId;
    const bool silent = request.silent;
    auto sending = guard(this, [&] { return MediaActions::sendAlbum(*account, chatId, contents, reply, silent); });
    co_await sending;
    if (!isStillShown(self)) co_return;
  }
}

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
  if (!isStillShown(self) || !chosen || *chosen < 0 || *chosen >= static_cast<int>(list.size())) co_return;
  const std::shared_ptr<const td_api::MessageSender> sender = list[static_cast<std::size_t>(*chosen)]->sender;
  const std::shared_ptr<const td_api::MessageSender> now = chat_ ? chat_->messageSenderId : nullptr;
  if (!sender || sameSender(sender.get(), now.get())) co_return;
  auto setting = guard(this, [&] { return account->send(td_api::SetChatMessageSender(chatId, sender)); });
  co_await setting;
}

}  // namespace norvel
