/*
 * Shows a forum's topics as a scrolling list from which a person opens, creates, reorders and
 * manages them. Data takes one path: reload and loadMore fetch pages into list_, updateBody picks
 * the visible body and asks the model to rebuild, and the model's builder turns list_.visible()
 * into the rows the delegate paints. Scrolling and rebuilding lead to checkRemaining, which may
 * start the next page. The fetches suspend, so the coroutines check after an await that the screen
 * is still there, while reloadTicket_ and the list's version tell late answers from current ones.
 */
#include "app/features/chat/forum_topics_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/chat_bar.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/direct_topics_screen.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/chat/pull_to_refresh.h"
#include "app/features/chat/saved_topics_screen.h"
#include "app/features/chat/topic_menu.h"
#include "app/features/chat/topic_screen_parts.h"
#include "app/features/home/chat_tile_delegate.h"
#include "app/features/home/open_chat.h"
#include "app/routes/chat.h"
#include "app/routes/home.h"
#include "app/state/actions/admin_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/custom_emoji_view.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

using namespace td_api;

namespace {

// Stands in for a topic icon that is missing or has colour 0, and fills the picker's "no icon"
// circle.
constexpr std::int64_t kDefaultIconColor = 0x6FB9F0;
constexpr double kIconRadius = 24;
constexpr double kForumTopicsInset = 16;
// The icon circle spans 16 to 64 (the inset, then twice the radius), so the text starts 12 to the
// right of it.
constexpr double kForumTopicsTextLeft = 76;
constexpr double kDividerIndent = 72;
constexpr int kIconCell = 48;
constexpr int kIconColumns = 6;

QColor iconColorOf(const ForumTopicInfo& info) {
  const std::int64_t rgb = info.icon && info.icon->color != 0 ? info.icon->color : kDefaultIconColor;
  // The mask keeps the 24 colour bits and 0xFF000000 makes them opaque: 0x6FB9F0 becomes
  // 0xFF6FB9F0.
  return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | static_cast<std::uint32_t>(rgb & 0xFFFFFF)));
}

}  // namespace

// One tile per visible topic.
using TopicTileRow = TopicListRow<ForumTopic>;

class TopicsScreen::TileModel final : public BuiltRowModel<TopicTileRow> {
 public:
  using BuiltRowModel::BuiltRowModel;
};

// The topic tile: the icon circle, the name with the lock and the time, the sender and preview
// with the pin and the badges.
class TopicsScreen::TileDelegate final : public PaintedDelegate {
 public:
  TileDelegate(const TopicsScreen& screen, QObject* parent) : PaintedDelegate(parent), screen_(screen) {}

