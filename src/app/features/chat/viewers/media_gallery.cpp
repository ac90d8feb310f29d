/*
 * Shows a chat's photos and videos, or one GIF alone, as pages that can be swiped. Messages from
 * an open chat session and from searches go through one merge, which keeps them sorted by id; an
 * index into that list picks the current page. Pages exist only for the current item and its two
 * neighbours, and nearing either end asks for more. After a merge the index has to be found again,
 * then the pages are rebuilt, and then the bars refreshed, because the bars pass their state on to
 * the pages. Coroutines hold the screen through a guarded pointer, as it may close while they
 * wait.
 */
#include "app/features/chat/viewers/media_gallery.h"

#include "app/core/async/clock.h"
#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/message_tools.h"
#include "app/features/chat/viewers/gallery_video.h"
#include "app/features/chat/viewers/picture_in_picture.h"
#include "app/features/messages/blocked_file_view.h"
#include "app/features/messages/message_media.h"
#include "app/features/stickers/attached_sticker_sets.h"
#include "app/routes/chat.h"
#include "app/routes/profile.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/history/message_archive.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/object_queries.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/formatted_text_view.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/message_action_scope.h"
#include "app/widgets/navigator.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace norvel {

using MessagePtr = MediaGalleryScreen::MessagePtr;
using td_api::as;

namespace {

constexpr double kTopShade = 0.54;
constexpr double kCaptionShade = 0.45;
constexpr double kChipShade = 0.45;
// The title row's height: the layout's 8 above and 8 below leave 40, the height given to the title
// block. The position chip hangs from this value as well.
constexpr int kBarRow = 56;
constexpr int kChipHeight = 28;
constexpr int kChipGap = 6;
constexpr double kGallerySenderSize = 17;
constexpr double kDateSize = 13;
constexpr double kDateInk = 0.7;
constexpr double kCaptionSize = 15;
constexpr int kCaptionPad = 12;
constexpr double kSwipeShare = 0.18;  // of the width: a slower horizontal drag turns the page
constexpr double kSwipeSpeed = 400;   // logical pixels per second
// Shared by the hold and the tap: a move of 8 on either axis cancels a pending hold, and a release
// only counts as a tap when both axes stayed under 8.
constexpr double kTapSlop = 8;

std::shared_ptr<const td_api::SearchMessagesFilter> photosAndVideos() {
  return std::make_shared<td_api::SearchMessagesFilterPhotoAndVideo>();
}

// A negative `offset` reaches that many messages newer than `from`, and `limit` counts the whole
// page with `from` in it, so TDLib wants it larger than the negated offset.
QCoro::Task<std::shared_ptr<const td_api::FoundChatMessages>> search(std::shared_ptr<TelegramAccount> account,
                                                                     std::int64_t chatId, std::int64_t from, int offset,
                                                                     int limit) {
  auto asking =
      account->send(td_api::SearchChatMessages(chatId, std::string(), from, offset, limit, photosAndVideos()));
  co_return co_await asking;
}

// Null for a missing message, a message without a caption and an empty caption alike; refreshBars
// hides the caption bar on that null.
std::shared_ptr<const td_api::FormattedText> captionShared(const MessagePtr& message) {
  const td_api::FormattedText* caption = message ? captionOf(message->content.get()) : nullptr;
  if (caption == nullptr || caption->text.empty()) return nullptr;
  // The caption lives as long as the message it belongs to.
  return std::shared_ptr<const td_api::FormattedText>(message, caption);
}

bool isPhoto(const MessagePtr& message) { return message && as<td_api::MessagePhoto>(message->content.get()); }

bool isPlayable(const MessagePtr& message) {
  return message &&
         (as<td_api::MessageVideo>(message->content.get()) || as<td_api::MessageAnimation>(message->content.get()));
}

// A bar of black at `shade` over the pictures.
class ShadeBar final : public QWidget {
 public:
  ShadeBar(double shade, QWidget* parent) : QWidget(parent), shade_(shade) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), withOpacity(themeOf(this).mediaViewer.page, shade_));
  }

 private:
  double shade_;
};

