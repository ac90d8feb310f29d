#pragma once

#include "app/core/async/clock.h"
#include "app/features/composer/composer_recording.h"
#include "app/features/composer/composer_text.h"
#include "app/state/actions/rich_message_actions.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPoint;
class QTextEdit;
class QToolButton;
class QVBoxLayout;

namespace norvel {

class ActionButton;
class Avatar;
class BottomAction;
class CommandList;
class MentionSuggestions;
class ComposerInput;
class MicTip;
class RecordingInfo;
class RecordingOverlay;
class VideoNoteRecorder;
class DraftLinkPreview;
class MediaPanel;
class EmojiStickerSuggestions;
class InlineResultsPanel;
class ReferenceBar;
class TelegramAccount;
class ViewWatch;
struct ReplyTarget;

// One picked file: its path, whether it goes as a video (isVideoPath) and what the picker
// knew of its size (0 when nothing).
struct AttachedMedia {
  QString path;
  bool isVideo = false;
  int width = 0;
  int height = 0;
  int duration = 0;  // seconds
};

// A request to send picked files: as photos and videos in albums of ten, or each as a file.
struct AttachMedia {
  std::vector<AttachedMedia> items;
  QString caption;  // Markdown or HTML, parsed as a message text
  bool asFiles = false;
  bool silent = false;
  // The reply went with what was sent before: these go without it.
  bool noReply = false;
};

struct ComposerSendOptions {
  bool silent = false;
  std::optional<std::int64_t> scheduleAt;  // Unix seconds
};

// The message input at the bottom of an open chat: the text being written with its draft,
// typing actions, the link preview of its first link, the reply or edit bar, and everything
// that sends from it (texts in pieces, picked media, stickers, GIFs, inline results) and the
// identity messages go out as.
//
// Made by the chat screen, one per open chat, and owned by it. The chat screen hands it the
// message being replied to and the one being edited (setTargets) and three callbacks:
// onCancelReply clears the chat screen's reply target, onCancelEdit ends its edit mode, onSent
// brings the newest message into view. It restores the chat's text draft when it is made
// (plain, before it listens to changes) and saves the draft 2 s after the last change and when
// it goes, but only when the text or its reply changed since the last save, and never while a
// message is being edited. Requests go through the chat's account and `guard`; every answer
// that arrives after it is gone is dropped. Times run on the account's Clock. UI thread only.
//
// The row reserves places for the buttons of panels other areas build (botMenuSlot,
// panelSlot, aiSlot) and a suggestion area above the input (suggestionArea); they stay
// hidden while empty.
class Composer final : public QWidget {
 public:
  using MessagePtr = std::shared_ptr<const td_api::Message>;

  static constexpr Clock::Duration kDraftDelay{2000};
  static constexpr Clock::Duration kSuggestionDelay{350};
  static constexpr Clock::Duration kPreviewDelay{700};
  // Typing actions go out strictly more than this apart.
  static constexpr std::chrono::microseconds kTypingGap{4'000'000};
  static constexpr int kMaxLines = 6;
  static constexpr int kAlbumSize = 10;
  static constexpr std::chrono::milliseconds kSwitchTime{160};
  static constexpr std::chrono::milliseconds kLongPress{500};

  struct Callbacks {
    std::function<void()> onCancelReply;
    std::function<void()> onCancelEdit;
    std::function<void()> onSent;
    // The quote the user picked for a reply to a message, by its id (null: the whole message).
    std::function<std::shared_ptr<const td_api::InputTextQuote>(std::int64_t messageId)> replyQuote;
  };

  // Messages, drafts and chat actions go into `topic` of the chat (null: the chat itself).
  Composer(ProviderContainer& container, std::int64_t chatId, std::shared_ptr<const td_api::MessageTopic> topic,
           Callbacks callbacks, QWidget* parent = nullptr);
  // A composer made ahead of its chat (with a chat screen made ahead): its frame, row and input
  // made, no chat, draft or listening yet. `bind` gives it its chat, once, before it is shown,
  // after which it is as the constructor above makes it.
  Composer(ProviderContainer& container, Callbacks callbacks, QWidget* parent);
  // Throws NotReady without a ready account, the composer left unbound.
  void bind(std::int64_t chatId, std::shared_ptr<const td_api::MessageTopic> topic);
  ~Composer() override;

  std::int64_t chatId() const { return chatId_; }
  // The chat screen's reply and edit targets, whenever either changes. A new message to edit
  // puts its text or caption into the input in Markdown form and focuses it; leaving edit mode
  // clears the input; a new reply target focuses it.
  void setTargets(MessagePtr replyTo, MessagePtr editing);
  const MessagePtr& replyTo() const { return replyTo_; }
  const MessagePtr& editing() const { return editing_; }

