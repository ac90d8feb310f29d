/*
 * Plays stories full screen, chat after chat. next and previous move chatIndex_ and storyIndex_
 * and call load, which raises serial_, drops the old media and spawns fetch; fetch leads to start,
 * which waits for the photo or video and runs the progress, whose end calls next. The loading
 * coroutines carry the serial_ they began with and stop once it is outdated. showStory derives
 * what is visible from story_, error_ and video_, so it follows a change to them. Mouse events on
 * the chrome are mapped to the viewer's own handlers, and pause and resume surround holds, replies
 * and pickers.
 */
#include "app/features/stories/story_viewer.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/messages/message_media.h"
#include "app/features/stories/found_stories_screen.h"
#include "app/features/stories/live_story.h"
#include "app/features/stories/story_menu.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/formatted_text_view.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/page_transition.h"
#include "app/widgets/td_image.h"
#include "app/widgets/video_player.h"
#include "app/widgets/widget_search.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

// The viewer's ways out to other features, kept in a provider as replaceable callables. Their
// users test them before a call, and showStory goes by them too: without menu or joinLive the
// button is hidden, and without openArea the chips cannot be pressed.
const Provider<StoryViewerActions> storyViewerActionsProvider("storyViewerActionsProvider", [](Ref&) {
  StoryViewerActions actions;
  actions.menu = [](QWidget* from, std::shared_ptr<TelegramAccount> account, StoryPtr story) {
    return showStoryMenu(from, std::move(account), std::move(story));
  };
  actions.pickReaction = [](QWidget* from, std::shared_ptr<TelegramAccount> account) {
    return pickStoryReaction(from, std::move(account));
  };
  actions.openArea = [](QWidget* from, std::shared_ptr<const td_api::StoryAreaType> area) {
    openStoriesForArea(from, std::move(area));
  };
  actions.joinLive = [](QWidget* from, std::int64_t posterChatId, std::int32_t groupCallId) {
    spawn(joinLiveStory(from, posterChatId, groupCallId), "live story join");
  };
  return actions;
});

namespace {

// The single character a like sends.
const char* const kLikeEmoji = "\u2764";
// The icons (icons.h) this file draws, by their role here.
constexpr Icon kStoryViewerLiveGlyph = Icon::LiveTv;
constexpr int kTickMs = 33;
constexpr double kSegmentHeight = 2.5;
constexpr int kDragSlop = 12;

// The account and the request are taken by value, so the coroutine's frame keeps both alive until
// the answer comes. The destructor needs this: it reports the story closed while the viewer goes
// away.
QCoro::Task<void> sendQuietly(std::shared_ptr<TelegramAccount> account, std::shared_ptr<td_api::TdFunction> request) {
  try {
    auto sending = account->send(*request);
    co_await sending;
  } catch (...) {
    // Reporting a story as opened or closed is best effort.
  }
}

// Draws the chrome over the content: the progress segments and the caption's gradient. Its
// mouse events are the viewer's gestures (the viewer filters them).
class ViewerChrome final : public QWidget {
 public:
  ViewerChrome(std::function<void(QPainter&)> paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paint_(p);
  }

 private:
  std::function<void(QPainter&)> paint_;
};

// A chip of a venue or location area: the place icon and its label on a translucent pill.
class AreaChip final : public QToolButton {
 public:
  AreaChip(QString text, bool tappable, QWidget* parent, Icon glyph = Icon::MapPin)
      : QToolButton(parent), text_(std::move(text)), glyph_(glyph) {
    // A chip that cannot be tapped is a disabled button, so it sends no click and paintEvent gives
    // it no hover shade.
    setEnabled(tappable);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(text_);
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
  }
  const QString& text() const { return text_; }
  void setLabel(QString text) {
    text_ = std::move(text);
    setAccessibleName(text_);
    updateGeometry();
    update();
  }
  QSize sizeHint() const override {
    const QFontMetricsF m(font());
    // 44 is made of the 32 before the label, which hold the icon, the 10 after it and 2 spare. A
    // text 80 wide asks for 124, and paintEvent then has 124 - 42 = 82 for it, so it is not
    // elided.
    return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(text_))) + 44, 32);
  }
  QSize minimumSizeHint() const override { return QSize(60, 32); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const QColor ink = theme.mediaViewer.ink;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.mediaViewer.page, isDown() ? 0.75 : (underMouse() && isEnabled() ? 0.65 : 0.5)));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    paintIcon(p, glyph_, QRectF(10, (height() - 18) / 2.0, 18, 18), ink);
    p.setFont(font());
    p.setPen(ink);
    const QRectF label(32, 0, width() - 42, height());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font()).elidedText(text_, Qt::ElideRight, label.width()));
  }

 private:
  QString text_;
  Icon glyph_;
};

// The chips in rows that wrap, each at its own width (at most the row's).
class ChipFlow final : public QWidget {
 public:
  using QWidget::QWidget;
  // Wrapping makes the height depend on the width, so the layout is told to ask heightForWidth,
  // which measures through arrange without moving a chip.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(width, false); }
  QSize sizeHint() const override { return QSize(width(), heightForWidth(std::max(width(), 1))); }
  QSize minimumSizeHint() const override { return QSize(0, heightForWidth(std::max(width(), 1))); }
  // Called after chips were added or removed: that alone need not resize the flow, so resizeEvent
  // cannot be relied on to place them.
  void rearrange() {
    arrange(width(), true);
    updateGeometry();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

 private:
  // Measuring and placing share one pass, so the height reported fits the positions set. With
  // width 300 and chips 120, 150 and 100 wide, the second starts at 128 and ends at 278; the third
  // would end at 386, so it opens a row at y 40, and the height is 40 + 32 = 72.
  int arrange(int width, bool place) const {
    int x = 0;
    int y = 0;
    int line = 0;
    for (QWidget* chip : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // isHidden looks at the chip's own flag and not at its parents, so chips that were shown are
      // measured even while the flow around them is hidden.
      if (chip->isHidden() && !place) continue;
      const QSize hint = chip->sizeHint();
      // A chip wider than the row is cut to it and elides its text; the inner max keeps the cap at
      // 1 or more while the flow has no width yet.
      const int w = std::min(hint.width(), std::max(width, 1));
      if (x > 0 && x + w > width) {
        x = 0;
        y += line + 8;
        line = 0;
      }
      if (place) chip->setGeometry(x, y, w, hint.height());
      x += w + 8;
      line = std::max(line, hint.height());
    }
    return line == 0 ? 0 : y + line;
  }
};

// The label of an area's chip: a venue's title; a location's city, else its street; nothing
// for any other area, or a location without an address.
QString chipTextOf(const td_api::StoryAreaType* type) {
  // The empty result has a meaning for the callers: showStory makes no chip for it and openChip
  // does not count it. Both call this function, so their numbering stays the same when a kind of
  // area is added here.
  if (const auto* venue = td_api::as<td_api::StoryAreaTypeVenue>(type)) {
    return venue->venue ? QString::fromStdString(venue->venue->title) : QString();
  }
  if (const auto* location = td_api::as<td_api::StoryAreaTypeLocation>(type)) {
    if (!location->address) return {};
    if (!location->address->city.empty()) return QString::fromStdString(location->address->city);
    return QString::fromStdString(location->address->street);
  }
  return {};
}

// The large red mark of a live story.
class LiveMark final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double g = std::min(width(), height());
    p.setFont(iconFont(g));
    p.setPen(themeOf(this).error);
    p.drawText(QRectF((width() - g) / 2, (height() - g) / 2, g, g), Qt::AlignCenter, iconText(kStoryViewerLiveGlyph));
  }
};