// The sender over the date and time, each on one line cut with an ellipsis.
class TitleBlock final : public QWidget {
 public:
  using QWidget::QWidget;
  void setTexts(QString sender, QString date) {
    sender_ = std::move(sender);
    date_ = std::move(date);
    update();
  }
  const QString& sender() const { return sender_; }
  const QString& date() const { return date_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const Theme& theme = themeOf(this);
    const QFont senderFont = theme.font(kGallerySenderSize, 600);
    const QFont dateFont = theme.font(kDateSize);
    const QFontMetricsF senderMetrics(senderFont);
    const QFontMetricsF dateMetrics(dateFont);
    const double both = senderMetrics.height() + dateMetrics.height();
    // Centres the two lines as one block. With line heights of 20 and 16 in the 40 high title, the
    // sender starts at 2 and the date at 22.
    double y = (height() - both) / 2;
    p.setFont(senderFont);
    p.setPen(theme.mediaViewer.ink);
    p.drawText(QRectF(0, y, width(), senderMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               senderMetrics.elidedText(sender_, Qt::ElideRight, width()));
    y += senderMetrics.height();
    p.setFont(dateFont);
    p.setPen(withOpacity(theme.mediaViewer.ink, kDateInk));
    p.drawText(QRectF(0, y, width(), dateMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               dateMetrics.elidedText(date_, Qt::ElideRight, width()));
  }

 private:
  QString sender_;
  QString date_;
};

// The rounded chip of the item's position: "n / total" in white semi-bold on black at 45 %.
class PositionChip final : public QWidget {
 public:
  using QWidget::QWidget;
  // The chip sizes itself to its text, so the caller has to place it again afterwards; refreshBars
  // does so through place(). The font here must stay the one paintEvent uses, or the text no
  // longer fits its box.
  void setText(QString text) {
    text_ = std::move(text);
    const QFontMetricsF metrics(themeOf(this).font(kDateSize, 600));
    // Rounded up so the last digit is not cut, plus 12 on each side: a text 41.3 wide gives 42 +
    // 24 = 66.
    setFixedSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 24, kChipHeight);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.mediaViewer.page, kChipShade));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setFont(theme.font(kDateSize, 600));
    p.setPen(theme.mediaViewer.ink);
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

// The page of an item the file guard blocks: the blocked card on a rounded surface, centred.
// It starts no download and takes no tap of its own.
class BlockedPage final : public QWidget {
 public:
  BlockedPage(QString fileName, FileVerdict verdict, QWidget* parent)
      : QWidget(parent), fileName_(std::move(fileName)), verdict_(std::move(verdict)) {
    setObjectName(QStringLiteral("gallery_blocked"));
    // Mouse events go past the card to the gallery, so swipes and taps still work on a blocked
    // item.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    // At most 360 wide, and otherwise 24 short of each edge. The surface drawn behind it reaches
    // 12 further out, which still leaves 12 to the edge in a narrow window.
    const BlockedFileView card(fileName_, verdict_, std::min(width() - 48.0, 360.0), stringsOf(this), theme);
    const QSizeF size = card.size();
    const QRectF box(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.scheme.surface);
    p.drawRoundedRect(box.adjusted(-12, -12, 12, 12), 16, 16);
    card.paint(p, box, nullptr, theme);
  }

 private:
  QString fileName_;
  FileVerdict verdict_;
};

// The freshest copy of a file: the account's cache entry for its id, else the file itself.
std::shared_ptr<const td_api::File> freshest(TelegramAccount& account, std::shared_ptr<const td_api::File> file) {
  if (!file) return file;
  if (auto cached = account.files.value(file->id)) return cached;
  return file;
}

// Needs the finished flag and a path as well: callers hand the path on without looking at it
// again.
bool downloaded(const td_api::File* file) {
  return file != nullptr && file->local && file->local->isDownloadingCompleted && !file->local->path.empty();
}

// Does nothing once the scope is gone, which can happen because the gallery may outlive the place
// it was opened from.
QCoro::Task<void> runAction(QPointer<MessageActionScope> scope, QString key, MessagePtr message) {
  if (!scope) co_return;
  auto running = scope->run(std::move(key), std::move(message));
  co_await running;
}

}  // namespace

// The gallery's two loads; each holds the screen only as a guarded pointer, checked after every
// wait.
// The gallery's own requests: SearchChatMessages with the photo-and-video filter (the chat's
// history holds every kind of message and knows neither the media's total nor a message's place
// among them, which GetChatMessagePosition gives), merged with what the open chat has loaded.
struct GalleryLoads {
  // Runs once, from the constructor. It fills in both sides of the opened item and works out the
  // numbers of the chip; until it succeeds, chipText has no position to show. A failure is only
  // logged, and the items already merged stay usable.
  static QCoro::Task<void> around(QPointer<MediaGalleryScreen> self) {
    if (!self) co_return;
    const std::shared_ptr<TelegramAccount> account = self->account_;
    // The account and the opened message are copied into the coroutine, so the second request
    // needs nothing from a screen that may have gone during the first.
    const MessagePtr opened = self->opened_;
    try {
      // Up to 20 newer messages, the opened one and 20 older: 20 + 1 + 20 = 41.
      auto searching = search(account, opened->chatId, opened->id, -20, 41);
      const std::shared_ptr<const td_api::FoundChatMessages> found = co_await searching;
      auto positioning = account->send(td_api::GetChatMessagePosition(opened->chatId, opened->id, photosAndVideos()));
      const std::shared_ptr<const td_api::Count> position = co_await positioning;
      if (!self || self->closed_ || !found || !position) co_return;
      self->merge(found->messages);
      const auto& items = self->items_;
      // The merge may have put items in front, so the index is looked up by id. The opened message
      // is found because the constructor merged it first and merge drops nothing.
      const auto at =
          std::find_if(items.begin(), items.end(), [&](const MessagePtr& m) { return m->id == opened->id; });
      const int i = static_cast<int>(at - items.begin());
      self->current_ = i;
      self->total_ = static_cast<int>(found->totalCount);
      // The position counts from the newest message, the chip from the oldest. With 50 media,
      // position 10 and index 20, the opened item is number 50 - 10 + 1 = 41 and the first loaded
      // one is 41 - 20 = 21.
      self->firstNumber_ = self->total_ - static_cast<int>(position->count) + 1 - i;
      // False only when the opened item is the oldest one known and the page brought 20 messages
      // or fewer. A true value is a reason to ask, not a promise: `more` clears it when a page
      // adds nothing.
      self->hasOlder_ = items.front()->id != opened->id || found->messages.size() > 20;
      self->rebuildPages();
      self->refreshBars();
    } catch (const std::exception& e) {
      debugLog(std::string("media gallery load failed: ") + e.what());
    }
  }