  // Replaces the whole text; the cursor goes to its end.
  void setText(const QString& text);
  QString text() const;
  QTextEdit* input() const;
  bool hasText() const { return hasText_; }

  // Sending the text: trimmed; in edit mode it edits the message, else it goes out in pieces
  // of at most 4096 UTF-16 units, the reply on the first one only. A piece that fails stops the
  // rest, and the whole text comes back into the input while it is still empty; when the
  // composer is no longer shown by then (the chat closed), it becomes the chat's draft instead,
  // in front of a draft the user wrote since, unless that draft holds it already.
  QCoro::Task<void> send(ComposerSendOptions options = {});
  // The sheet with silent and scheduled sending (outside edit mode).
  QCoro::Task<void> sendOptions();
  // True at once when `setting` is off; else the user's answer to "confirm_send_" + kind.
  static QCoro::Task<bool> confirmSend(QWidget* context, bool setting, QString kind);
  // What the panels send; the text in the input stays.
  QCoro::Task<void> sendSticker(std::shared_ptr<const td_api::Sticker> sticker);
  QCoro::Task<void> sendAnimation(std::shared_ptr<const td_api::Animation> animation);
  // Clears the input, the reply target and the held inline results; no confirmation.
  QCoro::Task<void> sendInlineResult(std::int64_t queryId, QString resultId);
  // Asks the platform for images and videos and sends them as albums.
  QCoro::Task<void> attach();
  QCoro::Task<void> sendMedia(AttachMedia request);
  // The sheet of identities the account may write as in this chat.
  QCoro::Task<void> pickSender();

  // The link preview shown above the input, and whether the user closed it (the next text
  // then goes out with previews disabled).
  const std::shared_ptr<const td_api::LinkPreview>& linkPreview() const { return linkPreview_; }
  bool previewDismissed() const { return previewDismissed_; }
  const std::shared_ptr<const td_api::BotInfo>& botInfo() const { return botInfo_; }

  // Inline-bot results the suggestion area shows; sending one of them clears them.
  void setInlineResults(std::shared_ptr<const td_api::User> bot,
                        std::shared_ptr<const td_api::InlineQueryResults> results);
  const std::shared_ptr<const td_api::InlineQueryResults>& inlineResults() const { return inlineResults_; }
  const std::shared_ptr<const td_api::User>& inlineBot() const { return inlineBot_; }
  // The suggestion lists are made when first needed (or asked for here).
  InlineResultsPanel* inlineList();
  // The further page of the held results, asked once for each next offset; appended only while
  // the results it was asked for are still the ones held.
  QCoro::Task<void> loadMoreInline();

  // Suggestions: `lookup` runs 350 ms after the last change with the number of that change;
  // an answer is shown only while isLatestSuggestion(seq) holds.
  using SuggestionLookup = std::function<void(Composer& composer, std::uint64_t seq)>;
  void setSuggestionLookup(SuggestionLookup lookup) { suggestionLookup_ = std::move(lookup); }
  bool isLatestSuggestion(std::uint64_t seq) const { return seq == suggestSeq_; }
  QWidget* suggestionArea() const { return suggestionArea_; }
  // The emoji, hashtag and sticker strip: there from the input's first change while no other
  // list shows and no message is being edited, null otherwise.
  EmojiStickerSuggestions* emojiSuggestions() const { return emojiSuggestions_; }

  // Commands: a text that is "/" and a word offers the bot's commands (in a bot chat) or the
  // account's quick replies (in a chat with a person) that begin with the word in lower case.
  using CommandPtr = std::shared_ptr<const td_api::BotCommand>;
  const std::vector<CommandPtr>& commandSuggestions() const { return commandSuggestions_; }
  CommandList* commandList();
  // Clears the input and the list, then sends the quick reply of that name (no bot) or
  // "/" + the command as text.
  QCoro::Task<void> sendCommand(CommandPtr command);
  // The bot's mini-app when its menu button has an address, else a sheet of its commands.
  QCoro::Task<void> openBotMenu();
  // Made when the chat first offers a menu (or asked for here).
  QToolButton* botMenuButton();

  // Mentions: an "@" and a partial name before the cursor in a group looks up members 350 ms
  // after the last change; a late answer for an older text is dropped.
  using MemberPtr = std::shared_ptr<const td_api::ChatMember>;
  const std::vector<MemberPtr>& mentions() const { return mentions_; }
  MentionSuggestions* mentionList();
  // Replaces the "@" and the typed part before the cursor with "@username " or, for a user
  // without a username, the name as a mention of that user followed by a blank.
  void pickMention(const td_api::User& user);