// A heart that is filled red when liked, else outlined in the viewer's ink.
class HeartButton final : public QToolButton {
 public:
  explicit HeartButton(QWidget* parent) : QToolButton(parent) {
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
  }
  void setLiked(bool liked) {
    liked_ = liked;
    update();
  }
  bool liked() const { return liked_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(9, 9, -9, -9);
    if (liked_) {
      paintIcon(p, Icon::HeartFilled, box, themeOf(this).error);
    } else {
      paintIcon(p, Icon::HeartOutline, box, themeOf(this).mediaViewer.ink);
    }
  }

 private:
  bool liked_ = false;
};

}  // namespace

// ---- construction ----------------------------------------------------------------------------

StoryViewer::StoryViewer(ProviderContainer& container, std::vector<ActiveStoriesPtr> entries, int initialChatIndex,
                         QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("storyViewer"));
  setFocusPolicy(Qt::StrongFocus);
  // Promises Qt that the widget covers its whole area itself, so the background is not cleared
  // first. paintEvent keeps the promise by filling the full rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  int index = initialChatIndex;
  // Gives the class a rule it relies on: an entry holds at least one story and no null one. When
  // nothing is kept, index comes back as -1 and chatIndex_ becomes 0, so entry() may be used only
  // after a check that entries_ is not empty.
  entries_ = playableEntries(entries, index);
  chatIndex_ = std::max(index, 0);
  // The account is read once and not watched. Without one the viewer still opens, but load returns
  // before it asks for a story.
  try {
    account_ = container_.read(accountProvider);
  } catch (...) {
    debugLog("story viewer without an account: " + failureText(std::current_exception()));
  }

  content_ = new QWidget(this);
  frame_ = new VideoFrameView(content_);
  spinner_ = viewerSpinner(content_);
  message_ = new Label(content_);
  message_->setObjectName(QStringLiteral("storyMessage"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  liveBox_ = new QWidget(content_);
  {
    auto* column = new QVBoxLayout(liveBox_);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(16);
    auto* icon = new LiveMark(liveBox_);
    icon->setObjectName(QStringLiteral("liveIcon"));
    icon->setFixedSize(96, 96);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(icon, 0, Qt::AlignCenter);
    live_ = new AreaChip({}, true, liveBox_, Icon::Play);
    live_->setObjectName(QStringLiteral("liveJoin"));
    live_->setFixedHeight(40);
    column->addWidget(live_, 0, Qt::AlignCenter);
    connect(live_, &QToolButton::clicked, this, [this] { catchAll("story live join", [this] { joinLive(); }); });
  }

  auto* chrome = new ViewerChrome(
      [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const Theme& theme = themeOf(this);
        // The caption's gradient, from clear to nearly opaque black under the bottom controls.
        if (bottom_ != nullptr && bottom_->isVisible() && story_ && caption_->isVisible()) {
          const double top = bottom_->y() - 24;
          QLinearGradient fade(0, top, 0, height());
          fade.setColorAt(0, withOpacity(theme.mediaViewer.page, 0));
          fade.setColorAt(1, withOpacity(theme.mediaViewer.page, 0.85));
          p.fillRect(QRectF(0, top, p.device()->width(), height() - top), fade);
        }
        // A soft shade under the segments and the header keeps them readable on white pictures.
        QLinearGradient shade(0, 0, 0, 90);
        shade.setColorAt(0, withOpacity(theme.mediaViewer.page, 0.45));
        shade.setColorAt(1, withOpacity(theme.mediaViewer.page, 0));
        p.fillRect(QRectF(0, 0, p.device()->width(), 90), shade);
        // The shades above need no story, while the segments need entry(), which has nothing to
        // return here.
        if (entries_.empty()) return;
        const int count = static_cast<int>(entry().stories.size());
        const double left = 8;
        const double room = p.device()->width() - 16;
        const SegmentLayout segments = segmentLayout(room, count);
        const double value = progress();
        p.setPen(Qt::NoPen);
        for (int i = 0; i < count; ++i) {
          const QRectF track(left + i * (segments.width + segments.gap), 8, segments.width, kSegmentHeight);
          p.setBrush(withOpacity(theme.mediaViewer.ink, 0.35));
          p.drawRoundedRect(track, kSegmentHeight / 2, kSegmentHeight / 2);
          // Segments before the current one are full, the current one follows progress() and later
          // ones show just their track. With 4 stories, storyIndex_ 1 and progress 0.5, the fills
          // are 1, 0.5, 0 and 0.
          const double fill = i < storyIndex_ ? 1.0 : (i == storyIndex_ ? value : 0.0);
          if (fill <= 0) continue;
          p.setBrush(theme.mediaViewer.ink);
          p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fill, kSegmentHeight), kSegmentHeight / 2,
                            kSegmentHeight / 2);
        }
      },
      this);
  chrome->setObjectName(QStringLiteral("storyChrome"));
  // header_ and bottom_ get the same filter, so presses that their children leave unhandled still
  // count as the viewer's gestures.
  chrome->installEventFilter(this);
  auto* column = new QVBoxLayout(chrome);
  column->setContentsMargins(8, 18, 8, 12);
  column->setSpacing(8);

  header_ = new QWidget(chrome);
  header_->installEventFilter(this);
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setContentsMargins(4, 0, 0, 0);
  headerRow->setSpacing(10);
  // A placeholder: updateHeader puts in the data of the chat.
  Avatar::Data unknown;
  unknown.size = 38;
  unknown.empty = true;
  avatar_ = new Avatar(container_, unknown, header_);
  headerRow->addWidget(avatar_);
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  title_ = new Label(header_);
  title_->setObjectName(QStringLiteral("storyTitle"));
  date_ = new Label(header_);
  date_->setObjectName(QStringLiteral("storyDate"));
  names->addWidget(title_);
  names->addWidget(date_);
  headerRow->addLayout(names, 1);
  menu_ = new ViewerButton(Icon::MoreVert, header_);
  menu_->setObjectName(QStringLiteral("storyMenu"));
  menu_->setFixedSize(40, 40);
  close_ = new ViewerButton(Icon::Close, header_);
  close_->setObjectName(QStringLiteral("storyClose"));
  close_->setFixedSize(40, 40);
  headerRow->addWidget(menu_);
  headerRow->addWidget(close_);
  column->addWidget(header_);
  column->addStretch(1);

  bottom_ = new QWidget(chrome);
  bottom_->installEventFilter(this);
  auto* lower = new QVBoxLayout(bottom_);
  lower->setContentsMargins(0, 0, 0, 0);
  lower->setSpacing(10);
  chips_ = new ChipFlow(bottom_);
  chips_->setObjectName(QStringLiteral("storyChips"));
  lower->addWidget(chips_);
  caption_ = new FormattedTextView(container_, bottom_);
  caption_->setObjectName(QStringLiteral("storyCaption"));
  FormattedTextStyle captionStyle;
  captionStyle.size = 15;
  caption_->setTextStyle(captionStyle);
  QSizePolicy captionPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // This flag lets the layout ask the caption how tall it is at a given width, which wrapped text
  // needs.
  captionPolicy.setHeightForWidth(true);
  caption_->setSizePolicy(captionPolicy);
  lower->addWidget(caption_);
  replyRow_ = new QWidget(bottom_);
  replyRow_->setObjectName(QStringLiteral("storyReplyRow"));
  auto* replyLine = new QHBoxLayout(replyRow_);
  replyLine->setContentsMargins(0, 0, 0, 0);
  replyLine->setSpacing(6);
  reply_ = new QLineEdit(replyRow_);
  reply_->setObjectName(QStringLiteral("storyReply"));
  reply_->setProperty("norvelViewerField", true);
  reply_->setFixedHeight(40);
  // eventFilter watches the field for its focus changes, which pause and resume the story, and for
  // Escape.
  reply_->installEventFilter(this);
  replyLine->addWidget(reply_, 1);
  heart_ = new HeartButton(replyRow_);
  heart_->setObjectName(QStringLiteral("storyHeart"));
  heart_->installEventFilter(this);
  replyLine->addWidget(heart_);
  lower->addWidget(replyRow_);
  views_ = new QWidget(bottom_);
  views_->setObjectName(QStringLiteral("storyViews"));
  auto* viewLine = new QHBoxLayout(views_);
  viewLine->setContentsMargins(0, 0, 0, 0);
  viewLine->setSpacing(6);
  viewLine->addStretch(1);
  auto* eye = new ViewerButton(Icon::Eye, views_);
  eye->setFixedSize(28, 28);
  // The eye is a picture here and not a control: it is disabled, and being transparent to the
  // mouse it lets presses through to what lies below.
  eye->setEnabled(false);
  eye->setAttribute(Qt::WA_TransparentForMouseEvents);
  viewLine->addWidget(eye);
  viewCount_ = new Label(views_);
  viewCount_->setObjectName(QStringLiteral("storyViewCount"));
  viewLine->addWidget(viewCount_);
  viewLine->addStretch(1);
  lower->addWidget(views_);
  column->addWidget(bottom_);

  connect(close_, &QToolButton::clicked, this, [this] { catchAll("story viewer close", [this] { closeViewer(); }); });
  connect(menu_, &QToolButton::clicked, this, [this] { catchAll("story menu", [this] { openMenu(); }); });
  connect(reply_, &QLineEdit::returnPressed, this, [this] { catchAll("story reply", [this] { sendReply(); }); });

  followTheme(this, [this](const Theme& theme) {
    QFont titleFont = theme.font(theme.typography.titleSmall);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    date_->setFont(theme.font(theme.typography.bodySmall));
    message_->setFont(theme.font(theme.typography.bodyLarge));
    viewCount_->setFont(theme.font(theme.typography.labelLarge));
    live_->setFont(theme.font(theme.typography.labelLarge));
    for (QLabel* label : {title_, date_, message_, viewCount_}) {
      QPalette palette = label->palette();
      const bool dim = label == date_ || label == message_;
      palette.setColor(QPalette::WindowText, withOpacity(theme.mediaViewer.ink, dim ? 0.75 : 1.0));
      label->setPalette(palette);
    }
    FormattedTextStyle style;
    style.size = 15;
    style.colour = theme.mediaViewer.ink;
    caption_->setTextStyle(style);
    QPalette field = reply_->palette();
    field.setColor(QPalette::PlaceholderText, withOpacity(theme.mediaViewer.ink, 0.6));
    reply_->setPalette(field);
  });
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    reply_->setPlaceholderText(strings.t(u"story_reply_hint"));
    // The cast holds because the constructor makes live_ as an AreaChip; the same goes for the
    // casts of chips_ and heart_ in showStory.
    static_cast<AreaChip*>(live_)->setLabel(strings.t(u"live_join"));
    close_->setAccessibleName(strings.t(u"close"));
    close_->setToolTip(plainToolTip(strings.t(u"close")));
    updateHeader();
    // Some texts, such as the one for unsupported stories, are set in showStory, so a story on
    // screen is gone through again.
    if (story_) showStory();
  });

  // These stay hidden until showStory has a story to decide by.
  for (QWidget* w : std::initializer_list<QWidget*>{menu_, replyRow_, views_, chips_, caption_}) w->hide();
  frame_->hide();
  message_->hide();
  liveBox_->hide();
  updateHeader();
}