 protected:
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width, const Theme&) const override {
    // The same for every row. The view's uniform item sizes and the arithmetic in checkRemaining
    // both depend on that.
    return {width, kRowHeight};
  }

  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    // An index outside the model's rows paints nothing. For a row that exists, topic and info can
    // be dereferenced unchecked, because ForumTopicList lets in no topic without info.
    if (index.row() < 0 || index.row() >= screen_.model_->rowCount()) return;
    const TopicTileRow& row = screen_.model_->rowAt(index.row());
    const ForumTopic& topic = *row.topic;
    const ForumTopicInfo& info = *topic.info;
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintRowBackground(&p, option, theme);
    const QRectF r = option.rect;
    const Strings strings = stringsOf(option.widget);

    const QColor iconColor = iconColorOf(info);
    const QPointF centre(r.left() + kForumTopicsInset + kIconRadius, r.center().y());
    // The circle is the icon's own colour at 18 % opacity, the glyph on top of it the same colour
    // at full strength.
    QColor soft = iconColor;
    soft.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(soft);
    p.drawEllipse(centre, kIconRadius, kIconRadius);
    paintGlyph(p, info.isGeneral ? topic_glyph::Tag : MessageGlyph::ChatOutline,
               QRectF(centre.x() - 12, centre.y() - 12, 24, 24), iconColor);

    const double right = r.right() - kForumTopicsInset;
    const double left = r.left() + kForumTopicsTextLeft;
    const QRectF titleLine(left, r.top() + 13, right - left, 22);
    const QRectF subLine(left, r.top() + 38, right - left, 22);

    // Title line: the time at the end, the name cut before it, the lock after the name.
    double titleEnd = titleLine.right();
    if (topic.lastMessage) {
      const QFont timeFont = theme.font(12.5);
      const QString time = formatChatTime(topic.lastMessage->date, strings.languageCode(), screen_.clock_);
      const double w = QFontMetricsF(timeFont).horizontalAdvance(time);
      p.setFont(timeFont);
      p.setPen(theme.hint);
      p.drawText(QRectF(titleLine.right() - w, titleLine.top(), w, titleLine.height()),
                 Qt::AlignRight | Qt::AlignVCenter, time);
      // A time 40 wide moves the name's limit 48 to the left: its own width and a gap of 8.
      titleEnd -= w + 8;
    }
    const QFont nameFont = theme.font(16, 600);
    const QFontMetricsF nameMetrics(nameFont);
    // The lock's 15 and its gap of 4 are taken off before the name is cut, so the lock after a
    // long name still ends before the time.
    const double lockRoom = info.isClosed ? 15 + 4 : 0;
    // In a very narrow row the width left for the name can turn negative, so it is held at 0.
    const QString name = nameMetrics.elidedText(oneLine(QString::fromStdString(info.name)), Qt::ElideRight,
                                                std::max(0.0, titleEnd - left - lockRoom));
    p.setFont(nameFont);
    p.setPen(theme.text);
    p.drawText(QRectF(left, titleLine.top(), titleEnd - left, titleLine.height()), Qt::AlignLeft | Qt::AlignVCenter,
               name);
    if (info.isClosed) {
      // Measured on the name as cut, so the lock sits right behind the text that is visible.
      const double x = left + nameMetrics.horizontalAdvance(name) + 4;
      paintIcon(p, Icon::Lock, QRectF(x, titleLine.center().y() - 7.5, 15, 15), theme.hint);
    }

    // Subtitle line: the badges from the end, then the preview before them.
    double subEnd = subLine.right();
    const double badgeTop = subLine.center().y() - 11;
    // subEnd moves left past each mark that is drawn, so the order of these blocks is the order
    // from the right edge: unread count, mention, pin. The preview gets what is left.
    if (topic.unreadCount > 0) {
      // Only the topic's own settings count here; a topic without any is painted as not muted.
      const bool muted = topic.notificationSettings && topic.notificationSettings->muteFor >= 1;
      const QColor fill = muted ? theme.hint : theme.scheme.primary;
      const QColor ink = muted ? ChatTileDelegate::badgeLabelOf(TileInk::MutedBadge, theme)
                               : ChatTileDelegate::badgeLabelOf(TileInk::Primary, theme);
      const QFont font = theme.font(12, 600);
      const QString label = formatCount(topic.unreadCount);
      // A label 7 wide would need 21 and is raised to 24, which with the height of 24 and the
      // radius of 12 makes a circle. A label 20 wide gives a pill of 34.
      const double w = std::max(24.0, QFontMetricsF(font).horizontalAdvance(label) + 14);
      const QRectF badge(subEnd - w, badgeTop - 1, w, 24);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(badge, 12, 12);
      p.setFont(font);
      p.setPen(ink);
      p.drawText(badge, Qt::AlignCenter, label);
      subEnd = badge.left() - 6;
    }
    if (topic.unreadMentionCount > 0) {
      const QRectF badge(subEnd - 20, subLine.center().y() - 10, 20, 20);
      p.setPen(Qt::NoPen);
      p.setBrush(theme.scheme.primary);
      p.drawEllipse(badge);
      paintGlyph(p, topic_glyph::AlternateEmail, badge.adjusted(4, 4, -4, -4),
                 ChatTileDelegate::badgeLabelOf(TileInk::Primary, theme));
      subEnd = badge.left() - 6;
    }
    if (topic.isPinned) {
      paintIcon(p, Icon::PushPin, QRectF(subEnd - 15, subLine.center().y() - 7.5, 15, 15), theme.hint);
      subEnd -= 15 + 6;
    }
    if (topic.lastMessage && screen_.account_) {
      const std::string sender = screen_.account_->senderName(topic.lastMessage->senderId.get());
      // An unknown sender leaves out the colon as well, so the line starts with the preview
      // itself.
      QString text = sender.empty() ? QString() : QString::fromStdString(sender) + QStringLiteral(": ");
      text += messagePreview(*topic.lastMessage, TelegramAccountLookup(*screen_.account_), strings);
      const QFont font = theme.font(14);
      p.setFont(font);
      p.setPen(theme.hint);
      p.drawText(QRectF(left, subLine.top(), std::max(0.0, subEnd - left), subLine.height()),
                 Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(font).elidedText(oneLine(text), Qt::ElideRight, std::max(0.0, subEnd - left)));
    }
    // The model's builder sets last on the final visible topic, so the list does not end in a
    // line.
    if (!row.last) {
      paintRowDivider(p, r, kDividerIndent, theme);
    }
    p.restore();
  }

 private:
  // Not owned. Model, clock and account are read through it while painting, so the screen has to
  // outlive any paint; the delegate's parent is the list view inside that screen.
  const TopicsScreen& screen_;
};

