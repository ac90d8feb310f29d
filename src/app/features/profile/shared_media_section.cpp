/*
 * Shows the media, files, links, voice messages and music shared in a chat, one tab at a time. Two
 * providers keyed by chat and tab fetch a count and one page of messages; a watch callback
 * rebuilds the chips, the state pane and the rows when one of them changes. The media tab fills a
 * grid of square cells and the other tabs a list, so at most one of the two models holds rows.
 * Both delegates share one MediaHost, whose signals repaint the views or lay the list out again.
 * Choosing a tab only sets the selection and runs the callback again.
 */
#include "app/features/profile/shared_media_section.h"

#include "app/core/theme.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/message_media.h"
#include "app/features/profile/profile_list_view.h"
#include "app/state/link_policy.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/formatted_text_view.h"
#include "app/widgets/icons.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <map>
#include <unordered_set>

namespace norvel {

namespace {

// The most messages one search asks for. The provider loads no further page, so a chip may show
// 250 while the tab lists at most 60.
constexpr std::int32_t kPageSize = 60;
constexpr std::int64_t kShownTarget = 320;
constexpr std::int64_t kOpenedTarget = 2560;
constexpr double kPlayMark = 36;
constexpr int kRowPadding = 8;
constexpr int kSharedMediaSide = 16;

// Reads a provider where a missing value must not stop the work. It is called while rows are
// painted and measured, and Qt does not support exceptions leaving its event handlers.
template <typename P>
typename P::Value readOr(ProviderContainer& container, const P& provider, typename P::Value fallback) {
  try {
    return container.read(provider);
  } catch (const std::exception&) {
    return fallback;
  }
}

// An MPEG4 thumbnail is an animation that cannot be drawn as a still image, so such a video is
// treated as having none.
bool hasStillThumbnail(const td_api::Video& video) {
  return video.thumbnail && video.thumbnail->file &&
         !td_api::as<td_api::ThumbnailFormatMpeg4>(video.thumbnail->format.get());
}

// A picture of `file` through the host once it is on disk, else the minithumbnail's; null
// while neither is there.
QImage pictureOf(MediaHost& host, const std::shared_ptr<const td_api::File>& given,
                 const td_api::Minithumbnail* minithumbnail, std::int64_t owner, QSize device) {
  if (given) {
    const auto file = host.file(given, true, owner);
    if (file && file->local && file->local->isDownloadingCompleted && !file->local->path.empty()) {
      const QImage picture = host.picture(QString::fromStdString(file->local->path), device);
      if (!picture.isNull()) return picture;
    }
  }
  return minithumbnail ? host.minithumbnail(minithumbnail) : QImage();
}

}  // namespace

// The order here is the order of the chips, and chips_ is indexed by it. Each key is also the end
// of a text name: files reads shared_files.
const QStringList& sharedTabKeys() {
  static const QStringList keys = {QStringLiteral("media"), QStringLiteral("files"), QStringLiteral("links"),
                                   QStringLiteral("voice"), QStringLiteral("music")};
  return keys;
}

std::shared_ptr<const td_api::SearchMessagesFilter> mediaFilter(const QString& tab) {
  if (tab == u"files") return std::make_shared<const td_api::SearchMessagesFilterDocument>();
  if (tab == u"links") return std::make_shared<const td_api::SearchMessagesFilterUrl>();
  if (tab == u"voice") return std::make_shared<const td_api::SearchMessagesFilterVoiceNote>();
  if (tab == u"music") return std::make_shared<const td_api::SearchMessagesFilterAudio>();
  return std::make_shared<const td_api::SearchMessagesFilterPhotoAndVideo>();
}

const Family<SharedTabKey, AsyncProvider<std::int64_t>> sharedCountProvider(
    "sharedCountProvider",
    [](const SharedTabKey& key) {
      return [key](Ref ref) -> QCoro::Task<std::int64_t> {
        const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
        auto counting = account->send(td_api::GetChatMessageCount(key.chatId.value(), mediaFilter(key.tab), false));
        const auto count = co_await counting;
        // Zero also stands for a missing answer; the chip shows no number for it.
        co_return count ? count->count : 0;
      };
    },
    {.autoDispose = true});

const Family<SharedTabKey, AsyncProvider<std::vector<std::shared_ptr<const td_api::Message>>>> sharedMediaProvider(
    "sharedMediaProvider",
    [](const SharedTabKey& key) {
      return [key](Ref ref) -> QCoro::Task<std::vector<std::shared_ptr<const td_api::Message>>> {
        const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
        auto searching =
            account->send(td_api::SearchChatMessages(key.chatId.value(), "", 0, 0, kPageSize, mediaFilter(key.tab)));
        const auto found = co_await searching;
        std::vector<std::shared_ptr<const td_api::Message>> messages;
        if (found) {
          // Null entries are dropped here, so the models, delegates and tap handlers dereference a
          // row's message without a test.
          for (const auto& message : found->messages) {
            if (message) messages.push_back(message);
          }
        }
        co_return messages;
      };
    },
    {.autoDispose = true});

// Decides what a cell can do, and paintMediaCell and openMediaCell rely on it instead of testing
// again. Photo promises that a size exists for both targets, Video that the video and a still
// thumbnail file exist, and VideoBox only that the video exists. Loosening a test here would break
// their unchecked dereferences.
MediaCellKind mediaCellKind(const td_api::Message& message) {
  if (const auto* photo = td_api::as<td_api::MessagePhoto>(message.content.get())) {
    if (!photo->photo || !bestPhotoSize(*photo->photo, kShownTarget) || !bestPhotoSize(*photo->photo, kOpenedTarget)) {
      return MediaCellKind::Empty;
    }
    return MediaCellKind::Photo;
  }
  if (const auto* video = td_api::as<td_api::MessageVideo>(message.content.get())) {
    if (!video->video) return MediaCellKind::Empty;
    return hasStillThumbnail(*video->video) ? MediaCellKind::Video : MediaCellKind::VideoBox;
  }
  return MediaCellKind::Empty;
}

void paintMediaCell(QPainter& painter, const QRectF& box, const td_api::Message& message, MediaHost& host,
                    const Theme& theme, double dpr) {
  // The box is in logical pixels and the picture is wanted in device pixels, rounded up so that it
  // covers the box: 101 at a ratio of 1.25 is 126.25 and becomes 127.
  const QSize device(static_cast<int>(std::ceil(box.width() * dpr)), static_cast<int>(std::ceil(box.height() * dpr)));
  const MediaCellKind kind = mediaCellKind(message);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(box, theme.raised);
  if (kind == MediaCellKind::Photo) {
    const auto* photo = static_cast<const td_api::MessagePhoto*>(message.content.get());
    const auto size = bestPhotoSize(*photo->photo, kShownTarget);
    const QImage picture = pictureOf(host, size->photo, photo->photo->minithumbnail.get(), message.id, device);
    if (!picture.isNull()) drawFitted(painter, picture, box, ImageFit::Cover);
  } else if (kind == MediaCellKind::Video || kind == MediaCellKind::VideoBox) {
    const auto& video = *static_cast<const td_api::MessageVideo*>(message.content.get())->video;
    if (kind == MediaCellKind::Video) {
      const QImage picture = pictureOf(host, video.thumbnail->file, video.minithumbnail.get(), message.id, device);
      if (!picture.isNull()) drawFitted(painter, picture, box, ImageFit::Cover);
    } else {
      painter.fillRect(box, withOpacity(theme.mediaViewer.page, 0.45));
    }
    // In a cell of 120 by 120 the disc covers 42 to 78 on both axes, and the icon inset by 8
    // covers 50 to 70.
    const QRectF mark(box.center() - QPointF(kPlayMark / 2, kPlayMark / 2), QSizeF(kPlayMark, kPlayMark));
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.mediaViewer.bar);
    painter.drawEllipse(mark);
    paintIcon(painter, Icon::Play, mark.adjusted(8, 8, -8, -8), theme.mediaViewer.ink);
  }
  painter.restore();
}