StoryViewer::~StoryViewer() {
  *alive_ = false;
  // The viewer's own requests end with it; the story on screen is reported closed.
  closeCurrent();
  // Matters when the viewer is destroyed without closeViewer; after closeViewer, dropMedia has
  // already set pendingDownload_ to 0.
  if (pendingDownload_ != 0 && account_) account_->cancelDownload(fileIdOf(pendingDownload_));
  LivePlayerSlot::instance().release(this);
}

Clock& StoryViewer::clock() const { return *container_.read(clockProvider); }

std::int64_t StoryViewer::currentChatId() const { return entries_.empty() ? 0 : entry().chatId; }

std::int32_t StoryViewer::currentStoryId() const {
  if (entries_.empty()) return 0;
  const auto& stories = entry().stories;
  if (storyIndex_ < 0 || storyIndex_ >= static_cast<int>(stories.size())) return 0;
  return stories[static_cast<std::size_t>(storyIndex_)]->storyId;
}

// Without an account no story counts as the user's own.
bool StoryViewer::isOwn(const td_api::Story& story) const {
  return account_ != nullptr && story.posterChatId == account_->myId().value();
}

void StoryViewer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // On a later show the viewer was hidden in between: it keeps its place and draws again instead
  // of fetching the story anew.
  if (started_) {
    if (!story_ || closed_) return;
    const auto* video = td_api::as<td_api::StoryContentVideo>(story_->content.get());
    if (video != nullptr && video->video && video->video->video && video_ == nullptr && error_.isEmpty() &&
        LivePlayerSlot::instance().playerOf(this) == nullptr) {
      // The player went while a page lay over the viewer: the video starts again.
      stopProgress();
      // The story is the same, so serial_ is not raised. With durationSet_ false, resume cannot
      // run the progress before videoReady starts it together with the picture.
      progressValue_ = 0;
      durationSet_ = false;
      spawn(startVideo(serial_, video->video->video->id), "story video");
    }
    showStory();
    return;
  }
  started_ = true;
  setFocus();
  if (entries_.empty()) {
    closeViewer();
    return;
  }
  // Applies to the chat the viewer opens on; next enters a chat at story 0 and previous at its
  // last one.
  storyIndex_ = firstUnreadStoryIndex(entry());
  load();
}