namespace {

// Opens a topic of a long press: the list view's press-and-hold or its context menu.
class LongPress final : public QObject {
 public:
  LongPress(QListView* view, std::function<void(const QModelIndex&)> onLongPress)
      : QObject(view), view_(view), onLongPress_(std::move(onLongPress)) {
    timer_.setSingleShot(true);
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, [this] {
      // Set even if the pressed row has gone meanwhile, so the release after a long hold does not
      // open whatever row lies there now.
      fired_ = true;
      if (pressed_.isValid()) onLongPress_(pressed_);
    });
    // Watches the viewport and not the view, since an item view's mouse events arrive there and
    // indexAt expects viewport coordinates.
    view->viewport()->installEventFilter(this);
  }
  // True once after a press that ended as a long press: the click that follows is not a tap.
  bool takeFired() { return std::exchange(fired_, false); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Clears a mark that no click collected, for example when the press ended over a menu;
        // otherwise the next tap would be swallowed.
        fired_ = false;
        if (mouse->button() != Qt::LeftButton) break;
        pressed_ = view_->indexAt(mouse->position().toPoint());
        from_ = mouse->position().toPoint();
        if (pressed_.isValid()) timer_.start();
        break;
      }
      case QEvent::MouseMove:
        // Moving 5 across and 4 down adds up to 9, over the 8 allowed, and turns the hold into a
        // drag.
        if ((static_cast<QMouseEvent*>(event)->position().toPoint() - from_).manhattanLength() > 8) timer_.stop();
        break;
      case QEvent::MouseButtonRelease:
        timer_.stop();
        break;
      case QEvent::ContextMenu: {
        const QModelIndex index = view_->indexAt(static_cast<QContextMenuEvent*>(event)->pos());
        if (index.isValid()) onLongPress_(index);
        // Consumed whether or not a row lies under the pointer, so the event goes no further.
        return true;
      }
      default:
        break;
    }
    // Everything else is only observed: the view still needs these events to scroll, hover and
    // report clicks.
    return false;
  }

 private:
  QListView* view_;
  std::function<void(const QModelIndex&)> onLongPress_;
  QTimer timer_;
  // Persistent, because the model can change during the 500 ms of the hold: the index then follows
  // its row or turns invalid, where a plain one could point at another topic.
  QPersistentModelIndex pressed_;
  QPoint from_;
  bool fired_ = false;
};

// A click on the bar's avatar or title.
class ClickFilter final : public QObject {
 public:
  ClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), onClick_(std::move(onClick)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Acts on the release of the left button and consumes it, so the watched widget does not
    // receive that release.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      onClick_();
      return true;
    }
    return false;
  }

 private:
  std::function<void()> onClick_;
};

// The icon picker's grid: the no-icon cell first, then one cell per custom emoji sticker.
class IconGrid final : public QWidget {
 public:
  IconGrid(ProviderContainer& container, const Stickers& icons, const Strings& strings) {
    setObjectName(QStringLiteral("topic_icons"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(4);
    int at = 0;
    const auto place = [&](QToolButton* cell) {
      cell->setFixedSize(kIconCell, kIconCell);
      cell->setAutoRaise(true);
      cell->setCursor(Qt::PointingHandCursor);
      // Cells fill the rows from the left: with 6 columns, at = 7 lands in row 1, column 1, both
      // counted from 0.
      grid->addWidget(cell, at / kIconColumns, at % kIconColumns);
      ++at;
    };
    auto* none = new NoIconCell(this);
    none->setObjectName(QStringLiteral("icon_none"));
    none->setToolTip(plainToolTip(strings.t(u"none")));
    // Closes the sheet with 0, which pickIcon hands on as "no icon". The value is spelled as an
    // int64 because std::any is matched by exact type, and a plain 0 would be stored as an int.
    connect(none, &QToolButton::clicked, this, [this] { Navigator::close(this, std::any(std::int64_t{0})); });
    place(none);
    for (const auto& sticker : icons.stickers) {
      const auto* type = sticker ? td_api::as<StickerFullTypeCustomEmoji>(sticker->fullType.get()) : nullptr;
      // A null sticker or one that is no custom emoji has no id to answer with. It is skipped
      // before place runs, so it leaves no gap in the grid.
      if (type == nullptr) continue;
      auto* cell = new QToolButton(this);
      const std::int64_t id = type->customEmojiId;
      cell->setObjectName(QStringLiteral("icon_%1").arg(id));
      auto* emoji = new CustomEmojiView(container, id, 32, QString::fromStdString(sticker->emoji), cell);
      // The emoji lies on top of the button and would otherwise take the clicks meant for the
      // cell.
      emoji->setAttribute(Qt::WA_TransparentForMouseEvents);
      // Centred by hand, as the cell has no layout: (48 - 32) / 2 leaves 8 on each side.
      emoji->setGeometry((kIconCell - 32) / 2, (kIconCell - 32) / 2, 32, 32);
      connect(cell, &QToolButton::clicked, this, [this, id] { Navigator::close(this, std::any(id)); });
      place(cell);
    }
  }

 private:
  // The filled circle that stands for "no icon".
  class NoIconCell final : public QToolButton {
   public:
    using QToolButton::QToolButton;

   protected:
    void paintEvent(QPaintEvent* event) override {
      QToolButton::paintEvent(event);
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgb(static_cast<QRgb>(0xFF000000u | kDefaultIconColor)));
      p.drawEllipse(QRectF(rect()).center(), 14, 14);
    }
  };
};

// The icon sheet: the grid, scrolling past 60 % of the window.
class IconSheet final : public QWidget {
 public:
  explicit IconSheet(IconGrid* grid) : grid_(grid) {
    setObjectName(QStringLiteral("topic_icon_sheet"));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(grid);
    grid->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->addWidget(scroll);
  }
  QSize sizeHint() const override {
    int height = 100000;
    // While the sheet has no parent, window() is the sheet itself and says nothing about the room,
    // so the height stays practically unlimited. Inside a window 800 high the limit is 480, and a
    // taller grid scrolls.
    if (const QWidget* w = window(); w != nullptr && w != this && w->height() > 0) {
      height = static_cast<int>(w->height() * 0.6);
    }
    const QSize grid = grid_->sizeHint();
    // At least as wide as six cells with their spacing and the side margins: 6 * 52 + 32 = 344.
    return {std::max(grid.width(), kIconColumns * (kIconCell + 4) + 32), std::min(grid.height() + 16, height)};
  }