void openMediaCell(QWidget* context, const td_api::Message& message) {
  switch (mediaCellKind(message)) {
    case MediaCellKind::Photo: {
      const auto& photo = *static_cast<const td_api::MessagePhoto*>(message.content.get())->photo;
      openPhotoViewer(context, bestPhotoSize(photo, kOpenedTarget)->photo, photo.minithumbnail);
      return;
    }
    case MediaCellKind::Video:
    case MediaCellKind::VideoBox:
      openVideoPlayer(context, static_cast<const td_api::MessageVideo*>(message.content.get())->video->video);
      return;
    case MediaCellKind::Empty:
      return;
  }
}

// The links tab searches by URL, and a match may sit in a caption as well as in a text message, so
// captions are looked at too. Other content gives an empty text object rather than null.
std::shared_ptr<const td_api::FormattedText> sharedLinkText(const td_api::Message& message) {
  const td_api::MessageContent* content = message.content.get();
  if (const auto* text = td_api::as<td_api::MessageText>(content)) return text->text;
  if (const auto* c = td_api::as<td_api::MessagePhoto>(content)) return c->caption;
  if (const auto* c = td_api::as<td_api::MessageVideo>(content)) return c->caption;
  if (const auto* c = td_api::as<td_api::MessageVoiceNote>(content)) return c->caption;
  if (const auto* c = td_api::as<td_api::MessageDocument>(content)) return c->caption;
  if (const auto* c = td_api::as<td_api::MessageAudio>(content)) return c->caption;
  if (const auto* c = td_api::as<td_api::MessageAnimation>(content)) return c->caption;
  return std::make_shared<const td_api::FormattedText>();
}