  // Loads one page beyond the oldest or the newest item. One load runs at a time for both
  // directions, and the item on screen stays the same although its index may move.
  static QCoro::Task<void> more(QPointer<MediaGalleryScreen> self, bool older) {
    if (!self || self->loading_ || !(older ? self->hasOlder_ : self->hasNewer_) || self->items_.empty()) co_return;
    // Set before the request goes out: a page change meanwhile asks nothing more.
    self->loading_ = true;
    const std::shared_ptr<TelegramAccount> account = self->account_;
    const std::int64_t chatId = self->opened_->chatId;
    // items_ is sorted by id, so the front is the oldest item and the back the newest.
    const std::int64_t from = older ? self->items_.front()->id : self->items_.back()->id;
    try {
      std::shared_ptr<const td_api::FoundChatMessages> found;
      if (older) {
        auto searching = search(account, chatId, from, 0, 20);
        found = co_await searching;
      } else {
        // The limit of 21 covers 20 newer messages and the starting one, which is in the list
        // already.
        auto searching = search(account, chatId, from, -20, 21);
        found = co_await searching;
      }
      if (!self) co_return;
      if (!self->closed_ && found) {
        const std::size_t before = self->items_.size();
        // Taken after the wait, not before it, because the user may have turned the page
        // meanwhile.
        const std::int64_t currentId = self->current()->id;
        self->merge(found->messages);
        // Counts only ids that were not in the list, so the starting message coming back again
        // adds 0. A page with nothing new marks that end as reached.
        const int added = static_cast<int>(self->items_.size() - before);
        if (older) {
          self->hasOlder_ = added > 0;
          // Items put in front take lower numbers. With a first number of 21, 19 older items make
          // it 2; an item that moves from index 2 to 21 keeps its number 23. A value of 0 or less
          // is no number yet and stays untouched.
          if (self->firstNumber_ > 0) self->firstNumber_ -= added;
        } else {
          self->hasNewer_ = added > 0;
        }
        const auto& items = self->items_;
        const auto at =
            std::find_if(items.begin(), items.end(), [&](const MessagePtr& m) { return m->id == currentId; });
        self->current_ = static_cast<int>(at - items.begin());
        self->rebuildPages();
        self->refreshBars();
      }
    } catch (const std::exception& e) {
      debugLog(std::string("media gallery page failed: ") + e.what());
    }
    // Also reached after an exception, so a failed page can be asked for again at a later page
    // change.
    if (self) self->loading_ = false;
  }
};

// `message` must not be null: it is read without a check here and in the loads. Without an
// `action`, the entries that act on the chat are left out.
MediaGalleryScreen::MediaGalleryScreen(ProviderContainer& container, MessagePtr message, ChatAction action,
                                       QWidget* parent)
    : QWidget(parent), container_(container), opened_(std::move(message)), action_(std::move(action)) {
  setObjectName(QStringLiteral("media_gallery"));
  setFocusPolicy(Qt::StrongFocus);
  account_ = container_.read(accountProvider);
  // Puts the opened message in first. From here on items_ has at least one entry, and the searches
  // for the opened id succeed.
  merge({opened_});
  attachSession();

  topBar_ = new ShadeBar(kTopShade, this);
  back_ = new ViewerButton(Icon::Back, topBar_);
  back_->setObjectName(QStringLiteral("gallery_back"));
  auto* title = new TitleBlock(topBar_);
  title_ = title;
  title->setObjectName(QStringLiteral("gallery_title"));
  // Presses on the title pass through to what lies under it, so a drag may start there.
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  forward_ = new ViewerButton(MessageGlyph::Forward, topBar_);
  forward_->setObjectName(QStringLiteral("gallery_forward"));
  forward_->setVisible(static_cast<bool>(action_));
  speed_ = new ViewerButton(MessageGlyph::Speed, topBar_);
  speed_->setObjectName(QStringLiteral("gallery_speed_button"));
  speed_->hide();
  menu_ = new ViewerButton(MessageGlyph::MoreVert, topBar_);
  menu_->setObjectName(QStringLiteral("gallery_menu"));
  auto* row = new QHBoxLayout(topBar_);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  row->setAlignment(Qt::AlignTop);
  row->addWidget(back_, 0, Qt::AlignTop);
  row->addWidget(title, 1);
  row->addWidget(forward_, 0, Qt::AlignTop);
  row->addWidget(speed_, 0, Qt::AlignTop);
  row->addWidget(menu_, 0, Qt::AlignTop);
  title->setFixedHeight(40);
  chip_ = new PositionChip(this);
  chip_->setObjectName(QStringLiteral("gallery_chip"));
  chip_->setAttribute(Qt::WA_TransparentForMouseEvents);

  captionBar_ = new ShadeBar(kCaptionShade, this);
  captionBar_->setObjectName(QStringLiteral("gallery_caption"));
  captionScroll_ = new QScrollArea(captionBar_);
  captionScroll_->setFrameShape(QFrame::NoFrame);
  captionScroll_->setWidgetResizable(true);
  captionScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Keeps a click on the caption from taking the focus and with it the arrow keys that turn the
  // pages.
  captionScroll_->setFocusPolicy(Qt::NoFocus);
  // The bar's shade shows through the scrolling caption.
  captionScroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  captionScroll_->viewport()->setAutoFillBackground(false);
  caption_ = new FormattedTextView(container_);
  captionScroll_->setWidget(caption_);
  // setWidget turns the background on.
  caption_->setAutoFillBackground(false);

  connect(back_, &QToolButton::clicked, this, [this] { catchAll("gallery back", [this] { close(); }); });
  connect(forward_, &QToolButton::clicked, this, [this] {
    catchAll("gallery forward", [this] { spawn(onMenu(QStringLiteral("forward")), "gallery forward"); });
  });
  connect(menu_, &QToolButton::clicked, this, [this] { catchAll("gallery menu", [this] { openMenu(); }); });
  connect(speed_, &QToolButton::clicked, this, [this] {
    catchAll("gallery speed", [this] {
      // Nothing while the current video's page has no state.
      if (GalleryVideo* page = currentVideo()) spawn(page->pickSpeed(), "gallery speed");
    });
  });
  // Entering or leaving picture-in-picture changes whether the bars may show, so they are worked
  // out again each time.
  pipSubscription_ = PictureInPicture::instance().active().listen(this, [this](const bool&) { refreshBars(); });
  // Comes after the widgets are made, because the callback runs refreshBars, which uses the title,
  // chip, caption and buttons.
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    back_->setAccessibleName(strings.t(u"close"));
    forward_->setToolTip(plainToolTip(strings.t(u"forward")));
    forward_->setAccessibleName(strings.t(u"forward"));
    menu_->setAccessibleName(strings.t(u"more"));
    speed_->setToolTip(plainToolTip(strings.t(u"speed")));
    speed_->setAccessibleName(strings.t(u"speed"));
    refreshBars();
  });

  // Pages before bars: refreshBars tells the video pages whether to show their controls, so they
  // have to exist by then.
  rebuildPages();
  refreshBars();
  const std::int32_t kind = opened_->content ? opened_->content->getId() : 0;
  if (kind == td_api::MessagePhoto::ID || kind == td_api::MessageVideo::ID) {
    spawn(GalleryLoads::around(QPointer<MediaGalleryScreen>(this)), "media gallery load");
  } else {
    // A GIF has no neighbours to load. With both flags off, `more` returns before it sends a
    // request.
    hasOlder_ = hasNewer_ = false;
  }
}