 private:
  IconGrid* grid_;
};

}  // namespace

// The widgets are made before anything that can call back into the screen. updateBar and
// updateBody use title_, avatar_, body_ and model_ without a null check, so the text and chat
// listeners and the first load have to stay at the end.
TopicsScreen::TopicsScreen(ProviderContainer& container, std::int64_t chatId, QWidget* parent)
    : QWidget(parent),
      container_(container),
      chatId_(chatId),
      account_(topicPageAccount(container)),
      clock_(*container.read(clockProvider)) {
  setObjectName(QStringLiteral("topics_%1").arg(chatId));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new ChatBar(this);
  QHBoxLayout* barRow = bar->row();
  auto* back = new BackButton(bar);
  connect(back, &QToolButton::clicked, this, [this] { catchAll("topics back", [this] { closeChat(this); }); });
  barRow->addWidget(back);
  Avatar::Data avatarData;
  avatarData.seed = chatId_;
  avatarData.size = 40;
  avatar_ = new Avatar(container_, avatarData, bar);
  avatar_->setCursor(Qt::PointingHandCursor);
  barRow->addWidget(avatar_);
  bar->addAvatarGap();
  title_ = new ChatTitleView(bar);
  title_->setCursor(Qt::PointingHandCursor);
  barRow->addWidget(title_, 1);
  bar->setTitleView(title_);
  // Avatar and title are not buttons; one filter, owned by the screen, catches the clicks of both.
  auto* profileClick = new ClickFilter(this, [this] { catchAll("topics profile", [this] { openProfile(); }); });
  avatar_->installEventFilter(profileClick);
  title_->installEventFilter(profileClick);
  asMessages_ = new QToolButton(bar);
  asMessages_->setObjectName(QStringLiteral("view_as_messages"));
  asMessages_->setAutoRaise(true);
  asMessages_->setIconSize(QSize(24, 24));
  asMessages_->setFixedSize(40, 40);
  connect(asMessages_, &QToolButton::clicked, this, [this] {
    catchAll("topics as messages", [this] {
      // Sends no ToggleChatViewAsTopics, so the chat's setting stays as it is, unlike in
      // viewAsMessagesByDefault. The call is qualified because the member open(topicId) hides the
      // free function.
      spawn(norvel::open(this, routes::chat::Screen{.chat = ChatId(chatId_)}), "chat as messages");
    });
  });
  barRow->addWidget(asMessages_);
  menuButton_ = new QToolButton(bar);
  menuButton_->setObjectName(QStringLiteral("topics_menu"));
  menuButton_->setAutoRaise(true);
  menuButton_->setIconSize(QSize(24, 24));
  menuButton_->setFixedSize(40, 40);
  connect(menuButton_, &QToolButton::clicked, this, [this] { catchAll("topics menu", [this] { openMenu(); }); });
  barRow->addWidget(menuButton_);
  column->addWidget(bar);

  auto* bodyBox = new QWidget(this);
  body_ = new QStackedLayout(bodyBox);
  progress_ = new BusySpinner(bodyBox);
  progress_->setObjectName(QStringLiteral("topics_progress"));
  body_->addWidget(progress_);

  errorBody_ = new QScrollArea(bodyBox);
  errorBody_->setObjectName(QStringLiteral("topics_error"));
  errorBody_->setFrameShape(QFrame::NoFrame);
  errorBody_->setWidgetResizable(true);
  errorLabel_ = new Label;
  errorLabel_->setAlignment(Qt::AlignCenter);
  errorLabel_->setWordWrap(true);
  errorLabel_->setContentsMargins(24, 24, 24, 24);
  setInk(errorLabel_, Ink::Hint);
  errorBody_->setWidget(errorLabel_);
  errorLabel_->setAutoFillBackground(false);
  errorBody_->viewport()->setAutoFillBackground(false);
  // A scroll range, however small, so the pull has something to pull.
  errorLabel_->setMinimumHeight(1);
  body_->addWidget(errorBody_);

  model_ = new TileModel(
      [this] {
        std::vector<TopicTileRow> rows;
        const std::vector<ForumTopicList::TopicPtr> visible = list_.visible();
        rows.reserve(visible.size());
        for (const auto& topic : visible) rows.push_back({topic->info->forumTopicId, topic, false});
        // Marked after the loop over the visible topics, so the flag cannot land on a hidden one
        // that has no row.
        if (!rows.empty()) rows.back().last = true;
        return rows;
      },
      clock_, this);
  view_ = new QListView(bodyBox);
  view_->setObjectName(QStringLiteral("topic_rows"));
  delegate_ = new TileDelegate(*this, view_);
  view_->setModel(model_);
  view_->setItemDelegate(delegate_);
  // Lets the view measure one row for all, which holds because measureRow gives each the same
  // height.
  view_->setUniformItemSizes(true);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setSelectionMode(QAbstractItemView::NoSelection);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setMouseTracking(true);
  view_->setAutoFillBackground(false);
  view_->viewport()->setAutoFillBackground(false);
  view_->verticalScrollBar()->setSingleStep(kRowHeight / 2);
  body_->addWidget(view_);
  column->addWidget(bodyBox, 1);

  auto* longPress = new LongPress(view_, [this](const QModelIndex& index) {
    catchAll("topic menu", [this, index] {
      // The rows can have become fewer since the press, hence the check. The id goes on, not the
      // index, since it still names the same topic after a rebuild.
      if (index.row() < model_->rowCount()) spawn(showMenu(model_->rowAt(index.row()).id), "topic menu");
    });
  });
  connect(view_, &QListView::clicked, this, [this, longPress](const QModelIndex& index) {
    catchAll("topic open", [this, longPress, index] {
      // takeFired comes first in the condition, so the mark is used up even when the row turns out
      // to be out of range.
      if (longPress->takeFired() || index.row() >= model_->rowCount()) return;
      open(model_->rowAt(index.row()).id);
    });
  });
  // The end of the list can come near in three ways: a scroll, a changed range, or new rows. The
  // last two also matter when a page does not fill the viewport, as nobody can scroll then to ask
  // for the next one.
  connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkRemaining(); });
  connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkRemaining(); });
  connect(model_, &ListModelBase::rebuilt, this, [this] { checkRemaining(); });
  pull_ = new PullToRefresh(view_, [this] { return reload(true); });
  // The error page covers the list, so it needs a pull of its own to try again.
  errorPull_ = new PullToRefresh(errorBody_, [this] { return reload(true); });

  fab_ = new BrandFab(
      Icon::Compose, QString(), [this] { spawn(create(), "topic create"); }, this);
  fab_->setObjectName(QStringLiteral("topic_new"));
  fab_->raise();

  // Tool tips depend on the language and icon colours on the theme, so both are set in this one
  // callback and not where the buttons are made.
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    const Theme& theme = themeOf(this);
    asMessages_->setToolTip(plainToolTip(strings.t(u"view_as_messages")));
    asMessages_->setIcon(QIcon(glyphPixmap(MessageGlyph::ChatOutline, onAppBar(theme), 24)));
    menuButton_->setIcon(icon(Icon::MoreVert, onAppBar(theme), 24));
    fab_->setToolTip(plainToolTip(strings.t(u"topic_new")));
    updateBar();
    view_->viewport()->update();
  });
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    try {
      w.watch(chatProvider(chatId_));
    } catch (...) {
      return;  // no ready account: the bar stays empty
    }
    updateBar();
  });

  if (account_) {
    // A change of the chat leads to a refresh and not a reset, so topics paged in further down
    // stay listed.
    chatChanges_ =
        account_->chatRevision(ChatId(chatId_)).listen(this, [this](const std::int64_t&) { scheduleRefresh(); });
  }
  // Neither a page nor an error exists yet, so this puts up the spinner before the first request
  // goes out.
  updateBody();
  spawn(reload(true), "topics first page");
}