// ---- loading and starting --------------------------------------------------------------------

void StoryViewer::load() {
  // Clears what belongs to the story being left, then asks for the one at the current indexes.
  // story_ and error_ are empty when showStory runs, so contentKind gives the spinner. serial_
  // must rise before fetch receives it: that makes coroutines still waiting for the earlier story
  // outdated.
  closeCurrent();
  stopProgress();
  progressValue_ = 0;
  durationSet_ = false;
  story_.reset();
  error_.clear();
  dropMedia();
  ++serial_;
  updateHeader();
  showStory();
  if (!account_) return;
  spawn(fetch(serial_, currentChatId(), currentStoryId()), "story load");
}

QCoro::Task<void> StoryViewer::fetch(std::uint64_t serial, std::int64_t chatId, std::int32_t storyId) {
  const QPointer<StoryViewer> self(this);
  StoryPtr answer;
  try {
    auto request = guarded(this, account_->send(td_api::GetStory(chatId, storyId, false)));
    answer = co_await request;
  } catch (const TdException&) {
    // `self` is tested before isCurrent, which needs a living viewer.
    if (!self || !isCurrent(serial)) co_return;
    // Said as every other failure is (a flood wait as such, not TDLib's English).
    error_ = errorText(stringsOf(this), std::current_exception());
    showStory();
    co_return;
  }
  // A late answer for a story the user has left is dropped: nothing is opened or shown.
  if (!isCurrent(serial) || !answer) co_return;
  spawnIgnoringFailure(sendQuietly(account_, std::make_shared<td_api::OpenStory>(chatId, answer->id)));
  // Records what was reported as opened, apart from the indexes: next and previous have already
  // changed those when load calls closeCurrent, and the story closed has to be the one that was
  // opened.
  openChatId_ = chatId;
  openStoryId_ = answer->id;
  storyOpen_ = true;
  story_ = std::move(answer);
  updateHeader();
  showStory();
  start();
}

// Decides what has to arrive before the progress may run: for a video its player, for a photo the
// end of its download. A story with no such file, a live or unsupported one included, falls
// through and runs at once.
void StoryViewer::start() {
  const td_api::StoryContent* content = story_ ? story_->content.get() : nullptr;
  if (const auto* video = td_api::as<td_api::StoryContentVideo>(content)) {
    if (video->video && video->video->video) {
      spawn(startVideo(serial_, video->video->video->id), "story video");
      return;
    }
  } else if (const auto* photo = td_api::as<td_api::StoryContentPhoto>(content)) {
    const auto size = photo->photo ? bestPhotoSize(*photo->photo, 1280) : nullptr;
    if (size && size->photo) {
      spawn(startPhoto(serial_, size->photo->id), "story photo");
      return;
    }
  }
  durationSet_ = true;
  runProgressFrom(0);
}

QCoro::Task<void> StoryViewer::startPhoto(std::uint64_t serial, std::int64_t fileId) {
  auto download = guarded(this, account_->downloadFile(fileIdOf(fileId), 32));
  co_await download;
  // Whatever the download's outcome: a failed picture keeps its placeholder and still runs.
  if (!isCurrent(serial)) co_return;
  // From here on resume may run the progress; before this it returns early.
  durationSet_ = true;
  runProgressFrom(0);
}

QCoro::Task<void> StoryViewer::startVideo(std::uint64_t serial, std::int64_t fileId) {
  // Kept so that dropMedia and the destructor can cancel the download when the user moves on. A
  // photo's download is not recorded here.
  pendingDownload_ = fileId;
  auto download = guarded(this, account_->downloadFile(fileIdOf(fileId), 32));
  const std::optional<std::string> path = co_await download;
  if (!isCurrent(serial)) co_return;
  // Cleared after the check and not before: in an outdated run pendingDownload_ may already name
  // the next story's file, and clearing it would leave that download impossible to cancel.
  pendingDownload_ = 0;
  if (!path || path->empty()) {
    // A spinner that never ends looks stuck: say that the video could not be had.
    error_ = stringsOf(this).error(u"GENERIC");
    showStory();
    co_return;
  }
  // The callbacks below hold this guarded pointer and the serial instead of a bare `this`, because
  // the slot may call them after the viewer is gone or has moved to another story.
  const QPointer<StoryViewer> self(this);
  LivePlayerSlot::Claim claim;
  claim.path = QString::fromStdString(*path);
  claim.priority = LivePlayerSlot::Priority::Gallery;
  claim.ready = [self, serial](LocalVideoPlayer& player) {
    if (self) self->videoReady(serial, player);
  };
  claim.failed = [self, serial](const QString& why) {
    if (self) self->videoFailed(serial, why);
  };
  claim.lost = [self, serial] {
    if (!self) return;
    // Both pointers to the player are cleared before showStory can run, so the view is not shown
    // with a player that was taken away.
    self->video_ = nullptr;
    self->frame_->setPlayer(nullptr);
    // The slot is taken away when the viewer hides, its window closing among the causes: the
    // picture is put back once it shows again, never while its window is being taken down.
    if (self->isCurrent(serial) && self->isVisible()) self->showStory();
  };
  LivePlayerSlot::instance().claim(this, std::move(claim));
}

void StoryViewer::videoReady(std::uint64_t serial, LocalVideoPlayer& player) {
  if (!isCurrent(serial)) {
    // A player that became ready after the user moved on is never shown.
    LivePlayerSlot::instance().release(this);
    return;
  }
  // Set before showStory, which then shows frame_ and, as the video no longer waits, removes the
  // thumbnail. The progress starts right after play, so the bar does not run while the video is
  // still loading.
  video_ = &player;
  frame_->setPlayer(&player);
  showStory();
  durationSet_ = true;
  player.play();
  runProgressFrom(0);
}

