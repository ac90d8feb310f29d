#pragma once

#include "app/features/chat/bot_keyboard.h"
#include "app/features/messages/bubble_providers.h"
#include "app/features/messages/live_preview_host.h"
#include "app/features/messages/message_bubble.h"
#include "app/features/messages/sponsored_bubble.h"
#include "app/state/holder_container.h"
#include "app/widgets/painted_delegate.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>


namespace norvel {

class ChatMessageModel;
class MediaHost;
class Strings;
class TelegramAccount;
struct MessageRow;

// Paints the rows of a ChatMessageModel on the chat background: the day pill and the
// "unread_messages" strip above a message, service lines as centred pills (a request to allow
// saving the chat's content with its "decline" and "accept" buttons under it), every other
// message as its MessageBubble (headers, text, footer, reactions, link preview, phone buttons,
// comments bar), the loading row and the sponsored message as its SponsoredBubble. A selected message or the
// one a jump went to is tinted from its own top down (not its day pill or the strip above it);
// the row the view is swiping is drawn moved to the left with the reply badge. Row heights are kept
// per digest of what the row shows (its message objects' contents, its translation, the revealed
// risky texts, the archive's marks), per version of the shared state the bubble follows (its
// replied-to message, its effect, the settings) and per width and text scale: an equal message
// object keeps the row's height, an edited one is measured again, and sizes go with the loaded
// rows. Bubbles are kept per row while their key holds. The delegate watches the entries of the
// shared state its rows need, one per message, and asks the view to lay out again when
// one of them changes. The first paint of each row is reported, which is when the screen counts
// a message as seen.
//
// Measuring in slices: the rows setExactRows names (the view's rows and a margin around them)
// are measured whenever they are laid out; the other rows not measured yet get an estimate (the
// mean height measured at that width), so a frame measures only what it shows. Each turn of the
// event loop, from the first painted row on, has the next kFreshPerTurn estimated rows
// measured, those nearest the named rows first, announced by one sizeHintChanged (the view lays
// every row out again for it), until none is left. A row edited meanwhile is measured under its
// new key. Until the view names rows, every row is measured. Owned by its view; UI thread.
class ChatMessageDelegate final : public PaintedDelegate {
 public:
  using FirstPaint = std::function<void(const MessageRow& row)>;
  // What a point of a row lands on.
  enum class Hit : std::uint8_t {
    None,
    Bubble,
    ServiceLine,
    Decline,
    Accept,
    ReplyHeader,
    Reaction,
    Span,
    Reveal,
    Media,
    LinkPreview,
    PhoneButton,
    Comments,
    SponsoredInfo,
    SponsoredReport,
    SponsoredButton,
    KeyboardButton
  };
  // The hit with what it is on: the reaction chip, the span of a text, the phone button, the
  // inline keyboard's key.
  struct Target {
    Hit hit = Hit::None;
    std::optional<ReactionChip> reaction;
    std::optional<TextSpan> span;
    int button = -1;
    int key = -1;  // the inline keyboard's key
  };
  using JumpTo = std::function<void(std::int64_t messageId)>;

  ChatMessageDelegate(ProviderContainer& container, TelegramAccount& account, const ChatMessageModel& model,
                      QObject* parent = nullptr);
  ~ChatMessageDelegate() override;

  static constexpr int kFreshPerTurn = 4;

  // Readies one more part of what a chat's first rows build once per process, so that the first
  // chat opened of a kind builds no more than the next: the fonts the bubbles draw with
  // (prepareBubbleFonts, drawn into an image nobody sees), the day pill's, the unread strip's and
  // the service lines', then the parts of the interface texts the rows and their media read.
  // For a list made ahead of the tap on a chat, one step each time the loop is idle; a step is
  // one font's load, or half the texts, except the bubbles' fonts, which load together. False
  // once nothing is left for this look and language (and at once on later calls). UI thread.
  static bool prepareNext(const Theme& theme, const Strings& strings);
  static constexpr std::size_t kMaxBubbles = 600;