MediaGalleryScreen::~MediaGalleryScreen() {
  // Marks the screen closed even when it is destroyed without close(), and gives the window back
  // its normal state.
  closed_ = true;
  restoreWindow();
}

// Gestures take their time and timers from the app's clock when there is a scope. The fallback is
// static, so the returned reference stays valid.
Clock& MediaGalleryScreen::clock() const {
  if (AppScope* scope = AppScope::of(this)) return scope->clock();
  static SystemClock system;
  return system;
}

// Makes the handle on first use and keeps it in handles_, while the page may be deleted and built
// again. A new page for the same message therefore gets the same handle.
std::shared_ptr<GalleryVideoHandle> MediaGalleryScreen::handleOf(std::int64_t messageId) {
  std::shared_ptr<GalleryVideoHandle>& handle = handles_[messageId];
  if (!handle) {
    handle = std::make_shared<GalleryVideoHandle>();
    handle->onFullScreen = [self = QPointer<MediaGalleryScreen>(this)](bool fullScreen) {
      // Remembers the window only while a video has it full screen, so that restoreWindow knows
      // there is something to undo.
      if (self) self->fullScreenWindow_ = fullScreen ? self->window() : nullptr;
    };
  }
  return handle;
}

// Only looks up: unlike handleOf it creates no handle, so asking about a message never shown
// leaves the map as it is.
GalleryVideo* MediaGalleryScreen::videoPage(std::int64_t messageId) const {
  const auto it = handles_.find(messageId);
  return it == handles_.end() ? nullptr : it->second->page();
}

// Null for a photo, and for a blocked item even if a handle exists. Callers use that as their one
// test before a video action.
GalleryVideo* MediaGalleryScreen::currentVideo() const {
  if (items_.empty() || isBlocked(current()->id)) return nullptr;
  return videoPage(current()->id);
}

// Harmless to call twice, as happens when close() is followed by the destructor. A window the user
// has already taken out of full screen is left alone.
void MediaGalleryScreen::restoreWindow() {
  if (fullScreenWindow_ && fullScreenWindow_->isFullScreen()) fullScreenWindow_->showNormal();
  fullScreenWindow_ = nullptr;
}

void MediaGalleryScreen::attachSession() {
  // A GIF is shown alone: the chat's photos and videos are no pages of it.
  const std::int32_t opened = opened_->content ? opened_->content->getId() : 0;
  if (opened != td_api::MessagePhoto::ID && opened != td_api::MessageVideo::ID) return;
  const ChatSessionKey key{ChatId(opened_->chatId), std::nullopt, std::nullopt};
  // Only a chat a view holds open: the gallery opens no chat of its own.
  if (!container_.exists(chatSessionProvider(key))) return;
  // The callback is empty: the loaded messages are taken over once, below, and a later session
  // does not change the pages.
  sessionHold_ = container_.listen(chatSessionProvider(key),
                                   [](const std::shared_ptr<ChatSession>&, const std::shared_ptr<ChatSession>&) {});
  session_ = container_.read(chatSessionProvider(key));
  if (!session_ || session_->disposed()) return;
  const MessageArchive* archive = messageArchiveOf(*account_);
  std::vector<MessagePtr> loaded;
  for (const MessagePtr& message : session_->history().messages()) {
    const std::int32_t kind = message->content ? message->content->getId() : 0;
    if (kind != td_api::MessagePhoto::ID && kind != td_api::MessageVideo::ID) continue;
    // A deletion the archive keeps is no longer among the chat's media.
    if (archive != nullptr && archive->isDeleted(ChatId(message->chatId), MessageId(message->id))) continue;
    loaded.push_back(message);
  }
  merge(loaded);
  // Loaded messages older than the opened one now stand before it, so index 0 from the first merge
  // no longer fits.
  const auto at = std::find_if(items_.begin(), items_.end(), [&](const MessagePtr& m) { return m->id == opened_->id; });
  current_ = static_cast<int>(at - items_.begin());
}