TopicsScreen::~TopicsScreen() = default;

void TopicsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeFab();
  if (shown_) return;
  shown_ = true;
  watch_->updateNow();
}

void TopicsScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Closed (marked before it is hidden), not merely covered by a page above it: no refresh
  // runs for a screen that is gone.
  if (isStillShown(this)) return;
  // Both have to go: the timer may already be armed, and the subscription could arm it again.
  refreshTimer_.reset();
  chatChanges_ = Subscription();
}

void TopicsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFab();
}

// The button floats over the body outside any layout, so each show and resize places it again, 4
// from the right and bottom edges, and lifts it above its siblings.
void TopicsScreen::placeFab() {
  const QSize size = fab_->sizeHint();
  fab_->setGeometry(width() - size.width() - 4, height() - size.height() - 4, size.width(), size.height());
  fab_->raise();
}

std::vector<std::int64_t> TopicsScreen::shownTopics() const {
  // Runs the rebuild now, so the ids reflect list_ as it is and not the rows of the last rebuild.
  model_->rebuildNow();
  std::vector<std::int64_t> out;
  for (const TopicTileRow& row : model_->rows()) out.push_back(row.id);
  return out;
}

// Searches hidden topics too, unlike the rows on screen, and gives null for an id that is not
// loaded. The shared pointer keeps the topic alive when the list is replaced later.
ForumTopicList::TopicPtr TopicsScreen::topicOf(std::int64_t topicId) const {
  for (const auto& topic : list_.topics()) {
    if (topic->info->forumTopicId == topicId) return topic;
  }
  return nullptr;
}