  void setOnFirstPaint(FirstPaint onFirstPaint) { onFirstPaint_ = std::move(onFirstPaint); }
  // Rows [first, last] of the model are measured whenever they are laid out. True when one of
  // them holds an estimate now (the view then lays out again before it paints them).
  bool setExactRows(int first, int last);
  // Whether the row's laid-out height is an estimate still to be replaced by its measure.
  bool estimated(const QModelIndex& index) const;
  // Whether the message row at `index` has the size key its last size was handed out under, so
  // its height is the one laid out (a change of its values that keeps it needs no layout).
  bool keepsSize(const QModelIndex& index) const;
  // Senders' names in the bubbles of groups; a private chat or a channel shows none.
  void setShowSenderNames(bool show) { showSenderNames_ = show; }

  // Keeps the sizes and first paints of the model's rows as they are now, and nothing else
  // (after rows went, or changed what their size depends on).
  void keepRowsOnly();

  // What `at` (in the coordinates of the view's viewport) lands on in the row at `index`, whose
  // rectangle in the viewport is `rect`, as painted in `view`.
  Hit hitAt(const QModelIndex& index, const QRect& rect, QPoint at, const QWidget* view) const;
  Target targetAt(const QModelIndex& index, const QRect& rect, QPoint at, const QWidget* view) const;

  // A tap on a message row at `at` that lands on a part of its bubble with an action of its
  // own: the reply header jumps to the replied-to message, a reaction chip toggles it (the
  // paid one opens its sheet), a span of the text acts as FormattedTextView's do, the button of
  // a hidden risky text reveals it, the link preview opens its page, a phone button its user's
  // chat and the comments bar the post's comments. False when the tap is the row's own.
  bool tap(const QModelIndex& index, const QRect& rect, QPoint at, QWidget* view);
  // A long press or right click on a message row that its media takes (a poll option's menu).
  // False when the message's own menu is to open.
  bool hold(const QModelIndex& index, const QRect& rect, QPoint at, QWidget* view);
  // The double tap on a message row: the quick reaction of the settings, added or taken back.
  void doubleTap(const QModelIndex& index, QWidget* view);
  void setOnJumpToMessage(JumpTo jumpTo) { jumpTo_ = std::move(jumpTo); }

  // The bubble of the sponsored row at `width`, built when none is kept; null for other rows.
  const SponsoredBubble* sponsoredOf(const QModelIndex& index, int width, const QWidget* view) const;
  // The bubble of a message row at `width`, built when none is kept; null for other rows.
  const MessageBubble* bubbleOf(const QModelIndex& index, int width, const QWidget* view) const;
  // How many bubbles were built: what the keys save is visible to a test or a benchmark.
  std::uint64_t bubblesBuilt() const { return bubblesBuilt_; }
  // How many day pills the chats of this thread laid out.
  static std::uint64_t dayPillsLaidOut();
  // A day pill's text laid out, with its box in the row (defined where they are kept).
  struct DayPill;
  // The preview of the row at `index` (its rectangle `rect` in `view`'s viewport) that may play
  // now: where it lies in the row, its local file and its poster; none for other rows.
  std::optional<LivePreviewHost::Candidate> livePreviewAt(const QModelIndex& index, const QRect& rect,
                                                          const QWidget* view) const;
  // What the rows' media views keep between rebuilds: file states, pictures, lifted spoilers.
  MediaHost& media() const { return *media_; }
  // The inline keyboard under a message row's bubble, laid out once per message and width, and
  // where it lies in the row; null for rows without one.
  const InlineKeyboardView* keyboardOf(const QModelIndex& index, int width, const QWidget* view,
                                       QRectF* where = nullptr) const;
  // The presses of the inline keyboards' buttons (busy buttons show a spinner).
  InlineKeyboardPresses& keyboardPresses() { return presses_; }

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;
  std::uint64_t sizeKey(const QModelIndex& index) const override;
  // The tool tips of the sponsored bubble's buttons.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  struct Texts;
  struct Layout;
  Texts textsOf(const MessageRow& row, const QWidget* view) const;
  // Where everything of the row goes at `width`; lays a service line's text out in `body`.
  Layout layoutOf(const MessageRow& row, const Texts& texts, double width, const Theme& theme,
                  QTextLayout& body) const;
  // A day pill's text laid out at a row width, and its box in the row; kept per text, width and
  // font for every chat of the UI thread, so repaints, measures and the next chat opened shape it
  // once.
  static const DayPill& dayPillOf(const QString& text, double width, const Theme& theme);
  // The day pill's words for a message's date in the interface language, worked out once per
  // local day (formatting a date reads the time zone).
  QString dayHeaderOf(std::int64_t date, const Strings& strings) const;