// Adds messages and sorts them by id, oldest first, without duplicates; nulls are skipped. Merging
// 20 and 30 into 10 and 30 gives 10, 20, 30, so an item at index 1 may move to 2. Callers must
// therefore find current_ again by id and rebuild the pages.
void MediaGalleryScreen::merge(const std::vector<MessagePtr>& found) {
  // A later copy of a message replaces an earlier one.
  std::map<std::int64_t, MessagePtr> byId;
  for (const MessagePtr& m : items_) byId[m->id] = m;
  for (const MessagePtr& m : found) {
    if (!m) continue;
    byId[m->id] = m;
    // The verdict is taken anew with each copy, so it belongs to the content now in the list.
    verdicts_[m->id] = mediaVerdict(container_, *m);
  }
  items_.clear();
  for (auto& [id, m] : byId) items_.push_back(std::move(m));
}

// An id without a verdict counts as not blocked. merge stores a verdict for each message it adds,
// so this concerns only ids outside the list.
bool MediaGalleryScreen::isBlocked(std::int64_t messageId) const {
  const auto it = verdicts_.find(messageId);
  return it != verdicts_.end() && it->second.has_value();
}

QString MediaGalleryScreen::senderText() const { return static_cast<const TitleBlock*>(title_)->sender(); }

QString MediaGalleryScreen::dateText() const { return static_cast<const TitleBlock*>(title_)->date(); }

// Empty until the position is known, and for a single item, where a count says nothing. A first
// number of 21 at index 20 of 50 gives "41 / 50".
QString MediaGalleryScreen::chipText() const {
  if (total_ <= 1 || firstNumber_ <= 0) return {};
  return QStringLiteral("%1 / %2").arg(firstNumber_ + current_).arg(total_);
}

// Decides which entries the menu has, and in which order. A blocked item loses those that reach
// its file; picture-in-picture falls away too, since currentVideo is null for it. Needs at least
// one item.
QStringList MediaGalleryScreen::menuKeys() const {
  const MessagePtr& item = current();
  const bool blocked = isBlocked(item->id);
  QStringList keys;
  if (!blocked) keys << QStringLiteral("save") << QStringLiteral("open_with");
  // A video that plays can go on in picture-in-picture.
  if (const GalleryVideo* page = currentVideo(); page != nullptr && page->player() != nullptr) {
    keys << QStringLiteral("pip");
  }
  if (const auto* photo = as<td_api::MessagePhoto>(item->content.get());
      !blocked && photo && photo->photo && photo->photo->hasStickers) {
    keys << QStringLiteral("stickers");
  }
  if (hasRoute<routes::profile::ChatInfo>(container_)) keys << QStringLiteral("all_media");
  // These entries run over the chat through action_, so they appear only when the opener supplied
  // one.
  if (action_) keys << QStringLiteral("show_in_chat") << QStringLiteral("reply");
  if (!blocked) keys << QStringLiteral("share");
  if (action_) keys << QStringLiteral("delete");
  return keys;
}

// Null for an index outside the list and for an item too far from the current one to have a page.
QWidget* MediaGalleryScreen::pageAt(int index) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  const auto it = pages_.find(items_[static_cast<std::size_t>(index)]->id);
  return it == pages_.end() ? nullptr : it->second;
}

void MediaGalleryScreen::showPage(int index) {
  if (items_.empty()) return;
  // Stepping past an end lands on the current page and does nothing: with 5 items, index 5 becomes
  // 4. Keys, wheel and swipes rely on this and pass current_ ± 1 unchecked.
  index = std::clamp(index, 0, static_cast<int>(items_.size()) - 1);
  if (index == current_) return;
  onPage(index);
}

// Asks for more while two items are still left before the end: with 10 items, pages 0 to 2 ask for
// older ones and 7 to 9 for newer ones.
void MediaGalleryScreen::onPage(int page) {
  current_ = page;
  rebuildPages();
  refreshBars();
  const int count = static_cast<int>(items_.size());
  // The older end first: it sets loading before asking, so a short list asks the newer end at
  // the next page change.
  if (page <= 2) spawn(GalleryLoads::more(QPointer<MediaGalleryScreen>(this), true), "media gallery older");
  if (page >= count - 3) spawn(GalleryLoads::more(QPointer<MediaGalleryScreen>(this), false), "media gallery newer");
}

// Never returns null: an item without a usable photo size or media file gets a blank page, so that
// pages_ can be used without checks.
QWidget* MediaGalleryScreen::makePage(const MessagePtr& item) {
  const td_api::MessageContent* content = item->content.get();
  // Checked before the other kinds, so no photo or video page, which would work with the file, is
  // built for a blocked item.
  if (const auto it = verdicts_.find(item->id); it != verdicts_.end() && it->second) {
    return new BlockedPage(mediaFileName(content), *it->second, this);
  }
  if (const auto* photo = as<td_api::MessagePhoto>(content); photo && photo->photo) {
    if (const auto size = bestPhotoSize(*photo->photo, 2560)) {
      return new PhotoPage(container_, size->photo, photo->photo->minithumbnail, this);
    }
  }
  if (isPlayable(item) && MediaActions::mediaFileOf(*item)) {
    // During a rebuild current_ already points to the new item, so the page being opened starts as
    // the active one and its neighbours do not.
    const bool active = !items_.empty() && current()->id == item->id;
    return new GalleryVideo(container_, item, active, barsShown_ && !PictureInPicture::instance().isActive(),
                            handleOf(item->id), this);
  }
  return new QWidget(this);
}