void StoryViewer::videoFailed(std::uint64_t serial, const QString& why) {
  LivePlayerSlot::instance().release(this);
  if (!isCurrent(serial)) return;
  video_ = nullptr;
  // With error_ set, contentKind gives the error kind, and resume refuses to run the progress.
  error_ = why;
  showStory();
}

void StoryViewer::dropMedia() {
  if (pendingDownload_ != 0 && account_) account_->cancelDownload(fileIdOf(pendingDownload_));
  pendingDownload_ = 0;
  // The view lets go of the player before the slot is released, so it does not hold one the viewer
  // has given up.
  frame_->setPlayer(nullptr);
  video_ = nullptr;
  LivePlayerSlot::instance().release(this);
}

void StoryViewer::closeCurrent() {
  if (!storyOpen_) return;
  // Cleared before the request goes out, so load, closeViewer and the destructor may each call
  // this and the story is still reported closed once.
  storyOpen_ = false;
  if (account_) {
    spawnIgnoringFailure(sendQuietly(account_, std::make_shared<td_api::CloseStory>(openChatId_, openStoryId_)));
  }
  openChatId_ = 0;
  openStoryId_ = 0;
}

// ---- the progress ----------------------------------------------------------------------------

double StoryViewer::progress() const {
  // The value comes from the clock and not from counted ticks: progressValue_ is the share done
  // before the last start, runningSince_ the moment of that start. Started at 0.25, it gives 0.5
  // once a further quarter of kStoryDuration has passed.
  if (!runningSince_) return progressValue_;
  const auto ran = std::chrono::duration_cast<Clock::Duration>(clock().now() - *runningSince_);
  return std::clamp(progressValue_ + static_cast<double>(ran.count()) / static_cast<double>(kStoryDuration.count()),
                    0.0, 1.0);
}

void StoryViewer::runProgressFrom(double value) {
  stopProgress();
  progressValue_ = std::clamp(value, 0.0, 1.0);
  runningSince_ = clock().now();
  // Times just the part that is left: from 0.25 that is three quarters of kStoryDuration, rounded
  // up to a whole unit. This timer ends the story, while the ticks merely repaint, so a late tick
  // does not delay the next story.
  const auto rest = Clock::Duration(
      static_cast<std::int64_t>(std::ceil((1.0 - progressValue_) * static_cast<double>(kStoryDuration.count()))));
  endTimer_ = clock().singleShot(rest, this, [this] { catchAll("story progress", [this] { progressEnded(); }); });
  scheduleTick();
}

void StoryViewer::stopProgress() {
  // Has to come first, since progress() needs runningSince_. Afterwards progressValue_ alone holds
  // the place from which resume goes on.
  if (runningSince_) progressValue_ = progress();
  runningSince_.reset();
  endTimer_.reset();
  tickTimer_.reset();
  // Repaints the top 16 pixels and not the whole chrome: the segments start at 8 and are 2.5 high.
  if (QWidget* chrome = findChild<QWidget*>(QStringLiteral("storyChrome"))) chrome->update(0, 0, width(), 16);
}

void StoryViewer::scheduleTick() {
  // A single shot that starts its successor, so the chain ends when runningSince_ is empty or
  // tickTimer_ is reset.
  tickTimer_ = clock().singleShot(Clock::Duration(kTickMs), this, [this] {
    if (!runningSince_) return;
    if (QWidget* chrome = findChild<QWidget*>(QStringLiteral("storyChrome"))) chrome->update(0, 0, width(), 16);
    scheduleTick();
  });
}

void StoryViewer::progressEnded() {
  runningSince_.reset();
  // With runningSince_ empty, progress() falls back to the value of the last start, so 1 is stored
  // to keep the finished segment full.
  progressValue_ = 1;
  tickTimer_.reset();
  next();
}

// Calling this twice does no harm, as progressValue_ stays put when nothing runs. Pauses are not
// counted: one resume ends them however many came before.
void StoryViewer::pause() {
  stopProgress();
  if (video_) video_->pause();
}

void StoryViewer::resume() {
  if (!story_ || closed_) return;
  // Before the media started there is no duration yet: nothing to run.
  if (!durationSet_ || runningSince_) return;
  if (!error_.isEmpty()) return;
  runProgressFrom(progressValue_);
  if (video_) video_->play();
}

// ---- moving ----------------------------------------------------------------------------------

void StoryViewer::next() {
  if (closed_ || entries_.empty()) return;
  // Goes on within the chat, then to the first story of the next chat, and closes after the last.
  // With chats of 2 and 3 stories, story 1 of chat 0 leads to story 0 of chat 1, and story 2 of
  // chat 1 closes the viewer.
  if (storyIndex_ + 1 < static_cast<int>(entry().stories.size())) {
    ++storyIndex_;
  } else if (chatIndex_ + 1 >= static_cast<int>(entries_.size())) {
    closeViewer();
    return;
  } else {
    ++chatIndex_;
    storyIndex_ = 0;
  }
  load();
}

void StoryViewer::previous() {
  if (closed_ || entries_.empty()) return;
  if (storyIndex_ >= 1) {
    --storyIndex_;
  } else if (chatIndex_ == 0) {
    // The very first story starts over in place; nothing is asked again.
    if (durationSet_ && error_.isEmpty()) {
      // Reached when the media has already started. Before that there is nothing to rewind, as the
      // first run begins at 0 anyway.
      runProgressFrom(0);
      if (video_) {
        video_->seek(0);
        video_->play();
      }
    }
    return;
  } else {
    --chatIndex_;
    // Enters the earlier chat at its end, so going back mirrors next: from story 0 to index 4 of a
    // chat with 5 stories. Kept entries are not empty, so the index cannot become -1.
    storyIndex_ = static_cast<int>(entry().stories.size()) - 1;
  }
  load();
}

void StoryViewer::closeViewer() {
  if (closed_) return;
  // Set first, so that a nested call returns at once and coroutines that wake later, such as react
  // and menuFlow, stop there.
  closed_ = true;
  stopProgress();
  closeCurrent();
  dropMedia();
  // If the navigator does not close the viewer, it at least hides itself.
  if (!Navigator::close(this)) hide();
}

void StoryViewer::tapAt(double x) {
  // x counts from the viewer's left edge and not from the chrome's. In a viewer 900 wide, 299 goes
  // back and 300 goes on.
  if (x < width() / 3.0) {
    previous();
  } else {
    next();
  }
}

void StoryViewer::dragReleased(double downwardSpeed) {
  if (closesOnDrag(downwardSpeed)) closeViewer();
}

// ---- the actions -----------------------------------------------------------------------------

void StoryViewer::toggleLike() {
  if (!story_ || !account_) return;
  spawn(like(story_), "story like");
}