// The messages of the chosen tab, in TDLib's order.
struct SharedMessageRow {
  std::int64_t id = 0;
  std::shared_ptr<const td_api::Message> message;
  // The message is compared by pointer, so a message fetched again as a new object makes a
  // different row even with the same id.
  bool operator==(const SharedMessageRow&) const = default;
};

class SharedMessageModel final : public ProfileRowsModel<SharedMessageRow> {
 public:
  using ProfileRowsModel::ProfileRowsModel;
};

namespace {

// The side of a square cell for a grid `width` wide: as many columns as cells of at most
// kMaxCell fit with their gaps.
int cellSide(int width) {
  constexpr int gap = SharedMediaSection::kGap;
  // Rounding the columns up makes cells shrink instead of passing kMaxCell. With a gap of 4 and a
  // largest cell of 120, for example, a width of 400 gives 404 / 124 = 3.26, so 4 columns, and a
  // side of 400 / 4 - 4 = 96; the row then takes 4 * (96 + 4) = 400.
  const int columns =
      std::max(1, static_cast<int>(std::ceil(double(width + gap) / (SharedMediaSection::kMaxCell + gap))));
  // Each cell keeps its gap on the right, so that a full row never exceeds the width and wraps.
  return std::max(1, width / columns - gap);
}

// Draws a square at the top left of each grid step and leaves the gap free on its right and below.
// Painting, measuring and the grid step all take the side from cellSide, so they must be given the
// same width.
class MediaCellDelegate final : public PaintedDelegate {
 public:
  MediaCellDelegate(const SharedMessageModel* model, MediaHost* host, QObject* parent)
      : PaintedDelegate(parent), model_(model), host_(host) {}

 protected:
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const int side = cellSide(rowWidth(option));
    const QRectF box(option.rect.topLeft(), QSizeF(side, side));
    const double dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    paintMediaCell(*p, box, *model_->rowAt(index.row()).message, *host_, theme, dpr);
  }
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width, const Theme&) const override {
    const int side = cellSide(width);
    return {side, side};
  }

 private:
  const SharedMessageModel* model_;
  MediaHost* host_;
};