// Keeps the pages of the current item and its neighbours, builds those missing and deletes the
// rest. Going from index 4 to 5 keeps pages 4 and 5, builds 6 and deletes 3. Pages are matched by
// message id, so items merged in front shift the indices without rebuilding what is on screen.
void MediaGalleryScreen::rebuildPages() {
  std::map<std::int64_t, QWidget*> kept;
  for (int i = current_ - 1; i <= current_ + 1; ++i) {
    if (i < 0 || i >= static_cast<int>(items_.size())) continue;
    const MessagePtr& item = items_[static_cast<std::size_t>(i)];
    const auto it = pages_.find(item->id);
    if (it != pages_.end()) {
      kept[item->id] = it->second;
      // Taken out of the old map, because whatever remains there after the loop is deleted.
      pages_.erase(it);
    } else {
      kept[item->id] = makePage(item);
    }
  }
  for (auto& [id, page] : pages_) delete page;
  pages_ = std::move(kept);
  const std::int64_t shown = items_.empty() ? 0 : current()->id;
  // The pages that leave the screen first, so that the one coming in takes the player last.
  for (auto& [id, page] : pages_) {
    page->setGeometry(rect());
    if (id == shown) continue;
    if (auto* video = dynamic_cast<GalleryVideo*>(page)) video->setActive(false);
    page->setVisible(false);
  }
  if (const auto it = pages_.find(shown); it != pages_.end()) {
    it->second->setVisible(true);
    if (auto* video = dynamic_cast<GalleryVideo*>(it->second)) video->setActive(true);
  }
  place();
}

// Brings title, chip, caption and buttons in line with the current item. It has to run after each
// change of the item, of the numbers or of the bars' visibility.
void MediaGalleryScreen::refreshBars() {
  if (items_.empty()) return;
  const MessagePtr& item = current();
  auto* title = static_cast<TitleBlock*>(title_);
  QString date;
  // Without a scope there is no clock to tell today from other days, so the date stays empty.
  if (AppScope* scope = AppScope::of(this)) {
    const Strings strings = stringsOf(this);
    date = formatDayHeader(item->date, strings, scope->clock()) + QLatin1Char(' ') +
           formatTime(item->date, strings.languageCode());
  }
  title->setTexts(QString::fromStdString(account_->senderName(item->senderId.get())), date);
  const QString chip = chipText();
  static_cast<PositionChip*>(chip_)->setText(chip);
  const std::shared_ptr<const td_api::FormattedText> caption = captionShared(item);
  caption_->setText(caption);
  caption_->setTextStyle(FormattedTextStyle{kCaptionSize, 400, false, themeOf(this).mediaViewer.ink});
  // The bars give way to the video while the window is in picture-in-picture.
  const bool bars = barsShown_ && !PictureInPicture::instance().isActive();
  topBar_->setVisible(bars);
  chip_->setVisible(bars && !chip.isEmpty());
  captionBar_->setVisible(bars && caption != nullptr);
  // The button sits in the top bar and disappears with it, so its own flag depends only on the
  // item.
  speed_->setVisible(isPlayable(item) && !isBlocked(item->id));
  for (auto& [id, page] : pages_) {
    if (auto* video = dynamic_cast<GalleryVideo*>(page)) video->setControlsShown(bars);
  }
  // Last, because the chip has its new size and the caption its new visibility only now, and
  // place() reads both.
  place();
}

// The choice outlasts a page change: makePage and refreshBars both read it for pages that come
// later.
void MediaGalleryScreen::setBarsShown(bool shown) {
  barsShown_ = shown;
  refreshBars();
}

// Lays out everything by hand. Run it after a resize and whenever a page, the chip or the caption
// changes.
void MediaGalleryScreen::place() {
  for (auto& [id, page] : pages_) page->setGeometry(rect());
  topBar_->setGeometry(0, 0, width(), kBarRow);
  chip_->move((width() - chip_->width()) / 2, kBarRow + kChipGap);
  // Asks whether the caption would show inside this screen. Plain visibility would be false until
  // the screen itself is shown, and the first layout would skip the caption.
  if (captionBar_->isVisibleTo(this)) {
    // At least 1, since a width below 24 would otherwise give a negative text width.
    const int inner = std::max(1, width() - 2 * kCaptionPad);
    const int textHeight = caption_->heightForWidth(inner);
    // As tall as its text up to a limit, beyond which it scrolls: text 40 high gives a bar of 40 +
    // 24 = 64.
    const int height = std::min(textHeight + 2 * kCaptionPad, kCaptionHeight);
    // Anything but a photo keeps the strip of the video controls free below the caption.
    const int bottom = isPhoto(current()) ? this->height() : this->height() - kVideoControls;
    captionBar_->setGeometry(0, bottom - height, width(), height);
    captionScroll_->setGeometry(kCaptionPad, kCaptionPad, inner, height - 2 * kCaptionPad);
  }
  // -1 tells the video pages that no caption is shown.
  const int captionTop = captionBar_->isVisibleTo(this) ? captionBar_->y() : -1;
  for (auto& [id, page] : pages_) {
    if (auto* video = dynamic_cast<GalleryVideo*>(page)) video->setCaptionTop(captionTop);
  }
  // Pages built later are stacked above the older bars, so the bars are raised again each time.
  topBar_->raise();
  chip_->raise();
  captionBar_->raise();
}