QCoro::Task<void> StoryViewer::like(StoryPtr story) {
  const QPointer<StoryViewer> self(this);
  // Whatever reaction is set counts as liked, not just the heart. In that case emoji stays empty,
  // which takes the reaction back, so the button works as a toggle.
  const bool liked = story->chosenReactionType != nullptr;
  std::optional<std::string> emoji;
  if (!liked) emoji = std::string(kLikeEmoji);
  // The copy keeps the account alive in the coroutine's frame across the awaits.
  std::shared_ptr<TelegramAccount> account = account_;
  auto reacting =
      guard(this, [&] { return LiveActions::reactToStory(*account, story->posterChatId, story->id, emoji); });
  co_await guarded(this, std::move(reacting));
  if (closed_) co_return;
  StoryPtr fresh;
  try {
    auto reading = guarded(this, account->send(td_api::GetStory(story->posterChatId, story->id, true)));
    fresh = co_await reading;
  } catch (const TdException&) {
    co_return;  // the story it had stays
  }
  if (!self) co_return;
  // The fresh story is taken just when the same one is still on screen. Both ids are compared,
  // because stories of different chats can share an id.
  if (closed_ || !fresh || !story_ || story_->id != fresh->id || story_->posterChatId != fresh->posterChatId) co_return;
  // Replaced without load, so serial_, the progress and the media carry on, and showImage keeps a
  // picture whose file id did not change.
  story_ = std::move(fresh);
  showStory();
}

void StoryViewer::longPressHeart() {
  if (!story_ || !account_) return;
  // Tested before react is spawned, as react would pause the story before it calls the picker.
  if (!container_.read(storyViewerActionsProvider).pickReaction) return;
  spawn(react(story_), "story reaction");
}

QCoro::Task<void> StoryViewer::react(StoryPtr story) {
  pause();
  // A copy, so that the callable lives at least as long as the coroutine it returns.
  const StoryViewerActions actions = container_.read(storyViewerActionsProvider);
  std::shared_ptr<TelegramAccount> account = account_;
  auto picking = guarded(this, actions.pickReaction(this, account));
  const std::optional<std::string> emoji = co_await picking;
  if (closed_) co_return;
  // Without an emoji nothing is sent, and the story simply goes on below.
  if (emoji && isStillShown(this)) {
    auto reacting =
        guard(this, [&] { return LiveActions::reactToStory(*account, story->posterChatId, story->id, emoji); });
    co_await guarded(this, std::move(reacting));
  }
  if (!closed_) resume();
}

void StoryViewer::sendReply() {
  if (!story_ || !account_) return;
  const QString text = reply_->text().trimmed();
  if (text.isEmpty()) return;
  // The field is emptied before the outcome is known; reply puts the text back when sending fails.
  // clearFocus brings a FocusOut to eventFilter, which resumes the story, and setFocus returns the
  // keys to the viewer.
  reply_->clear();
  reply_->clearFocus();
  setFocus();
  spawn(reply(story_, text), "story reply");
}

QCoro::Task<void> StoryViewer::reply(StoryPtr story, QString text) {
  std::shared_ptr<TelegramAccount> account = account_;
  const std::string body = text.toStdString();
  auto sending = guard(this, [&] { return LiveActions::replyToStory(*account, story->posterChatId, story->id, body); });
  const auto sent = co_await guarded(this, std::move(sending));
  if (closed_ || !isStillShown(this)) co_return;
  // A missing result and a false one both count as not sent.
  if (sent && *sent) {
    showToast(this, stringsOf(this).t(u"story_reply_sent"));
    co_return;
  }
  // The typed text is not lost: it is back in the field, unless the user typed anew meanwhile.
  if (story_ && story_->id == story->id && reply_->text().isEmpty()) reply_->setText(text);
}

void StoryViewer::openMenu() {
  if (!story_ || !account_ || !container_.read(storyViewerActionsProvider).menu) return;
  spawn(menuFlow(serial_, story_), "story menu");
}

QCoro::Task<void> StoryViewer::menuFlow(std::uint64_t serial, StoryPtr story) {
  pause();
  const StoryViewerActions actions = container_.read(storyViewerActionsProvider);
  auto showing = guarded(this, actions.menu(this, account_, std::move(story)));
  const bool gone = co_await showing;
  if (closed_) co_return;
  // If another story was loaded while the menu was open, neither next nor resume may touch that
  // one.
  if (!isCurrent(serial)) co_return;
  if (gone) {
    next();
  } else {
    resume();
  }
}

void StoryViewer::openChip(int index) {
  if (!story_) return;
  const StoryViewerActions actions = container_.read(storyViewerActionsProvider);
  if (!actions.openArea) return;
  int chip = 0;
  for (const auto& area : story_->areas) {
    // Counts the areas that have a label, as showStory does when it numbers the chips. With a
    // venue, an area without a label and a city, index 1 skips the second area and opens the
    // third.
    if (!area || chipTextOf(area->type.get()).isEmpty()) continue;
    if (chip++ != index) continue;
    pause();
    actions.openArea(this, area->type);
    return;
  }
}

void StoryViewer::joinLive() {
  if (!story_) return;
  const auto* live = td_api::as<td_api::StoryContentLive>(story_->content.get());
  const StoryViewerActions actions = container_.read(storyViewerActionsProvider);
  if (live == nullptr || !actions.joinLive) return;
  pause();
  actions.joinLive(this, story_->posterChatId, live->groupCallId);
}

// ---- what is shown ---------------------------------------------------------------------------

QString StoryViewer::contentKind() const {
  // The order of the tests matters: an error outweighs the story, and a missing story means it is
  // still loading. A video counts as a spinner until video_ is set. showStory compares these
  // strings, so a new kind needs handling there too.
  if (!error_.isEmpty()) return QStringLiteral("error");
  if (!story_) return QStringLiteral("spinner");
  const td_api::StoryContent* content = story_->content.get();
  if (td_api::is<td_api::StoryContentPhoto>(content)) return QStringLiteral("photo");
  if (td_api::is<td_api::StoryContentVideo>(content))
    return video_ ? QStringLiteral("video") : QStringLiteral("spinner");
  if (td_api::is<td_api::StoryContentLive>(content)) return QStringLiteral("live");
  return QStringLiteral("unsupported");
}

QStringList StoryViewer::chipTexts() const {
  QStringList texts;
  // Chips that showStory has discarded are not listed, as it takes them away from chips_ at once.
  for (auto* chip : widgetsOfType<AreaChip>(chips_, Qt::FindDirectChildrenOnly)) texts << chip->text();
  return texts;
}