// A row of the files, voice, music and links tabs: the message's media view at 300 px, or its
// text with its entities. The views are made once per message and width and theme.
class SharedRowDelegate final : public PaintedDelegate {
 public:
  SharedRowDelegate(const SharedMessageModel* model, MediaHost* host, ProviderContainer& container, QObject* parent)
      : PaintedDelegate(parent), model_(model), host_(host), container_(container) {}

  // True while rows are texts, false while they are media views. The watch callback calls clear
  // whenever it changes this.
  bool links = false;
  // Copied into the context of each media view as it is made, so it is set before the model gets
  // its rows.
  Strings strings;

  // Ends the life of everything viewAt and textAt have returned, since both point into these maps.
  void clear() {
    views_.clear();
    texts_.clear();
    forgetAll();
  }

  // The view of the row's media and where it sits, for taps.
  const MediaView* viewAt(int row, const QWidget* context) const {
    if (links || row < 0 || row >= model_->rowCount()) return nullptr;
    return &mediaOf(model_->rowAt(row), themeOf(context));
  }
  // The width must be the one the row was painted at: the call lays the text out again, and
  // another width would move the lines under the tap.
  const FormattedTextLayout* textAt(int row, int width, const QWidget* context) const {
    if (!links || row < 0 || row >= model_->rowCount()) return nullptr;
    return &textOf(model_->rowAt(row), width, themeOf(context));
  }

 protected:
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const SharedMessageRow& row = model_->rowAt(index.row());
    const QPointF origin(option.rect.left() + kSharedMediaSide, option.rect.top() + kRowPadding);
    if (links) {
      textOf(row, rowWidth(option), theme).paint(*p, origin);
      return;
    }
    const MessageMedia& media = mediaOf(row, theme);
    media.paint(*p, QRectF(origin, media.size()), host_, theme);
  }
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                   const Theme& theme) const override {
    const SharedMessageRow& row = model_->rowAt(index.row());
    const double height = links ? textOf(row, width, theme).height() : mediaOf(row, theme).size().height();
    // A fractional height is rounded up so the last line is not cut: 50.2 becomes 51, and with the
    // padding of 8 above and below 67.
    return {width, static_cast<int>(std::ceil(height)) + 2 * kRowPadding};
  }
  // The same message can be in two tabs, for example a document whose caption has a link. Doubling
  // the id leaves the lowest bit for the mode, so message 5 has key 10 as media and 11 as text.
  std::uint64_t sizeKey(const QModelIndex& index) const override {
    return static_cast<std::uint64_t>(model_->rowAt(index.row()).id) * 2 + (links ? 1 : 0);
  }

 private:
  // Returns the cached view, made again when the row brings another message object or the theme
  // changes between light and dark. Scrolling therefore keeps the view of a row instead of
  // building it on each paint.
  const MessageMedia& mediaOf(const SharedMessageRow& row, const Theme& theme) const {
    auto& slot = views_[row.id];
    if (!slot || slot->message != row.message || slot->dark != theme.isDark()) {
      auto settings = readOr(container_, settingsProvider, AppSettings{});
      std::int64_t myId = 0;
      if (const auto account = readOr(container_, accountProvider, nullptr)) myId = account->myId().value();
      ProviderContainer* container = &container_;
      const MediaContext mediaContext{
          strings, settings.fileGuard, myId, host_, 0, [container](const QString& name) {
            return hasRoute(*container, name);
          }};
      slot = std::make_unique<CachedMedia>(CachedMedia{
          row.message, theme.isDark(),
          std::make_unique<MessageMedia>(row.message, SharedMediaSection::kRowMediaWidth, mediaContext, theme)});
    }
    return *slot->media;
  }
  // Two steps with different lifetimes: colours, font and link policy are taken when the entry is
  // made, while the line breaking follows the width of each call. There is one layout per message,
  // so the latest width wins for every reference to it.
  const FormattedTextLayout& textOf(const SharedMessageRow& row, int width, const Theme& theme) const {
    auto& slot = texts_[row.id];
    if (!slot || slot->message != row.message || slot->dark != theme.isDark()) {
      FormattedTextLayout::Inputs inputs = FormattedTextLayout::inputsOf(sharedLinkText(*row.message).get());
      inputs.family = theme.fontFamily;
      inputs.textScale = theme.textScale;
      inputs.textColour = theme.text;
      inputs.linkColour = readableAccent(theme, theme.page);
      inputs.errorColour = theme.error;
      inputs.policy = readOr(container_, linkPolicyProvider, LinkPolicy{});
      slot =
          std::make_unique<CachedText>(CachedText{row.message, theme.isDark(), FormattedTextLayout(std::move(inputs))});
    }
    // A width of 400 leaves 368 between the margins of 16; the lower bound covers a view at most
    // 32 wide.
    slot->layout.layout(std::max(1, width - 2 * kSharedMediaSide));
    return slot->layout;
  }

  // The message is held, not just its address: while it is alive no new message can take that
  // address, so the pointer comparison in mediaOf is reliable.
  struct CachedMedia {
    std::shared_ptr<const td_api::Message> message;
    bool dark;
    std::unique_ptr<MessageMedia> media;
  };
  struct CachedText {
    std::shared_ptr<const td_api::Message> message;
    bool dark;
    FormattedTextLayout layout;
  };
  const SharedMessageModel* model_;
  MediaHost* host_;
  ProviderContainer& container_;
  // Mutable because painting and measuring are const in Qt's delegate interface but fill these on
  // first use.
  mutable std::map<std::int64_t, std::unique_ptr<CachedMedia>> views_;
  mutable std::map<std::int64_t, std::unique_ptr<CachedText>> texts_;
};