  struct CachedBubble {
    std::uint64_t key = 0;
    std::unique_ptr<MessageBubble> bubble;
    // The inline keyboard of the bubble's message at the bubble's width (built with it).
    std::unique_ptr<InlineKeyboardView> keyboard;
    QRectF keyboardBox;  // in the row, below the bubble's frame
  };
  // The slot of the bubble bubbleFor last gave for the row.
  const CachedBubble* cachedFor(const MessageRow& row, int width, const QWidget* view, const Theme& theme) const;
  const MessageBubble* bubbleFor(const MessageRow& row, int width, const QWidget* view, const Theme& theme) const;
  const SponsoredBubble* sponsoredFor(const MessageRow& row, int width, const QWidget* view,
                                      const Theme& theme) const;
  BubbleInputs inputsOf(const MessageRow& row, const Strings& strings, double width, const Theme& theme) const;
  BubbleTexts bubbleTextsOf(const MessageRow& row, const BubbleInputs& inputs, const Strings& strings) const;
  // Starts watching what the row's bubble reads of the shared state.
  void follow(const MessageRow& row) const;
  // The chat buttons of the phone numbers in a Saved Messages text whose users are known; the
  // row follows each number's lookup from now on.
  std::vector<PhoneChatButton> phoneButtonsOf(const MessageRow& row, const BubbleInputs& inputs,
                                              const Strings& strings) const;
  // Asks the lookups of the row's numbers again whose passing failure is a minute old.
  void retryPhoneLookups(const MessageRow& row) const;
  void changed(std::int64_t messageId) const;
  void changedAll() const;
  std::uint64_t stateKey(const MessageRow& row) const;
  bool mustMeasure(int row, std::int64_t id) const;
  // The height of a row not measured yet at `width`.
  int estimateAt(int width) const;
  // Starts the next turn's slice unless it is started.
  void armTurn() const;
  // A new turn: the estimated rows nearest the named rows are announced to be measured.
  void nextTurn();
  struct Content;
  // The digest of what a message row shows, worked out once per message object, in the row's
  // entry.
  Content& contentOf(const MessageRow& row) const;
  // The key the row's size is kept under, with no other effect.
  std::uint64_t keyOf(const MessageRow& row) const;
  // The same, with the row's entry (null for a row without a message).
  std::uint64_t keyOf(const MessageRow& row, const Content* content) const;
  // Forgets what is kept for rows [first, last] of the model, which are about to leave it.
  void dropRows(int first, int last);
  // After rows left: the media kept for their messages goes, and the sizes of the earlier keys
  // of the rows that stay.
  void dropMedia();