  // The input's selection menu: the field's standard items and, for a selection that is not
  // collapsed, the formatting items. The caller owns the menu.
  QMenu* buildContextMenu(const QPoint& at);
  // Puts `marker` before and `end` (the marker itself when empty) after the selection, as one
  // undo step; the cursor goes right after the closing marker. Nothing without a selection.
  void wrapSelection(const QString& marker, const QString& end = {});
  // Asks for an address and wraps the selection as a Markdown link to it; an address without a
  // scheme, or a cancelled dialog, changes nothing.
  QCoro::Task<void> insertLink();
  // The AI writing tools for the trimmed text: fix, translate to the interface language, add
  // emoji, rewrite in one of the account's styles, or manage the styles. The answer replaces
  // the input as one undo step, so Ctrl+Z brings the person's own text back.
  QCoro::Task<void> aiTools();
  // Made when the input first holds text (or asked for here).
  QToolButton* aiButton();

  // The bar shown instead of the input in a chat the account cannot write in, and the notice
  // of what each message costs.
  BottomAction* bottomAction() const { return bottomAction_; }
  QLabel* paidNotice() const { return paidNotice_; }

  // The voice and round video notes recorded from the action button while the input is empty
  // (ComposerRecording says how); all idle until the button is first tapped or held.
  bool recording() const { return notes_ && notes_->recording(); }
  bool recordLocked() const { return notes_ && notes_->locked(); }
  bool videoMode() const { return notes_ && notes_->videoMode(); }
  bool videoNote() const { return notes_ && notes_->videoNote(); }
  bool torch() const { return notes_ && notes_->torch(); }
  double dragX() const { return notes_ ? notes_->dragX() : 0.0; }
  const std::vector<int>& amplitudes() const;
  // The file of the running recording; empty when none runs.
  QString recordPath() const { return notes_ ? notes_->path() : QString(); }
  VideoNoteRecorder* videoRecorder() const { return notes_ ? notes_->camera() : nullptr; }
  RecordingInfo* recordingInfo() const { return notes_ ? notes_->line() : nullptr; }
  RecordingOverlay* recordingOverlay() const { return notes_ ? notes_->overlay() : nullptr; }
  MicTip* micTip() const { return notes_ ? notes_->tip() : nullptr; }

  // The media panel below the row, opened and closed by the toggle in the row. Opening takes
  // the focus from the input; the input taking the focus back closes it. A closed panel is
  // gone with everything its tabs held.
  bool panelShown() const { return mediaPanel_ != nullptr; }
  void setPanelShown(bool shown);
  MediaPanel* mediaPanel() const { return mediaPanel_; }
  QToolButton* panelToggle() const { return panelToggle_; }

  QWidget* botMenuSlot() const { return botMenuSlot_; }
  QWidget* panelSlot() const { return panelSlot_; }
  QWidget* aiSlot() const { return aiSlot_; }
  // The reply or edit bar and the link preview, made when first shown (or asked for here).
  ReferenceBar* referenceBar();
  DraftLinkPreview* previewCard();
  ActionButton* actionButton() const { return actionButton_; }
  QToolButton* attachButton() const { return attachButton_; }
  // Made when the chat first has an identity to send as (or asked for here).
  QToolButton* sendAsButton();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The constructor's steps, in order: the frame with the bar that replaces the row, the lists
  // above the input, the row of buttons around the input; then the chat's draft, the input's
  // signals, what the chat's kind asks for, and the theme and texts.
  void buildFrame();
  void buildSuggestionArea();
  void buildRow();
  void buildActionButton(QWidget* row);
  // Holding the action button records a note, on the account's clock (from bind on).
  void holdActionButton();
  void restoreDraft();
  void listenToInput();
  void loadChatExtras();
  void followLooks();
  void onChanged();
  void onTextChanged();
  void scheduleDraft();
  void saveDraftNow();
  void schedulePreview();
  QCoro::Task<void> fetchPreview(QString link);
  void scheduleSuggestions();
  void updateCommands();
  std::vector<CommandPtr> quickReplyCommands() const;
  QCoro::Task<void> loadMentions(std::int64_t chatId, QString query, std::uint64_t seq);
  void setMentions(std::vector<MemberPtr> mentions);
  QCoro::Task<void> loadInline(QString username, QString query, std::uint64_t seq);
  void updateSuggestionArea();
  void updateBottom();
  bool botMenuOffered() const;
  // Replaces the whole text with `answer` as one undo step, the cursor at its end.
  void replaceWithAnswer(const QString& answer);
  // A rich message the AI writes from the draft `text` (in `language` where the ask needs one),
  // shown full screen; its send sends it to this chat and empties the input. A failure shows
  // its error and changes nothing.
  QCoro::Task<void> richWithAi(RichMessageActions::Ai ask, QString text, QString language);
  QString interfaceLanguage() const;
  // What is sent for `trimmed` (the input's text with each mention as a mark, trimmed) and the
  // mentions' names in order: parsed as Markdown or HTML without ever parsing a name.
  std::shared_ptr<const td_api::FormattedText> composeText(const QString& marked, std::vector<MentionName> names) const;
  // The input's text with each mention replaced by a mark, and the mentions in order.
  QString markedText(std::vector<MentionName>& names) const;
  // The inverse: `marked` with each mark replaced by its mention (the span pickMention makes),
  // as the whole text of the input; a mark the user typed stays itself.
  void setMarkedText(const QString& marked, const std::vector<MentionName>& names);
  QCoro::Task<void> loadBotInfo(std::int64_t userId);
  void updateChat(ViewWatch& watch);
  void updateRow();
  void updateTexts();
  void updatePanelToggle();
  void fitHeight();
  void closeReference();
  bool sendByEnter() const;
  Clock& clock() const;
  // The draft the input holds now, as it would be saved: the text, and the reply when the text
  // is not blank.
  std::pair<QString, std::optional<std::int64_t>> draftKey() const;