// A choice chip: the label in a rounded outline, filled softly in the accent colour while
// chosen.
class ChoiceChip final : public QAbstractButton {
 public:
  explicit ChoiceChip(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const QFontMetrics metrics(themeOf(this).font(themeOf(this).typography.labelLarge));
    return {metrics.horizontalAdvance(text()) + 28, std::max(32, metrics.height() + 14)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one pixel pen, which is centred on the outline, fully inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = 8;
    p.setPen(QPen(isChecked() ? theme.accent : theme.outline, 1));
    p.setBrush(isChecked() ? withOpacity(theme.accent, theme.isDark() ? 0.24 : 0.14) : QColor(Qt::transparent));
    p.drawRoundedRect(box, radius, radius);
    p.setFont(theme.font(theme.typography.labelLarge));
    p.setPen(isChecked() ? readableAccent(theme, theme.page) : theme.text);
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

// Builds the parts first and the watch last, because the watch callback reaches into the chips,
// state pane, host, models and views. The host comes before the delegates, which keep its pointer.
SharedMediaSection::SharedMediaSection(ProviderContainer& container, const QWidget* context, ChatId chatId,
                                       QWidget* parent)
    : QWidget(parent), container_(container), chatId_(chatId) {
  setObjectName(QStringLiteral("shared_media"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(8);

  auto* chipScroll = new QScrollArea(this);
  chipScroll->setObjectName(QStringLiteral("chips"));
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setWidgetResizable(true);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  chipScroll->viewport()->setAutoFillBackground(false);
  // The page's colour shows through, as behind the page's own scrolling column.
  chipScroll->setStyleSheet(QStringLiteral(
      "QScrollArea, QScrollArea > QWidget, QWidget#sharedChipRow { background: transparent; border: none; }"));
  auto* chipRow = new QWidget;
  chipRow->setObjectName(QStringLiteral("sharedChipRow"));
  chipRow->setAutoFillBackground(false);
  auto* chips = new QHBoxLayout(chipRow);
  chips->setContentsMargins(kSharedMediaSide, 0, kSharedMediaSide, 0);
  chips->setSpacing(8);
  for (const QString& tab : sharedTabKeys()) {
    auto* chip = new ChoiceChip(chipRow);
    chip->setObjectName(tab);
    connect(chip, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
    chips->addWidget(chip);
    // The position equals the tab's place in sharedTabKeys; the watch callback and selectTab turn
    // one into the other.
    chips_.push_back(chip);
  }
  chips->addStretch(1);
  chipScroll->setWidget(chipRow);
  column->addWidget(chipScroll);

  state_ = new ProfileLoadState(this);
  column->addWidget(state_);

  host_ = new MediaHost(container_, this);
  Clock& clock = listClockOf(context);
  grid_ = new ProfileListView(this);
  grid_->setObjectName(QStringLiteral("grid"));
  grid_->setViewMode(QListView::IconMode);
  grid_->setMovement(QListView::Static);
  grid_->setResizeMode(QListView::Adjust);
  grid_->setWrapping(true);
  grid_->setUniformItemSizes(true);
  grid_->setSpacing(0);
  gridModel_ = new SharedMessageModel(clock, grid_);
  grid_->setModel(gridModel_);
  grid_->setItemDelegate(new MediaCellDelegate(gridModel_, host_, grid_));
  grid_->onTap = [this](int row, QPoint) {
    if (row >= 0 && row < gridModel_->rowCount()) openMediaCell(this, *gridModel_->rowAt(row).message);
  };
  column->addWidget(grid_);

  list_ = new ProfileListView(this);
  list_->setObjectName(QStringLiteral("rows"));
  listModel_ = new SharedMessageModel(clock, list_);
  list_->setModel(listModel_);
  auto* rows = new SharedRowDelegate(listModel_, host_, container_, list_);
  list_->setItemDelegate(rows);
  list_->onTap = [this, rows](int row, QPoint at) {
    // From the row's corner to the corner of its content, by the inset paintRow uses: a tap at
    // (20, 12) becomes (4, 4).
    const QPoint inner = at - QPoint(kSharedMediaSide, kRowPadding);
    if (const FormattedTextLayout* text = rows->textAt(row, list_->viewport()->width(), this)) {
      if (const TextSpan* span = text->tappableAt(inner)) activateTextSpan(this, container_, *span);
      return;
    }
    if (const MediaView* view = rows->viewAt(row, this)) {
      view->tap(inner, QRectF(QPointF(0, 0), view->size()), *host_, this);
      list_->viewport()->update();
    }
  };
  column->addWidget(list_);
  column->addStretch(1);

  const auto repaint = [this] {
    grid_->viewport()->update();
    list_->viewport()->update();
  };
  connect(host_, &MediaHost::repaintNeeded, this, repaint);
  // A size may have changed, so the cached views go first, then the list lays its rows out anew,
  // and the height is fitted to that result last.
  connect(host_, &MediaHost::relayoutNeeded, this, [this, rows] {
    rows->clear();
    list_->doItemsLayout();
    list_->fitHeight();
  });

  // Grid cells follow the width: before each fit the grid takes the cell size of its width.
  grid_->beforeFit = [this] {
    const int side = cellSide(std::max(1, grid_->viewport()->width()));
    // The step includes the gap that cellSide left out. It is set only when it differs, because
    // setGridSize makes QListView lay its items out again.
    if (grid_->gridSize() != QSize(side + kGap, side + kGap)) grid_->setGridSize(QSize(side + kGap, side + kGap));
  };
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    w.watch(accountProvider);
    const Strings strings = stringsOf(this);
    for (std::size_t i = 0; i < chips_.size(); ++i) {
      const QString tab = sharedTabKeys().at(static_cast<int>(i));
      const AsyncValue<std::int64_t> count = w.watch(sharedCountProvider({chatId_, tab}));
      QString label = strings.t(QString(QStringLiteral("shared_") + tab));
      if (count.hasValue() && count.value() >= 1) label += QLatin1Char(' ') + QString::number(count.value());
      auto* chip = static_cast<QAbstractButton*>(chips_[i]);
      chip->setText(label);
      chip->setChecked(tab == selected_);
      chip->updateGeometry();
    }
    const auto messages = w.watch(sharedMediaProvider({chatId_, selected_}));
    // Judged apart from isLoading: should a reload still carry the old messages, they stay on
    // screen and the state pane stays hidden.
    const bool listed = messages.hasValue() && !messages.value().empty();
    const bool inGrid = selected_ == u"media";
    if (messages.isLoading()) {
      state_->showLoading();
    } else if (messages.hasError()) {
      state_->showMessage(errorText(this, messages.error()), true);
    } else {
      state_->showMessage(strings.t(u"nothing_here"), false);
    }
    state_->setVisible(!listed);
    std::vector<SharedMessageRow> rows;
    if (listed) {
      for (const auto& message : messages.value()) rows.push_back({message->id, message});
    }
    // Tells the host which owners still matter; these ids match the owner that paintMediaCell
    // gives to pictureOf.
    std::unordered_set<std::int64_t> kept;
    for (const auto& row : rows) kept.insert(row.id);
    host_->keepOnly(kept);
    auto* delegate = static_cast<SharedRowDelegate*>(list_->itemDelegate());
    // Moving between files, voice and music keeps the cached views; only entering or leaving links
    // drops them.
    if (delegate->links != (selected_ == u"links")) {
      delegate->links = selected_ == u"links";
      delegate->clear();
    }
    delegate->strings = strings;
    // One model gets the rows and the other is emptied, so shownMessages can read whichever view
    // is not hidden.
    gridModel_->show(inGrid ? rows : std::vector<SharedMessageRow>());
    listModel_->show(inGrid ? std::vector<SharedMessageRow>() : rows);
    grid_->setVisible(listed && inGrid);
    list_->setVisible(listed && !inGrid);
    grid_->fitHeight();
    list_->fitHeight();
  });
}

SharedMediaSection::~SharedMediaSection() = default;

void SharedMediaSection::rereadTexts() { watch_->updateNow(); }

// Unknown keys are ignored, so what it stores in selected_ is one of sharedTabKeys and can be
// looked up there.
void SharedMediaSection::selectTab(const QString& tab) {
  if (tab == selected_ || !sharedTabKeys().contains(tab)) {
    // Clicking a checkable button toggles it before this runs, so a click on the chosen chip has
    // just unchecked it.
    if (tab == selected_) static_cast<QAbstractButton*>(chips_[sharedTabKeys().indexOf(tab)])->setChecked(true);
    return;
  }
  selected_ = tab;
  watch_->updateNow();
}

QStringList SharedMediaSection::chipLabels() const {
  QStringList out;
  for (QWidget* chip : chips_) out << static_cast<QAbstractButton*>(chip)->text();
  return out;
}

// isHidden tells whether the widget itself was hidden, so the answer holds even while the page is
// not on screen. The empty and error states differ only by their text here.
QString SharedMediaSection::showing() const {
  if (!grid_->isHidden()) return QStringLiteral("grid");
  if (!list_->isHidden()) return QStringLiteral("list");
  if (state_->loading()) return QStringLiteral("loading");
  return messageText() == stringsOf(this).t(u"nothing_here") ? QStringLiteral("empty") : QStringLiteral("error");
}

QString SharedMediaSection::messageText() const { return state_->isHidden() ? QString() : state_->message(); }

std::vector<std::shared_ptr<const td_api::Message>> SharedMediaSection::shownMessages() const {
  std::vector<std::shared_ptr<const td_api::Message>> out;
  const SharedMessageModel* model = grid_->isHidden() ? listModel_ : gridModel_;
  for (const auto& row : model->rows()) out.push_back(row.message);
  return out;
}

}  // namespace norvel