std::vector<ChatMenuEntry> MediaGalleryScreen::menuEntries() const {
  static const std::map<QString, std::pair<const char*, MessageGlyph>> kEntries = {
      {QStringLiteral("save"), {"save_to_gallery", MessageGlyph::SaveAlt}},
      {QStringLiteral("open_with"), {"open_with", MessageGlyph::OpenInNew}},
      {QStringLiteral("pip"), {"pip", MessageGlyph::PictureInPicture}},
      {QStringLiteral("stickers"), {"attached_stickers", MessageGlyph::StickyNote}},
      {QStringLiteral("all_media"), {"all_media", MessageGlyph::PhotoLibrary}},
      {QStringLiteral("show_in_chat"), {"show_in_chat", MessageGlyph::ChatOutline}},
      {QStringLiteral("reply"), {"reply", MessageGlyph::Reply}},
      {QStringLiteral("share"), {"share", MessageGlyph::Share}},
      {QStringLiteral("delete"), {"delete", MessageGlyph::Delete}},
  };
  std::vector<ChatMenuEntry> entries;
  for (const QString& key : menuKeys()) {
    // Throws for a key missing from the table, so a key added to menuKeys needs an entry here too.
    const auto& [label, glyph] = kEntries.at(key);
    ChatMenuEntry entry;
    entry.value = key;
    entry.label = QString::fromLatin1(label);
    entry.icon = glyph;
    entry.destructive = key == QStringLiteral("delete");
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The coroutine is a lambda without captures and gets its pointers as parameters. Parameters are
// copied into the coroutine's frame, while captures would go with the temporary lambda at the
// first wait.
void MediaGalleryScreen::openMenu() {
  auto* menu = new ChatMenu(this, menuEntries(), /*dividerAfterFirst=*/false);
  spawn(
      [](QPointer<MediaGalleryScreen> self, QPointer<ChatMenu> menu,
         QPointer<QToolButton> anchor) -> QCoro::Task<void> {
        if (!menu) co_return;
        auto picking = menu->pick(anchor);
        const std::optional<QString> key = co_await picking;
        // No key means the menu was dismissed without a choice.
        if (!self || !key) co_return;
        auto running = self->onMenu(*key);
        co_await running;
      }(QPointer<MediaGalleryScreen>(this), QPointer<ChatMenu>(menu), QPointer<QToolButton>(menu_)),
      "gallery menu");
}

// Carries out a menu entry; the forward button comes here as well, with a key the menu does not
// list. Blocked state and file are checked again for the entries that need them, and an entry
// whose condition fails does nothing.
QCoro::Task<void> MediaGalleryScreen::onMenu(QString key) {
  QPointer<MediaGalleryScreen> self(this);
  if (items_.empty()) co_return;
  // A copy, so that turning the page during a wait does not change which message is acted on.
  const MessagePtr item = current();
  const bool blocked = isBlocked(item->id);
  const std::shared_ptr<const td_api::File> file = freshest(*account_, MediaActions::mediaFileOf(*item));
  if (key == QStringLiteral("save")) {
    // The save path checks the file guard itself as well.
    if (!blocked && file) {
      auto saving = saveMessageMedia(this, item);
      co_await saving;
    }
  } else if (key == QStringLiteral("open_with")) {
    // Opening and sharing need the whole file on disk; they start no download themselves.
    if (!blocked && downloaded(file.get())) {
      auto opening = openLocalFile(this, QString::fromStdString(file->local->path));
      co_await opening;
    }
  } else if (key == QStringLiteral("share")) {
    if (!blocked && downloaded(file.get())) shareFile(this, QString::fromStdString(file->local->path));
  } else if (key == QStringLiteral("stickers")) {
    const auto* photo = as<td_api::MessagePhoto>(item->content.get());
    if (!blocked && photo && photo->photo && !photo->photo->sizes.empty() && photo->photo->sizes.back()->photo) {
      auto showing =
          showAttachedStickerSets(this, account_, static_cast<std::int32_t>(photo->photo->sizes.back()->photo->id));
      co_await showing;
    }
  } else if (key == QStringLiteral("all_media")) {
    auto opening = open(this, routes::profile::ChatInfo{ChatId(item->chatId)});
    co_await opening;
  } else if (key == QStringLiteral("pip")) {
    if (GalleryVideo* page = currentVideo()) page->enterPip();
  } else if (key == QStringLiteral("reply") || key == QStringLiteral("forward") || key == QStringLiteral("delete") ||
             key == QStringLiteral("show_in_chat")) {
    if (!action_) co_return;
    // Closed first: the chat screen's action runs over the chat, not over the gallery.
    const ChatAction action = action_;
    // Closing may destroy the screen. From here on only the coroutine's own copies are used: the
    // action, the key and the message.
    close();
    auto running = action(key, item);
    co_await running;
  }
}

// Only the first call has an effect. The flag goes up before the navigator is told, so a load that
// resumes later sees it and leaves the pages alone.
void MediaGalleryScreen::close() {
  if (closed_) return;
  closed_ = true;
  restoreWindow();
  Navigator::close(this);
}

void MediaGalleryScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), themeOf(this).mediaViewer.page); }