  ProviderContainer& container_;
  TelegramAccount& account_;
  const ChatMessageModel& model_;
  FirstPaint onFirstPaint_;
  JumpTo jumpTo_;
  // Mutable: measuring and painting are const in Qt's interface; what they keep is a cache.
  mutable std::unordered_map<std::int64_t, std::array<CachedBubble, 2>> bubbles_;
  mutable std::uint64_t bubblesBuilt_ = 0;
  // The sponsored row's bubble, for the width, language and look it was built with.
  struct CachedSponsored {
    std::uint64_t key = 0;
    std::unique_ptr<SponsoredBubble> bubble;
  };
  mutable CachedSponsored sponsored_;
  // Raised for one message when its shared state changed, for all with the shared settings.
  mutable std::unordered_map<std::int64_t, std::uint32_t> versions_;
  mutable std::uint32_t generation_ = 0;
  mutable QString language_;
  mutable std::map<MessageKey, ProviderContainer::Subscription> translations_;
  mutable std::map<MessageKey, ProviderContainer::Subscription> replies_;
  mutable std::map<std::int64_t, ProviderContainer::Subscription> effects_;
  // The phone numbers of Saved Messages texts: each lookup followed once, with the rows that
  // show it, and the numbers of each row.
  mutable std::map<QString, ProviderContainer::Subscription> phones_;
  mutable std::map<QString, std::set<std::int64_t>> phoneRows_;
  mutable std::map<std::int64_t, QStringList> rowPhones_;
  // The spoilers revealed by row, with the text they were revealed in.
  struct Revealed {
    std::shared_ptr<const td_api::FormattedText> text;
    std::set<int> indexes;
  };
  mutable std::map<std::int64_t, Revealed> spoilers_;
  ProviderContainer::Subscription revealed_;
  ProviderContainer::Subscription settings_;
  ProviderContainer::Subscription policy_;
  bool showSenderNames_ = false;
  MediaHost* media_ = nullptr;
  InlineKeyboardPresses presses_;
  // Turns the spinners of busy inline buttons.
  QTimer spinner_;
  // The view last painted for: a picture that arrives repaints it.
  mutable QPointer<QWidget> view_;
  // Mutable: painting is const in Qt's interface.
  mutable std::unordered_set<std::int64_t> painted_;
  // The size keys handed out since the last keepRowsOnly(), so sizes go with their rows.
  mutable std::unordered_set<std::uint64_t> keyed_;
  // The digest of each loaded message row, with the objects it was worked out from (held, so an
  // object's address is never mistaken for a later one's).
  struct Content {
    std::shared_ptr<const td_api::Message> message;
    std::vector<std::shared_ptr<const td_api::Message>> album;
    std::uint64_t digest = 0;
    // The size key last handed out for the row (0: none yet).
    std::uint64_t key = 0;
  };
  mutable std::unordered_map<std::int64_t, Content> contents_;
  // The day pills' words by date and language, with the span of the wall clock they hold for.
  using DayKey = std::pair<std::int64_t, QString>;
  struct DayHeader {
    QString text;
    std::int64_t fromMs = 0;
    std::int64_t untilMs = 0;
  };
  mutable std::map<DayKey, DayHeader> dayHeaders_;
  // Rows left since the media kept was last matched to the loaded rows.
  bool dropMedia_ = false;
  // Size keys loaded rows had before their current ones, dropped once rows leave.
  mutable std::unordered_set<std::uint64_t> earlierKeys_;
  // The rows named by setExactRows.
  int exactFirst_ = 0;
  int exactLast_ = std::numeric_limits<int>::max();
  // The next turn's slice starts when turn_ (zero interval, single shot) fires; none before the
  // first row is painted.
  mutable QTimer turn_;
  mutable bool paintedAny_ = false;
  // The size keys whose kept size is an estimate, the rows showing one, and the rows announced
  // to be measured at their next layout.
  mutable std::unordered_map<std::uint64_t, int> estimates_;  // the width each was given at
  mutable std::unordered_set<std::int64_t> estimatedRows_;
  mutable std::unordered_set<std::int64_t> due_;
  // The heights measured at estimateWidth_, for the estimate.
  mutable int estimateWidth_ = -1;
  mutable double measuredSum_ = 0;
  mutable int measuredCount_ = 0;
};

}  // namespace norvel