  ProviderContainer& container_;
  std::int64_t chatId_ = 0;
  std::shared_ptr<const td_api::MessageTopic> topic_;
  Callbacks callbacks_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::Chat> chat_;
  MessagePtr replyTo_;
  MessagePtr editing_;

  QWidget* background_ = nullptr;
  ComposerInput* input_ = nullptr;
  BottomAction* bottomAction_ = nullptr;
  QLabel* paidNotice_ = nullptr;
  CommandList* commandList_ = nullptr;
  MentionSuggestions* mentionList_ = nullptr;
  InlineResultsPanel* inlineList_ = nullptr;
  QVBoxLayout* suggestionsLayout_ = nullptr;
  EmojiStickerSuggestions* emojiSuggestions_ = nullptr;
  // The input changed since the composer was made: the strip is wanted from then on.
  bool stripWanted_ = false;
  QHBoxLayout* rowLayout_ = nullptr;
  QToolButton* botMenuButton_ = nullptr;
  QToolButton* aiButton_ = nullptr;
  ActionButton* actionButton_ = nullptr;
  ReferenceBar* referenceBar_ = nullptr;
  DraftLinkPreview* previewCard_ = nullptr;
  QWidget* suggestionArea_ = nullptr;
  QWidget* botMenuSlot_ = nullptr;
  QWidget* panelSlot_ = nullptr;
  QToolButton* panelToggle_ = nullptr;
  MediaPanel* mediaPanel_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* aiSlot_ = nullptr;
  QToolButton* attachButton_ = nullptr;
  QToolButton* sendAsButton_ = nullptr;
  Avatar* sendAsAvatar_ = nullptr;
  ViewWatch* watch_ = nullptr;

  bool hasText_ = false;
  QString lastText_;
  std::optional<Clock::TimePoint> lastTyping_;
  Clock::TimerHandle draftTimer_;
  // What the chat's draft holds as far as this composer knows: restored, then each save.
  std::pair<QString, std::optional<std::int64_t>> savedDraft_;
  Clock::TimerHandle suggestTimer_;
  std::uint64_t suggestSeq_ = 0;
  SuggestionLookup suggestionLookup_;
  std::shared_ptr<const td_api::LinkPreview> linkPreview_;
  std::optional<QString> previewUrl_;
  bool previewDismissed_ = false;
  Clock::TimerHandle previewTimer_;
  std::shared_ptr<const td_api::BotInfo> botInfo_;
  std::vector<CommandPtr> commandSuggestions_;
  std::vector<MemberPtr> mentions_;
  std::shared_ptr<const td_api::CanSendMessageToUserResult> canMessage_;
  std::shared_ptr<const td_api::User> inlineBot_;
  std::shared_ptr<const td_api::InlineQueryResults> inlineResults_;
  std::string inlineQuery_;
  // The next offset of the held results already asked for.
  std::optional<std::string> inlineMoreAsked_;
  // The notes' recording, made by noteRecording() when the action button first needs it.
  ComposerRecording& noteRecording();
  // The id of the message a recording answers; the chat screen drops its reply target and shows
  // the newest message.
  std::optional<ReplyTarget> handOverReply();
  // The reply to the message of that id with the quote picked for it; nothing for no id.
  std::optional<ReplyTarget> replyTargetOf(std::optional<std::int64_t> messageId) const;
  std::unique_ptr<ComposerRecording> notes_;
  bool disposed_ = false;
  bool fitting_ = false;
  // The constructor lays out the row once, after everything it follows was first read.
  bool building_ = true;
};

}  // namespace norvel