void TopicsScreen::scheduleRefresh() {
  if (!isStillShown(this)) return;
  // Each change arms the timer afresh in place of the pending one, so a burst of changes ends in
  // one reload, kRefreshDelay after the last.
  refreshTimer_ = clock_.singleShot(kRefreshDelay, this, [this] {
    refreshTimer_.reset();
    spawn(reload(false), "topics refresh");
  });
}

void TopicsScreen::updateBar() {
  if (!account_) return;
  const auto chat = account_->chats.value(chatId_);
  const Strings strings = stringsOf(this);
  // Once a page is there this is the forum's total, not the number loaded: 20 topics paged in out
  // of 57 read as 57.
  const std::int64_t n = list_.hasPage() ? list_.totalCount() : static_cast<std::int64_t>(list_.topics().size());
  const QString title = chat ? QString::fromStdString(chat->title) : QString();
  title_->setTexts(title, strings.count(u"topics", n), false);
  // Starts from the avatar's present data, so the seed and size given in the constructor are kept.
  Avatar::Data data = avatar_->data();
  data.name = title;
  data.photo = chat && chat->photo ? chat->photo->small : nullptr;
  avatar_->setData(data);
}

void TopicsScreen::updateBody() {
  // An error takes over the page only when there are no topics to show; otherwise the loaded list
  // stays in view.
  if (error_ && list_.topics().empty()) {
    errorLabel_->setText(*error_);
    body_->setCurrentWidget(errorBody_);
  } else if (!list_.topics().empty() || list_.hasPage()) {
    // A page without topics also lands here, so an empty forum shows an empty list and not an
    // endless spinner.
    body_->setCurrentWidget(view_);
  } else {
    body_->setCurrentWidget(progress_);
  }
  model_->requestRebuild();
  updateBar();
}

void TopicsScreen::checkRemaining() {
  // While the spinner or the error is in front, the hidden view's scroll position must not start a
  // load.
  if (body_->currentWidget() != view_) return;
  // From the rows themselves: right after new rows arrive the scroll bar still has the old range.
  const int content = model_->rowCount() * kRowHeight;
  // Were a row 70 high, 20 rows would make 1400; scrolled to 500 in a viewport of 700, 200 remain
  // below.
  const int remaining = content - view_->verticalScrollBar()->value() - view_->viewport()->height();
  // This can run many times near the end of the list; loadMore turns the repeats away itself.
  if (remaining < kLoadMoreExtent) spawn(loadMore(), "topics next page");
}