void MediaGalleryScreen::resizeEvent(QResizeEvent*) { place(); }

// Left goes to the older item and right to the newer one, following the order by id.
void MediaGalleryScreen::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      showPage(current_ - 1);
      return;
    case Qt::Key_Right:
      showPage(current_ + 1);
      return;
    case Qt::Key_Escape:
      close();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void MediaGalleryScreen::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // Only a mainly sideways scroll turns the page: a delta of (-120, 0) shows the next item, while
  // (30, 40) is passed on.
  if (std::abs(delta.x()) <= std::abs(delta.y()) || delta.x() == 0) return QWidget::wheelEvent(event);
  // Scrolling towards the right edge shows the next item, as a swipe to the left does.
  showPage(delta.x() < 0 ? current_ + 1 : current_ - 1);
  event->accept();
}

// Starts a gesture that the release will sort into hold, tap, fling or swipe. Only the left button
// begins one.
void MediaGalleryScreen::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  pressedAt_ = event->position();
  drag_.press(event->position());
  holding_ = false;
  holdTimer_.reset();
  if (currentVideo() != nullptr) {
    // A press held still: the video plays fast until the release.
    holdTimer_ = clock().singleShot(
        std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()), this, [this] {
          holdTimer_.reset();
          // Both are asked again when the timer fires: the page may have changed since the press,
          // and a finished drag must not start the fast playback.
          if (GalleryVideo* page = currentVideo(); page && drag_.dragging()) {
            holding_ = true;
            page->holdStart();
          }
        });
  }
}

void MediaGalleryScreen::mouseMoveEvent(QMouseEvent* event) {
  drag_.move(event->position());
  const QPointF moved = event->position() - pressedAt_;
  // Once the pointer has moved this far the gesture is a drag. A move of (5, 5) still leaves the
  // hold pending, (8, 0) ends it.
  if (holdTimer_ && (std::abs(moved.x()) >= kTapSlop || std::abs(moved.y()) >= kTapSlop)) holdTimer_.reset();
}

void MediaGalleryScreen::mouseReleaseEvent(QMouseEvent* event) {
  holdTimer_.reset();
  // A release without a recorded left press has no gesture to finish.
  if (!drag_.dragging()) return;
  const QPointF speed = drag_.release(event->position());
  const auto interval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  if (lastDoubleClick_ && clock().now() - *lastDoubleClick_ < interval) {
    // The end of a double click, which has done its work.
    lastDoubleClick_.reset();
    return;
  }
  // The release after a hold only ends the fast playback; it neither toggles the bars nor turns
  // the page.
  if (holding_) {
    holding_ = false;
    if (GalleryVideo* page = currentVideo()) page->holdEnd();
    return;
  }
  const QPointF moved = event->position() - pressedAt_;
  if (std::abs(moved.x()) < kTapSlop && std::abs(moved.y()) < kTapSlop) {
    // Waits out the double-click interval: a double click only seeks.
    pendingToggle_ = clock().singleShot(interval, this, [this] {
      pendingToggle_.reset();
      setBarsShown(!barsShown_);
    });
    return;
  }
  // The larger axis decides. A mainly vertical drag closes the gallery when it is fast enough, up
  // or down, and a slow one does nothing.
  if (std::abs(moved.y()) > std::abs(moved.x())) {
    if (std::abs(speed.y()) > kFlingSpeed) close();
    return;
  }
  // Either distance or speed is enough. At a width of 1000 a slow drag has to pass 180, while one
  // of 50 turns the page when faster than 400 per second. The direction comes from the distance
  // moved, not from the speed.
  if (std::abs(moved.x()) > width() * kSwipeShare || std::abs(speed.x()) > kSwipeSpeed) {
    showPage(moved.x() < 0 ? current_ + 1 : current_ - 1);
  }
}

void MediaGalleryScreen::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  // The first click of the pair has already scheduled the bars' toggle; without this they would
  // flip after the seek.
  pendingToggle_.reset();
  lastDoubleClick_ = clock().now();
  if (GalleryVideo* page = currentVideo()) page->doubleTap(page->mapFrom(this, event->position()));
}

void addMediaGalleryDestination(DestinationTable& table) {
  // Over the whole window, as the photo viewer: on the root navigator, not a pane's.
  table.add<routes::chat::MediaGallery>([](RouteRequest<routes::chat::MediaGallery> request) -> QCoro::Task<void> {
    const std::vector<MessagePtr>& messages = request.route.messages;
    AppScope* scope = AppScope::of(request.from);
    // The gallery starts from the first message of the route, and this check keeps the
    // constructor's demand for a message that is not null.
    if (messages.empty() || !messages.front() || scope == nullptr || scope->rootNavigator() == nullptr) {
      co_return;
    }
    // Stays empty when the opener has no action scope, which hides forward, reply, delete and the
    // jump to the chat.
    MediaGalleryScreen::ChatAction action;
    if (MessageActionScope* actions = MessageActionScope::of(request.from)) {
      // The scope is held as a guarded pointer because the gallery closes before the action runs,
      // and the scope may be gone by then.
      action = [actions = QPointer<MessageActionScope>(actions)](QString key, MessagePtr message) {
        return runAction(actions, std::move(key), std::move(message));
      };
    }
    auto* page = new MediaGalleryScreen(request.container, messages.front(), std::move(action));
    auto shown = scope->rootNavigator()->push(page);
    co_await shown;
  });
}

}  // namespace norvel