void StoryViewer::updateHeader() {
  if (entries_.empty()) return;
  const std::int64_t chatId = currentChatId();
  // chat is null without an account and may be null for an unknown chat; the title is then empty.
  std::shared_ptr<const td_api::Chat> chat = account_ ? account_->chats.value(chatId) : nullptr;
  avatar_->setData(chatAvatarData(account_.get(), chat.get(), 38, false, this));
  title_->setText(chat ? QString::fromStdString(chat->title) : QString());
  date_->setText(story_ ? formatChatTime(story_->date, stringsOf(this).languageCode(), clock()) : QString());
  date_->setVisible(story_ != nullptr);
}

// Keeps one image widget per slot and builds a new one when the file id differs, so showStory can
// run often without loading the picture afresh. A null file empties the slot.
void StoryViewer::showImage(TdImage*& slot, std::shared_ptr<const td_api::File> file,
                            std::shared_ptr<const td_api::Minithumbnail> minithumbnail, bool download) {
  const std::int64_t id = file ? file->id : 0;
  const bool same = slot != nullptr && slot->property("fileId").toLongLong() == id;
  if (!same) {
    delete slot;
    slot = nullptr;
    if (!file) return;
    // Decoded at the view's size, never at the file's: a 4K picture costs no more than the screen.
    if (download && account_) {
      // The viewer starts this download itself, and options.download is false below, so the
      // request is not left to the image widget. For a photo the caller passes false, since
      // startPhoto already fetches the file.
      spawnIgnoringFailure(
          guarded(this, [](std::shared_ptr<TelegramAccount> account, std::int64_t fileId) -> QCoro::Task<void> {
            // The values come in as parameters and not as captures: the lambda object is gone
            // after the call, while parameters are kept in the coroutine's frame.
            auto fetching = account->downloadFile(fileIdOf(fileId), 16);
            co_await fetching;
          }(account_, id)));
    }
    TdImage::Options options;
    options.download = false;
    options.file = std::move(file);
    options.minithumbnail = std::move(minithumbnail);
    options.fit = ImageFit::Contain;
    slot = new TdImage(container_, options, content_);
    slot->setProperty("fileId", QVariant::fromValue<qlonglong>(id));
    slot->setGeometry(content_->rect());
    // Put beneath its siblings, so that the video view, the spinner, the message and the live box
    // stay above the picture.
    slot->lower();
    slot->show();
  }
}

// Derives the visible state anew from story_, error_ and video_ and changes none of them, so
// repeated calls are harmless. It can be entered with no story, when it shows the spinner or the
// error and hides the story's controls.
void StoryViewer::showStory() {
  const QString kind = contentKind();
  const Strings strings = stringsOf(this);
  const td_api::StoryContent* content = story_ ? story_->content.get() : nullptr;
  const auto* photo = td_api::as<td_api::StoryContentPhoto>(content);
  const auto* video = td_api::as<td_api::StoryContentVideo>(content);

  // The picture: a photo's size for 1280, or a video's still thumbnail while it loads.
  std::shared_ptr<const td_api::File> photoFile;
  if (photo != nullptr && error_.isEmpty()) {
    const auto size = photo->photo ? bestPhotoSize(*photo->photo, 1280) : nullptr;
    if (size && size->photo) photoFile = size->photo;
  }
  showImage(photo_, photoFile, photo != nullptr && photo->photo ? photo->photo->minithumbnail : nullptr, false);
  // The thumbnail stands in until there is a player. Once video_ or error_ is set, thumbFile stays
  // null and showImage removes the widget.
  const bool videoWaiting = video != nullptr && video_ == nullptr && error_.isEmpty();
  const auto* thumb = video != nullptr && video->video ? video->video->thumbnail.get() : nullptr;
  std::shared_ptr<const td_api::File> thumbFile;
  // An MPEG-4 thumbnail is a moving clip and no still picture, so it is passed over. With no file
  // showImage builds no widget, so the minithumbnail does not appear either.
  if (videoWaiting && thumb != nullptr && thumb->file &&
      !td_api::is<td_api::ThumbnailFormatMpeg4>(thumb->format.get())) {
    thumbFile = thumb->file;
  }
  showImage(thumbnail_, thumbFile, videoWaiting && video->video ? video->video->minithumbnail : nullptr, true);
  frame_->setVisible(video_ != nullptr && error_.isEmpty());
  spinner_->setVisible(kind == u"spinner");
  message_->setVisible(kind == u"error" || kind == u"unsupported");
  message_->setText(kind == u"error" ? error_ : strings.t(u"story_unsupported"));
  liveBox_->setVisible(kind == u"live");
  const StoryViewerActions actions = container_.read(storyViewerActionsProvider);
  live_->setVisible(static_cast<bool>(actions.joinLive));

  // The controls of a loaded story.
  menu_->setVisible(story_ != nullptr && static_cast<bool>(actions.menu));
  for (auto* chip : widgetsOfType<AreaChip>(chips_, Qt::FindDirectChildrenOnly)) {
    chip->hide();
    // deleteLater lets a chip finish an event it may still be handling, while the parent is
    // removed at once so that the flow and chipTexts no longer find it.
    chip->deleteLater();
    chip->setParent(nullptr);
  }
  int chipIndex = 0;
  if (story_) {
    for (const auto& area : story_->areas) {
      const QString text = area ? chipTextOf(area->type.get()) : QString();
      if (text.isEmpty()) continue;
      auto* chip = new AreaChip(text, static_cast<bool>(actions.openArea), chips_);
      chip->setFont(themeOf(this).font(themeOf(this).typography.labelLarge));
      // Counts the chips made and not the areas, and is captured by value, because openChip
      // searches by this number after the loop has ended.
      const int index = chipIndex++;
      connect(chip, &QToolButton::clicked, this,
              [this, index] { catchAll("story area chip", [this, index] { openChip(index); }); });
      chip->show();
    }
  }
  static_cast<ChipFlow*>(chips_)->rearrange();
  chips_->setVisible(chipIndex > 0);
  const bool hasCaption = story_ && story_->caption && !story_->caption->text.empty();
  if (hasCaption) caption_->setText(story_->caption);
  caption_->setVisible(hasCaption);
  const bool replyable = story_ && story_->canBeReplied && !isOwn(*story_);
  replyRow_->setVisible(replyable);
  if (replyable) static_cast<HeartButton*>(heart_)->setLiked(story_->chosenReactionType != nullptr);
  updateViewCount();
  layoutChrome();
  update();
  if (QWidget* chrome = findChild<QWidget*>(QStringLiteral("storyChrome"))) chrome->update();
}

void StoryViewer::updateViewCount() {
  // The count needs both the right to see interactions and the data itself, so viewCount is not
  // read through a null pointer.
  const bool shown = story_ && story_->canGetInteractions && story_->interactionInfo;
  views_->setVisible(shown);
  if (shown) viewCount_->setText(formatCount(story_->interactionInfo->viewCount));
}