QCoro::Task<void> TopicsScreen::reload(bool startOver) {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  // Taken before the request goes out. Of two reloads with tickets 5 and 6, the answer to 5 finds
  // reloadTicket_ at 6 and is dropped, whichever arrives first.
  const std::uint64_t ticket = ++reloadTicket_;
  std::shared_ptr<const ForumTopics> page;
  try {
    auto asking = ForumActions::forumTopics(*account_, chatId_);
    page = co_await asking;
  } catch (const TdException& e) {
    // A failure has to pass the same test, or an outdated one could put an error over a newer
    // answer. The list itself is left as it was.
    if (!isStillShown(self) || ticket != reloadTicket_) co_return;
    error_ = QString::fromStdString(e.message());
    updateBody();
    co_return;
  }
  // Only the reload started last decides: an older answer describes an older list.
  if (!isStillShown(self) || ticket != reloadTicket_) co_return;
  // The first load and a pull start over and drop the later pages; a refresh after a change keeps
  // them.
  if (startOver) {
    list_.reset(page);
  } else {
    list_.refresh(page);
  }
  // Cleared before updateBody, which looks at the error first and would keep showing it for an
  // empty forum.
  error_.reset();
  updateBody();
}

QCoro::Task<void> TopicsScreen::loadMore() {
  // One page at a time, and none before the first, because the offsets of the next request are
  // read from the page at hand.
  if (loadingMore_ || !list_.hasMore() || !list_.hasPage() || !account_) co_return;
  QPointer<QWidget> self(this);
  loadingMore_ = true;
  // Read before the wait: a reload that finishes in the meantime raises the version, and append
  // then refuses this page.
  const std::uint64_t askedAt = list_.version();
  const ForumTopics& last = *list_.page();
  // Copied before the coroutine suspends. last points into the page list_ holds, which a reload
  // may replace while the request is under way.
  const TopicPage offsets{last.nextOffsetDate, last.nextOffsetMessageId, last.nextOffsetForumTopicId};
  try {
    auto asking = ForumActions::forumTopics(*account_, chatId_, offsets);
    std::shared_ptr<const ForumTopics> page = co_await asking;
    if (!isStillShown(self)) co_return;
    if (list_.append(std::move(page), askedAt)) updateBody();
  } catch (const TdException& e) {
    // Only noted: the list and its hasMore stay unchanged, so a later scroll asks for the same
    // page again.
    if (isStillShown(self)) error_ = QString::fromStdString(e.message());
  }
  if (self == nullptr) co_return;
  // Reached after a failure as well; if the flag stayed set, no further page would be loaded.
  loadingMore_ = false;
}

// The result has three meanings for create: no value ends the creation, 0 goes on without an icon,
// and any other number is the id of the custom emoji.
QCoro::Task<std::optional<std::int64_t>> TopicsScreen::pickIcon() {
  QPointer<QWidget> self(this);
  auto asking = guard(this, [&] { return account_->send(GetForumTopicDefaultIcons()); });
  const auto icons = co_await asking;
  if (!isStillShown(self)) co_return std::nullopt;
  // With no icons to offer, because the request failed or the set is empty, the topic is created
  // without one and no empty sheet appears.
  if (!icons || !*icons || (*icons)->stickers.empty()) co_return std::int64_t{0};
  auto* sheet = new IconSheet(new IconGrid(container_, **icons, stringsOf(this)));
  auto showing = showBottomSheet<std::int64_t>(this, sheet);
  co_return co_await showing;
}

QCoro::Task<void> TopicsScreen::create() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  const Strings strings = stringsOf(this);
  auto prompting = promptText(this, strings.t(u"topic_name"), strings.t(u"topic_new"));
  const std::optional<QString> name = co_await prompting;
  // A dismissed prompt and a name of nothing but spaces both end here, before anything is sent.
  if (!name || name->trimmed().isEmpty() || !isStillShown(self)) co_return;
  auto picking = pickIcon();
  const std::optional<std::int64_t> emoji = co_await picking;
  if (!emoji || !isStillShown(self)) co_return;
  // The colour rotates with the number of topics loaded: were there 6 colours, 8 loaded topics
  // would pick index 8 % 6 = 2.
  const std::int64_t color = kIconColors[list_.topics().size() % kIconColors.size()];
  const std::string text = name->trimmed().toStdString();
  // The lambda captures by reference. That holds across the wait because text, color and emoji are
  // locals kept in the coroutine's frame until it ends.
  auto creating = guard(this, [&] { return ForumActions::createTopic(*account_, chatId_, text, color, *emoji); });
  const auto created = co_await creating;
  if (!created || !*created || !isStillShown(self)) co_return;
  const std::int64_t topicId = (*created)->forumTopicId;
  const QString title = QString::fromStdString((*created)->name);
  // Refreshes and waits before opening, so the list behind the new chat has been asked for again
  // by the time it is covered.
  auto reloading = reload(false);
  co_await reloading;
  if (!isStillShown(self)) co_return;
  // Id and title come from the creation's answer and not from list_, so the chat opens even if the
  // refresh failed or did not list the topic.
  auto opening = norvel::open(this, routes::chat::Screen{.chat = ChatId(chatId_), .forumTopicId = topicId, .title = title});
  co_await opening;
}

void TopicsScreen::open(std::int64_t topicId) {
  const ForumTopicList::TopicPtr topic = topicOf(topicId);
  // An id that is no longer loaded opens nothing; the topic is also needed for the title.
  if (!topic) return;
  spawn(norvel::open(this, routes::chat::Screen{.chat = ChatId(chatId_),
                                                .forumTopicId = topicId,
                                                .title = QString::fromStdString(topic->info->name)}),
        "open topic");
}

QCoro::Task<void> TopicsScreen::showMenu(std::int64_t topicId) {
  QPointer<QWidget> self(this);
  // This copy of the pointer keeps the topic alive while the menu is open, even if a refresh
  // replaces the list underneath.
  const ForumTopicList::TopicPtr topic = topicOf(topicId);
  if (!topic || !account_) co_return;
  auto showing = showTopicMenu(this, account_, chatId_, topic);
  const bool chosen = co_await showing;
  // Without a choice there is nothing new to show, so the reload is spared.
  if (!chosen || !isStillShown(self)) co_return;
  auto reloading = reload(false);
  co_await reloading;
}

QCoro::Task<void> TopicsScreen::reorderPinned() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  // pinned() hands over a vector of its own, so a refresh in the meantime does not disturb the
  // order being edited.
  auto ordering = reorderPinnedTopics(this, account_, chatId_, list_.pinned());
  const bool shown = co_await ordering;
  if (!shown || !isStillShown(self)) co_return;
  auto reloading = reload(false);
  co_await reloading;
}

QCoro::Task<void> TopicsScreen::viewAsMessagesByDefault() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  const std::int64_t chatId = chatId_;
  auto toggling = guard(this, [&] { return account_->send(ToggleChatViewAsTopics(chatId, false)); });
  // The answer is not looked at: the chat opens after a failed request too.
  co_await toggling;
  if (!isStillShown(self)) co_return;
  // This route gives way to the chat, whether or not the switch was taken.
  QWidget* page = makePage(container_, this, routes::chat::Screen{.chat = ChatId(chatId)});
  Navigator* navigator = Navigator::of(this);
  if (page == nullptr || navigator == nullptr) {
    // A page made without a navigator to receive it is deleted here; when the page itself is null
    // the delete does nothing, so one branch serves both cases.
    delete page;
    co_return;
  }
  // The home page has no route to remove, so it is replaced instead of being pushed over.
  if (navigator->home() == this) {
    navigator->setHome(page);  // deletes this screen: nothing after it
    co_return;
  }
  // Spawned and not awaited, so the removal follows at once. The chat is pushed first and this
  // screen's route taken away second, from beneath it.
  spawn(navigator->push(page), "chat instead of topics");
  navigator->removeRoute(this);
}

void TopicsScreen::openProfile() {
  spawn(norvel::open(this, routes::home::ChatInfo{ChatId(chatId_)}), "topics profile");
}

void TopicsScreen::openMenu() {
  auto* menu = new QMenu(this);
  // Each opening makes a new menu, so each has to delete itself on closing or they would pile up
  // under the screen.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const Strings strings = stringsOf(this);
  QAction* pinned = menu->addAction(strings.t(u"pinned_reorder"));
  pinned->setObjectName(QStringLiteral("pinned"));
  connect(pinned, &QAction::triggered, this, [this] { spawn(reorderPinned(), "pinned topics"); });
  QAction* asMessages = menu->addAction(strings.t(u"view_as_messages_default"));
  asMessages->setObjectName(QStringLiteral("as_messages"));
  connect(asMessages, &QAction::triggered, this, [this] { spawn(viewAsMessagesByDefault(), "view as messages"); });
  // Lines up the right edges: a button 40 wide and a menu 200 wide give x = -160, with the menu's
  // top at the button's lower edge.
  menu->popup(menuButton_->mapToGlobal(QPoint(menuButton_->width() - menu->sizeHint().width(), menuButton_->height())));
}

void addTopicDestinations(DestinationTable& table) {
  table.add<routes::chat::Topics>([](const RouteRequest<routes::chat::Topics>& request) -> QWidget* {
    return new TopicsScreen(request.container, request.route.chat.value());
  });
  // The direct-message and saved topics are registered along with the forum's, so a caller of this
  // function must not add them again.
  addDirectTopicDestinations(table);
  addSavedTopicDestinations(table);
}

}  // namespace norvel