void StoryViewer::layoutChrome() {
  content_->setGeometry(rect());
  for (QWidget* w : {static_cast<QWidget*>(photo_), static_cast<QWidget*>(thumbnail_), static_cast<QWidget*>(frame_)}) {
    if (w != nullptr) w->setGeometry(content_->rect());
  }
  spinner_->setGeometry(QRect(QPoint(0, 0), QSize(48, 48)).translated(width() / 2 - 24, height() / 2 - 24));
  message_->setGeometry(rect().adjusted(32, 0, -32, 0));
  liveBox_->setGeometry(rect());
  if (QWidget* chrome = findChild<QWidget*>(QStringLiteral("storyChrome"))) {
    // On a wide window the controls keep to a story's column rather than its edges.
    const int column = std::min(width(), std::max(420, height() * 9 / 16));
    // The column is 9/16 of the height but at least 420, and never wider than the window. At 1600
    // by 900 that is 506, placed at x 547; at 400 by 800 the 450 is cut to 400 and fills the
    // width.
    chrome->setGeometry((width() - column) / 2, 0, column, height());
    chrome->raise();
  }
}

void StoryViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).mediaViewer.page);
}

StoryViewer::SegmentLayout StoryViewer::segmentLayout(double room, int count) {
  // A single segment takes the whole room; leaving here also keeps count - 1 below from being 0.
  if (count <= 1) return {.width = std::max(room, 0.0), .gap = 0};
  // Many stories: the gaps together take at most a quarter of the room, so each keeps a width.
  const double gap = std::min(kSegmentGap, room / (count - 1) / 4);
  // With room 400 and 101 stories the cap on a gap is 400 / 100 / 4 = 1. Where kSegmentGap is
  // larger, the gaps take 100 together and a segment gets 300 / 101, just under 3.
  return {.width = std::max((room - gap * (count - 1)) / count, 0.0), .gap = gap};
}

void StoryViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChrome();
}

// ---- gestures --------------------------------------------------------------------------------

void StoryViewer::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  holding_ = false;
  dragging_ = false;
  pressAt_ = event->position();
  dragSpeed_.press(event->position());
  // One press can become a tap, a drag or a hold. The timer makes it a hold if the button is still
  // down after kHoldDelay and no vertical drag has begun.
  holdTimer_ = clock().singleShot(kHoldDelay, this, [this] {
    if (!pressed_ || dragging_) return;
    holding_ = true;
    pause();
  });
}

void StoryViewer::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  dragSpeed_.move(event->position());
  // Just the vertical way counts, in either direction, and it must exceed the slop: pressed at y
  // 100, 112 is still a tap and 113 a drag. A sideways move thus still ends as a tap.
  if (!dragging_ && std::abs(event->position().y() - pressAt_.y()) > kDragSlop) dragging_ = true;
}

void StoryViewer::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_ || event->button() != Qt::LeftButton) return;
  pressed_ = false;
  holdTimer_.reset();
  const QPointF speed = dragSpeed_.release(event->position());
  // A hold can turn into a drag, so both flags may be set: the drag may close the viewer, and
  // otherwise the story goes on. A drag without a hold paused nothing and so needs no resume.
  if (holding_) {
    holding_ = false;
    if (dragging_) {
      dragReleased(speed.y());
      if (closed_) return;
    }
    resume();
    return;
  }
  if (dragging_) {
    dragReleased(speed.y());
    return;
  }
  tapAt(event->position().x());
}

void StoryViewer::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      closeViewer();
      return;
    case Qt::Key_Left:
      previous();
      return;
    case Qt::Key_Right:
    case Qt::Key_Space:
      next();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

bool StoryViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == reply_) {
    if (event->type() == QEvent::FocusIn) pause();
    if (event->type() == QEvent::FocusOut) resume();
    // Consumed here, so that Escape leaves the field; passed on, it could reach keyPressEvent and
    // close the viewer.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      reply_->clearFocus();
      setFocus();
      return true;
    }
    return false;
  }
  if (watched == heart_) {
    // A tap likes; holding opens the reaction picker when there is one.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      // Cleared at each press, in case the release of an earlier hold never arrived here.
      heartHeld_ = false;
      heartHoldTimer_ = clock().singleShot(Clock::Duration(500), this, [this] {
        heartHeld_ = true;
        catchAll("story reaction", [this] { longPressHeart(); });
      });
      return false;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      heartHoldTimer_.reset();
      const bool held = heartHeld_;
      heartHeld_ = false;
      // The button was given the press but does not get this release, so it has to be let up by
      // hand.
      static_cast<QToolButton*>(heart_)->setDown(false);
      // Letting go outside the heart cancels the like.
      if (!held && heart_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        catchAll("story like", [this] { toggleLike(); });
      }
      return true;
    }
    if (event->type() == QEvent::ContextMenu) {
      catchAll("story reaction", [this] { longPressHeart(); });
      return true;
    }
    return false;
  }
  // The chrome and its empty parts pass their presses on as the viewer's gestures.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The handlers measure against the viewer, while the event is relative to the watched
      // widget, so it is rebuilt in the viewer's coordinates. With the chrome at x 547, a press at
      // 10 inside it becomes 557.
      const QPointF at = mapFromGlobal(mouse->globalPosition());
      QMouseEvent mapped(mouse->type(), at, mouse->globalPosition(), mouse->button(), mouse->buttons(),
                         mouse->modifiers());
      mapped.setTimestamp(mouse->timestamp());
      if (event->type() == QEvent::MouseButtonPress) mousePressEvent(&mapped);
      if (event->type() == QEvent::MouseMove) mouseMoveEvent(&mapped);
      if (event->type() == QEvent::MouseButtonRelease) mouseReleaseEvent(&mapped);
      // Consumed, since the event would otherwise climb to the viewer as a parent and be handled a
      // second time.
      return true;
    }
    default:
      return false;
  }
}

// ---- opening ---------------------------------------------------------------------------------

void openStoryViewer(QWidget* from, std::vector<ActiveStoriesPtr> entries, int initialChatIndex) {
  // Filters before a viewer is made, so a list with nothing to play opens none. An empty entry
  // followed by A and B, with index 1, becomes A and B with index 0. The constructor filters
  // again, which leaves such a list and its index as they are.
  int index = initialChatIndex;
  std::vector<ActiveStoriesPtr> kept = playableEntries(entries, index);
  if (kept.empty()) return;
  AppScope* scope = AppScope::of(from);
  if (scope == nullptr || scope->rootNavigator() == nullptr) return;
  auto* viewer = new StoryViewer(scope->container(), std::move(kept), index);
  runPageTransition(viewer, scope->theme());
  spawn(scope->rootNavigator()->push(viewer), "story viewer");
}

}  // namespace norvel
