/*
 * Builds the page that chooses a chat background, either for the whole app or, when it has a chat
 * id, for one chat. An app-wide choice is written to the settings holder as a string; a choice for
 * a chat becomes a TDLib request. The controls are filled from the watched holders by one
 * callback, so a click sends a change and the page follows what the holders then report. A picked
 * photo for the app is first copied into the wallpaper folder, and the file it replaces is deleted
 * last. The coroutines check for the page after a wait wherever they still need it.
 */
#include "app/features/settings/wallpaper_screen.h"

#include "app/core/async/clock.h"
#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/private_files.h"
#include "app/features/settings/appearance_screen.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/chat_background.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/picture_picker.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/td_image.h"
#include "app/widgets/text_follow.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr int kPreviewHeight = 220;
constexpr double kTileRatio = 1.5;  // portrait tiles: height over width
constexpr int kTileGap = 10;
constexpr int kTileRadius = 12;
constexpr int kInstalledWidth = 72;
constexpr int kInstalledHeight = 108;
constexpr int kWallpaperLongPressMs = 600;

// One incoming sample bubble in the preview, in the chat colours of the window.
class SampleBubble final : public QWidget {
 public:
  explicit SampleBubble(QString text) : text_(std::move(text)) {
    setObjectName(QStringLiteral("wallpaper_sample"));
    // Lets clicks and drags pass through the sample to whatever lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ChatColors& colours = chatColorsOf(this);
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = theme.font(15.5);
    QTextLayout layout(text_, font);
    // The wrapping width is the widest bubble allowed, less 12 px of padding on each side; the
    // bubble below then shrinks to the width the text really took.
    const QSizeF text = layoutLines(layout, std::min(ChatPreview::kMaxBubbleWidth, width() - 32.0) - 24);
    // The bubble stands 16 px above the bottom edge: in a widget 220 high, a text 40 high gives a
    // top of 148 and a height of 56, ending at 204.
    const QRectF bubble(16, height() - text.height() - 32, text.width() + 24, text.height() + 16);
    p.setPen(Qt::NoPen);
    p.setBrush(colours.incomingBubble);
    const double radius = 18;
    p.drawRoundedRect(bubble, radius, radius);
    p.setPen(colours.incomingText);
    layout.draw(&p, bubble.topLeft() + QPointF(12, 8));
  }

 private:
  QString text_;
};

// A chip of a row of chips: a checkable button in the application style.
QPushButton* chip(const QString& text, bool checkable) {
  // Made without a parent; inserting it into a chip row's layout gives it one.
  auto* button = new QPushButton(text);
  button->setCheckable(checkable);
  setLook(button, Look::OutlinedButton);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// A horizontally scrolling row of chips; the chips go into the returned layout.
QWidget* chipRow(QHBoxLayout** line) {
  // The layout handed back already ends in a stretch that keeps the chips to the left. Chips must
  // be inserted before it, and the code that counts or clears chips relies on it being the last
  // item.
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  *line = new QHBoxLayout(inner);
  (*line)->setContentsMargins(16, 4, 16, 8);
  (*line)->setSpacing(8);
  (*line)->addStretch(1);
  scroll->setWidget(inner);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

void clearChips(QHBoxLayout* line) {
  // Stops at one item, the stretch at the end of the row.
  while (line->count() > 1) {
    QLayoutItem* item = line->takeAt(0);
    // Taking the item out of the layout leaves the button alive as a child widget. It is deleted
    // later, not here, because the rebuild may be running from that same button's click.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

bool isDarkOf(const QWidget* widget) { return themeOf(widget).isDark(); }

// Two buttons of equal width side by side, or one under the other when a text would not fit
// in half the width (a narrow window, a long translation).
class ButtonPair final : public QWidget {
 public:
  ButtonPair(QPushButton* first, QPushButton* second) : first_(first), second_(second) {
    line_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    line_->setContentsMargins(16, 12, 16, 12);
    line_->setSpacing(12);
    for (QPushButton* b : {first_, second_}) {
      // An ignored width lets the layout shrink the buttons below their size hint. With the hints
      // in force the pair could never become narrow enough for resizeEvent to stack it.
      b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      line_->addWidget(b, 1);
    }
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The 32 is the left and right margin. A width of 360 leaves (360 - 32 - 12) / 2 = 158 for
    // each button; a text of 120 with average characters of 7 needs 120 + 14 + 16 = 150 and fits.
    const int half = (event->size().width() - 32 - line_->spacing()) / 2;
    const auto needs = [](QPushButton* b) {
      return b->fontMetrics().horizontalAdvance(b->text()) + 2 * b->fontMetrics().averageCharWidth() + 16;
    };
    const bool fits = needs(first_) <= half && needs(second_) <= half;
    const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Set only on a real change, since a new direction makes the layout run again.
    if (line_->direction() != direction) line_->setDirection(direction);
  }

 private:
  QPushButton* first_;
  QPushButton* second_;
  QBoxLayout* line_ = nullptr;
};

}  // namespace

// ---- holders -------------------------------------------------------------------------------------

const Provider<QString> wallpaperFolderProvider("wallpaperFolderProvider", [](Ref&) {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
});

const AsyncProvider<GiftChatThemes> giftChatThemesProvider("giftChatThemesProvider",
                                                           [](Ref ref) -> QCoro::Task<GiftChatThemes> {
                                                             // Watched rather than read, so another account makes
                                                             // the list load again. It stands outside the try: a
                                                             // failure here is the holder's failure, not an empty
                                                             // list.
                                                             const std::shared_ptr<TelegramAccount> account =
                                                                 ref.watch(accountProvider);
                                                             GiftChatThemes out;
                                                             try {
                                                               // One request for at most 50 themes; no further page
                                                               // is asked for.
                                                               auto asking = account->send(
                                                                   td_api::GetGiftChatThemes(std::string(), 50));
                                                               const auto themes = co_await asking;
                                                               if (themes) {
                                                                 for (const auto& theme : themes->themes) {
                                                                   // Themes without a gift are dropped here, because
                                                                   // the page reads the gift's name, title and number
                                                                   // without a check.
                                                                   if (theme && theme->gift) out.push_back(theme);
                                                                 }
                                                               }
                                                             } catch (const std::exception&) {
                                                               // No gift themes to offer: the chips stay hidden.
                                                               out.clear();
                                                             }
                                                             co_return out;
                                                           },
                                                           {.autoDispose = true});

// One list for each brightness, keyed by the bool. A failed request is not caught, so the holder
// then has no value and the page hides the section.
const Family<bool, AsyncProvider<std::vector<std::shared_ptr<const td_api::Background>>>> installedBackgroundsProvider(
    "installedBackgroundsProvider",
    [](const bool& dark) {
      return [dark](Ref ref) -> QCoro::Task<std::vector<std::shared_ptr<const td_api::Background>>> {
        const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
        auto asking = account->send(td_api::GetInstalledBackgrounds(dark));
        const auto list = co_await asking;
        std::vector<std::shared_ptr<const td_api::Background>> out;
        if (list) {
          for (const auto& background : list->backgrounds) {
            // Null entries are dropped here; the page, the delegate and the click handlers use the
            // backgrounds of this list unchecked.
            if (background) out.push_back(background);
          }
        }
        co_return out;
      };
    },
    {.autoDispose = true});

// ---- wallpaper files -----------------------------------------------------------------------------

bool isOwnWallpaperFile(const QString& path, const QString& folder) {
  // Decides whether pickPhoto may delete a replaced file, so it must not accept a picture that
  // belongs to the person. The pattern is the name storeWallpaperPicture gives:
  // "wallpaper_1000.jpg" matches, "wallpaper_a.jpg" does not.
  static const QRegularExpression name(QStringLiteral("^wallpaper_[0-9]+\\.jpg$"));
  const QFileInfo file(path);
  const QString real = file.canonicalFilePath();
  const QString home = QFileInfo(folder).canonicalFilePath();
  // A canonical path is empty when the file or the folder does not exist, and then the answer is
  // no.
  if (real.isEmpty() || home.isEmpty()) return false;
  const QFileInfo resolved(real);
  // Links are resolved first: a link "wallpaper_5.jpg" in the folder that leads to a photo
  // elsewhere is refused. A file in a subfolder is refused too, as its parent must be the folder
  // itself.
  return resolved.absolutePath() == home && name.match(resolved.fileName()).hasMatch() &&
         name.match(file.fileName()).hasMatch();
}

std::optional<QString> storeWallpaperPicture(const QString& picked, const QString& folder, std::int64_t ms) {
  // Copies under a temporary name and renames at the end, so the final name never belongs to a
  // half-written picture. Each failure returns nothing, and a failed copy or rename also removes
  // the temporary file.
  if (!QDir().mkpath(folder)) return std::nullopt;
  makePrivateFolder(folder);
  const QDir dir(folder);
  // Two pictures within the same millisecond take the next free name.
  QString target = dir.filePath(QStringLiteral("wallpaper_%1.jpg").arg(ms));
  while (QFileInfo::exists(target)) target = dir.filePath(QStringLiteral("wallpaper_%1.jpg").arg(++ms));
  // Uses the time as the search above left it: if wallpaper_1000.jpg exists, the pair is
  // .wallpaper_1001.partial and wallpaper_1001.jpg.
  const QString partial = dir.filePath(QStringLiteral(".wallpaper_%1.partial").arg(ms));
  // QFile::copy does not overwrite, so a leftover from an interrupted copy would make it fail.
  QFile::remove(partial);
  if (!QFile::copy(picked, partial)) {
    QFile::remove(partial);
    return std::nullopt;
  }
  // Done before the rename, so the permissions are already handled when the picture gets its final
  // name.
  makePrivateFile(partial);
  if (!QFile::rename(partial, target)) {
    QFile::remove(partial);
    return std::nullopt;
  }
  return target;
}

std::shared_ptr<const td_api::BackgroundFill> fillOfSetting(const QString& setting) {
  // Turns a grid setting into the fill TDLib takes. A setting that is neither a gradient nor a
  // colour, such as a file, ends as solid black.
  const WallpaperForm form = parseWallpaper(setting);
  if (form.kind == WallpaperForm::Kind::Gradient) {
    const WallpaperGradient& g = kWallpaperGradients.at(static_cast<std::size_t>(form.gradient));
    // The mask drops the alpha byte, as TDLib's colours are plain RGB: 0xFF112233 becomes
    // 0x112233.
    return std::make_shared<td_api::BackgroundFillGradient>(g.first & 0xFFFFFFu, g.second & 0xFFFFFFu, 0);
  }
  const unsigned rgb = form.kind == WallpaperForm::Kind::Colour ? (form.colour.rgba() & 0xFFFFFFu) : 0u;
  return std::make_shared<td_api::BackgroundFillSolid>(rgb);
}

// ---- the grid ------------------------------------------------------------------------------------

WallpaperGrid::WallpaperGrid(std::function<void(const QString&)> onPick, QWidget* parent)
    : QWidget(parent), onPick_(std::move(onPick)) {
  setObjectName(QStringLiteral("wallpaper_grid"));
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The height follows from the width, through heightForWidth, so the layout has to ask for it
  // again at each width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

const QStringList& WallpaperGrid::settings() {
  // Built at the first call and then kept. The order, gradients first and swatches after them, is
  // the tile index that painting, hit testing and tileRect share.
  static const QStringList all = [] {
    QStringList out;
    for (std::size_t i = 0; i < kWallpaperGradients.size(); ++i) out.append(QStringLiteral("gradient:%1").arg(i));
    for (unsigned colour : kWallpaperSwatches) out.append(colourSetting(colour));
    return out;
  }();
  return all;
}

void WallpaperGrid::setCurrent(const QString& current) {
  // The page sets this on each pass of its watch, so an unchanged value must not cost a repaint.
  if (current == current_) return;
  current_ = current;
  update();
}

namespace {

// Tiles share the width up to a largest size; a wide page centres the grid.
constexpr double kMaxTileWidth = 150;

double tileWidthFor(int width) {
  // The 32 leaves 16 px at each side. On a wide page the cap wins and tileRect shares out the
  // width left over.
  return std::min(kMaxTileWidth,
                  (width - 32 - (WallpaperGrid::kColumns - 1) * kTileGap) / double(WallpaperGrid::kColumns));
}

}  // namespace

QRect WallpaperGrid::tileRect(int index) const {
  const double tileWidth = tileWidthFor(width());
  const double tileHeight = tileWidth * kTileRatio;
  const double side = (width() - kColumns * tileWidth - (kColumns - 1) * kTileGap) / 2;
  const int column = index % kColumns;
  const int row = index / kColumns;
  // Each edge is rounded from its exact position, so errors do not add up along a row. With tiles
  // of 102.67 and a side of 16, the first spans 16 to 119 and the second 129 to 231: one is 103
  // wide, the other 102, and the gap stays 10.
  const int left = static_cast<int>(std::lround(side + column * (tileWidth + kTileGap)));
  const int right = static_cast<int>(std::lround(side + column * (tileWidth + kTileGap) + tileWidth));
  const int top = 8 + static_cast<int>(std::lround(row * (tileHeight + kTileGap)));
  const int bottom = 8 + static_cast<int>(std::lround(row * (tileHeight + kTileGap) + tileHeight));
  // A QRect built from two points includes its second point, hence the 1 taken off both.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

int WallpaperGrid::heightForWidth(int width) const {
  const double tileWidth = tileWidthFor(width);
  // Adding one less than the column count before dividing rounds up, so a last row that is only
  // partly filled still gets its height.
  const int rows = (static_cast<int>(settings().size()) + kColumns - 1) / kColumns;
  // The 16 is the 8 px above the first row, as in tileRect, and 8 below the last. Four rows of
  // tiles 100 wide need 16 + 600 + 30 = 646.
  return static_cast<int>(std::ceil(16 + rows * tileWidth * kTileRatio + (rows - 1) * kTileGap));
}

QSize WallpaperGrid::sizeHint() const { return {360, heightForWidth(360)}; }

void WallpaperGrid::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor themeColour = chatColorsOf(this).background;
  for (int i = 0; i < settings().size(); ++i) {
    const QRectF box = tileRect(i);
    QPainterPath clip;
    clip.addRoundedRect(box, kTileRadius, kTileRadius);
    // The clip is undone before the outline is drawn; otherwise the rounded edge would be cut
    // along the stroke.
    p.save();
    p.setClipPath(clip);
    wallpaperDecoration(parseWallpaper(settings()[i]), themeColour).paint(p, box);
    p.restore();
    // A hairline keeps light tiles apart from a light card; the current one is outlined.
    const bool current = settings()[i] == current_;
    p.setBrush(Qt::NoBrush);
    if (current) {
      p.setPen(QPen(theme.scheme.primary, 3));
      // A pen 3 px wide is centred on its path, so an inset of 1.5 keeps the whole outline inside
      // the tile.
      p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), kTileRadius - 1, kTileRadius - 1);
    } else {
      p.setPen(QPen(withOpacity(theme.outline, 0.35), 1));
      p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
    }
  }
}

void WallpaperGrid::mouseReleaseEvent(QMouseEvent* event) {
  for (int i = 0; i < settings().size(); ++i) {
    // Tiles do not overlap, so the first hit is the right one. A release in a gap or a margin
    // picks nothing.
    if (tileRect(i).contains(event->position().toPoint())) {
      if (onPick_) onPick_(settings()[i]);
      return;
    }
  }
}

// ---- installed backgrounds ----------------------------------------------------------------------

struct InstalledRow {
  std::int64_t id = 0;
  std::shared_ptr<const td_api::Background> background;
  // Compares the id and the pointer, not the contents: the same background delivered in a new
  // object counts as a changed row.
  bool operator==(const InstalledRow&) const = default;
};

class WallpaperScreen::InstalledModel final : public RowListModel<InstalledRow> {
 public:
  using RowListModel::RowListModel;
  static constexpr int BackgroundRole = Qt::UserRole + 10;

  // The list as the holder gave it; shown at once.
  void show(std::vector<InstalledRow> rows) {
    // Kept in a member because rebuild takes no arguments and reads the rows from here. The
    // rebuild is forced at once, so the view has the new rows when this returns.
    next_ = std::move(rows);
    requestRebuild();
    rebuildNow();
  }

 protected:
  void rebuild() override { apply(next_); }

  QVariant rowData(const InstalledRow& row, int role) const override {
    // The delegate takes whole rows from the model itself, so the id is the only thing offered
    // through a role.
    if (role == BackgroundRole) return QVariant::fromValue<qint64>(row.id);
    return {};
  }

 private:
  std::vector<InstalledRow> next_;
};

// Paints an installed background as a tile: its fill (a pattern by its fill), or a wallpaper by
// the chat background colour under its picture (the thumbnail's file, else the document's) once
// a local copy is there.
class WallpaperScreen::InstalledDelegate final : public PaintedDelegate {
 public:
  InstalledDelegate(ProviderContainer& container, InstalledModel* model, QListView* view)
      : PaintedDelegate(view), container_(container), model_(model), view_(view) {}

 protected:
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    // The background is used without a null check, which holds because the holder's list leaves
    // null entries out.
    const InstalledRow& row = model_->rowAt(index.row());
    const QRectF box = QRectF(option.rect).adjusted(4, 4, -4, -4);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, kTileRadius, kTileRadius);
    p->setClipPath(clip);
    const td_api::BackgroundType* type = row.background->type.get();
    if (const auto* fill = td_api::as<td_api::BackgroundTypeFill>(type)) {
      fillDecoration(fill->fill.get()).paint(*p, box);
    } else if (const auto* pattern = td_api::as<td_api::BackgroundTypePattern>(type)) {
      fillDecoration(pattern->fill.get()).paint(*p, box);
    } else {
      // Painted first, so the tile has a body while its picture is loading or if the download
      // fails.
      p->fillRect(box, chatColorsOf(view_).background);
      const QString path = localPath(*row.background);
      if (!path.isEmpty()) {
        const std::shared_ptr<PictureCache> cache = container_.read(pictureCacheProvider);
        // The cache is asked for device pixels: a box of 72 by 108 on a screen with ratio 2 needs
        // a picture of 144 by 216.
        const QSize device = (box.size() * view_->devicePixelRatioF()).toSize();
        const QImage picture = cache->picture(path, device, PictureCache::Fit::Cover);
        if (!picture.isNull()) drawFitted(*p, picture, box, ImageFit::Cover);
      }
    }
    // Ends the clip before the hover outline is drawn.
    p->restore();
    if (option.state & QStyle::State_MouseOver) {
      p->setPen(QPen(withOpacity(theme.text, 0.3), 1));
      p->drawRoundedRect(box, kTileRadius, kTileRadius);
    }
  }
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int, const Theme&) const override {
    // The 8 extra are the 4 px on each side that paintRow takes off again, so the tile itself is
    // 72 by 108.
    return {kInstalledWidth + 8, kInstalledHeight + 8};
  }

 private:
  // The file of the tile's picture as the account holds it now: a local copy when complete.
  QString localPath(const td_api::Background& background) const {
    // Without a document there is no picture and the plain colour stays.
    if (!background.document) return {};
    std::shared_ptr<const td_api::File> file =
        background.document->thumbnail ? background.document->thumbnail->file : background.document->document;
    if (!file) return {};
    const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
    if (!account) return {};
    // The row holds the file as it was when the list loaded. The account's copy is newer, so a
    // download finished since then shows at the next paint without loading the list again.
    if (const auto* cached = account->files.find(file->id)) file = *cached;
    if (file->local && file->local->isDownloadingCompleted) return QString::fromStdString(file->local->path);
    return {};
  }

  ProviderContainer& container_;
  InstalledModel* model_;
  QListView* view_;
};

// ---- the page -----------------------------------------------------------------------------------

WallpaperScreen::WallpaperScreen(ProviderContainer& container, const QWidget* context,
                                 std::optional<std::int64_t> chatId)
    : SettingsPage(u"chat_background", context), container_(container), strings_(stringsOf(context)), chatId_(chatId) {
  setObjectName(QStringLiteral("chat_background"));
  // The next position in the body. Counting up from 0 puts the groups in order, ahead of whatever
  // the body already holds.
  int at = 0;

  preview_ = new ChatBackground(container_, new SampleBubble(strings_.t(u"wallpaper_preview")), chatId_);
  preview_->setFixedHeight(kPreviewHeight);
  gallery_ = new QPushButton(strings_.t(u"wallpaper_from_gallery"));
  followText(gallery_, u"wallpaper_from_gallery");
  gallery_->setObjectName(QStringLiteral("wallpaper_from_gallery"));
  setLook(gallery_, Look::OutlinedButton);
  reset_ = new QPushButton(strings_.t(u"wallpaper_reset"));
  followText(reset_, u"wallpaper_reset");
  reset_->setObjectName(QStringLiteral("wallpaper_reset"));
  setLook(reset_, Look::OutlinedButton);
  connect(gallery_, &QPushButton::clicked, this, [this] { spawn(pickPhoto(), "wallpaper from gallery"); });
  connect(reset_, &QPushButton::clicked, this, [this] { spawn(resetBackground(), "wallpaper reset"); });
  auto* buttons = new ButtonPair(gallery_, reset_);
  body()->insertWidget(at++, new SettingsGroup(QString(), {preview_, buttons}));

  std::vector<QWidget*> options;
  // The chat id splits the page: without one there is the pattern switch and the row for the
  // default background, with one the themes, gifts and installed backgrounds. The widgets of the
  // other kind are not made, so code used by both has to check them first.
  if (!chatId_) {
    pattern_ = new SettingsRow(strings_, u"wallpaper_pattern", nullptr, SettingsRow::Trailing::Switch);
    pattern_->setObjectName(QStringLiteral("wallpaper_pattern"));
    // Only the setting is changed here. The switch moves when the watch below sees the new value
    // and calls setOn.
    pattern_->setHandler([this] { container_.notifier(settingsProvider).setWallpaperPattern(!pattern_->isOn()); });
    deleteDefault_ = new SettingsRow(strings_, u"telegram_default_bg_delete", u"telegram_default_bg_delete_hint",
                                     SettingsRow::Trailing::None);
    deleteDefault_->setObjectName(QStringLiteral("telegram_default_bg_delete"));
    deleteDefault_->setHandler([this] { spawn(deleteDefault(), "delete default background"); });
    body()->insertWidget(at++, new SettingsGroup(QString(), {pattern_, deleteDefault_}));
  } else {
    themes_ = new QWidget;
    auto* themeColumn = new QVBoxLayout(themes_);
    themeColumn->setContentsMargins(0, 0, 0, 0);
    auto* themeTitle = new Label(strings_.t(u"chat_theme"));
    followText(themeTitle, u"chat_theme");
    themeTitle->setContentsMargins(16, 12, 16, 0);
    setInk(themeTitle, Ink::Primary);
    themeColumn->addWidget(themeTitle);
    themeColumn->addWidget(chipRow(&themeLine_));
    themes_->hide();
    gifts_ = chipRow(&giftLine_);
    gifts_->hide();
    installed_ = new QWidget;
    installed_->setObjectName(QStringLiteral("installed_backgrounds"));
    auto* installedColumn = new QVBoxLayout(installed_);
    installedColumn->setContentsMargins(0, 0, 0, 0);
    auto* installedHead = new QWidget;
    auto* headLine = new QHBoxLayout(installedHead);
    headLine->setContentsMargins(16, 8, 8, 0);
    auto* installedTitle = new Label(strings_.t(u"telegram_backgrounds"));
    followText(installedTitle, u"telegram_backgrounds");
    installedTitle->setWordWrap(true);
    setInk(installedTitle, Ink::Primary);
    installedReset_ = new QPushButton(strings_.t(u"wallpaper_reset"));
    followText(installedReset_, u"wallpaper_reset");
    installedReset_->setObjectName(QStringLiteral("installed_reset"));
    setLook(installedReset_, Look::TextButton);
    connect(installedReset_, &QPushButton::clicked, this, [this] { spawn(resetInstalled(), "reset backgrounds"); });
    headLine->addWidget(installedTitle, 1);
    headLine->addWidget(installedReset_);
    installedList_ = new QListView;
    installedList_->setObjectName(QStringLiteral("installed_list"));
    installedList_->setFlow(QListView::LeftToRight);
    installedList_->setWrapping(false);
    installedList_->setUniformItemSizes(true);
    installedList_->setFrameShape(QFrame::NoFrame);
    installedList_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    installedList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tile row takes 116 px; the 16 beyond that are for the horizontal scroll bar, which lies
    // inside the list's own height.
    installedList_->setFixedHeight(kInstalledHeight + 8 + 16);
    installedList_->setMouseTracking(true);
    installedList_->viewport()->setAutoFillBackground(false);
    installedList_->setContextMenuPolicy(Qt::CustomContextMenu);
    installedModel_ = new InstalledModel(*container_.read(clockProvider), installedList_);
    installedList_->setModel(installedModel_);
    installedList_->setItemDelegate(new InstalledDelegate(container_, installedModel_, installedList_));
    // Gives null for a press or a right click beside the tiles, and the callers then do nothing.
    const auto backgroundAt = [this](const QModelIndex& index) -> std::shared_ptr<const td_api::Background> {
      if (!index.isValid()) return nullptr;
      return installedModel_->rowAt(index.row()).background;
    };
    // A press held still is the long press (the sheet), a short one the choice; a right click
    // opens the sheet too.
    auto pressedAt = std::make_shared<std::optional<QModelIndex>>();
    // The timer and the flag are shared by the handlers below, which outlive this constructor. A
    // press starts the timer; a click or a context menu resets it.
    auto longPress = std::make_shared<Clock::TimerHandle>();
    auto longPressed = std::make_shared<bool>(false);
    connect(installedList_, &QListView::pressed, this,
            [this, pressedAt, longPress, longPressed, backgroundAt](const QModelIndex& index) {
              *longPressed = false;
              *pressedAt = index;
              *longPress = container_.read(clockProvider)
                               ->singleShot(std::chrono::milliseconds(kWallpaperLongPressMs), this,
                                            [this, index, longPressed, backgroundAt] {
                                              *longPressed = true;
                                              // Reached after 600 ms without a reset. The flag is
                                              // set first, so a click that follows the release is
                                              // not taken as a choice.
                                              if (auto background = backgroundAt(index)) {
                                                spawn(backgroundMenu(background), "background menu");
                                              }
                                            });
            });
    connect(installedList_, &QListView::clicked, this,
            [this, longPress, longPressed, backgroundAt](const QModelIndex& index) {
              // A press of 200 ms ends here before the timer fires, and the background is chosen.
              // After one of 700 ms the flag is already set, the sheet has been asked for, and the
              // next line stops the choice.
              longPress->reset();
              if (*longPressed) return;
              if (auto background = backgroundAt(index)) spawn(chooseInstalled(background), "installed background");
            });
    connect(installedList_, &QWidget::customContextMenuRequested, this,
            [this, longPress, backgroundAt](const QPoint& at) {
              // A right press also emits pressed and so starts the timer. Without this reset,
              // holding the button would open the sheet a second time.
              longPress->reset();
              if (auto background = backgroundAt(installedList_->indexAt(at))) {
                spawn(backgroundMenu(background), "background menu");
              }
            });
    installedColumn->addWidget(installedHead);
    installedColumn->addWidget(installedList_);
    installed_->hide();
    // The watch asks the three parts for isHidden(), not isVisible(). A child of a hidden card is
    // never visible, so with isVisible() the card could not come back once hidden.
    chatGroup_ = new SettingsGroup(QString(), {themes_, gifts_, installed_});
    chatGroup_->hide();
    body()->insertWidget(at++, chatGroup_);
  }

  // The same grid serves both kinds of page; pick decides where the setting goes.
  grid_ = new WallpaperGrid([this](const QString& setting) { spawn(pick(setting), "wallpaper tile"); });
  body()->insertWidget(at++, new SettingsGroup(QString(), {grid_}));

  // Runs again when a holder it watched changes, and fills the page from the current values. It
  // must cope with any state, as the account, the chat and both lists arrive at their own times.
  auto* watch = new ViewWatch(this, container_, [this](ViewWatch& w) {
    const AppSettings settings = w.watch(settingsProvider);
    if (pattern_) pattern_->setOn(settings.wallpaperPattern);
    // On a chat's page the app-wide wallpaper is not passed on, since an outline there would claim
    // that it is the chat's own.
    grid_->setCurrent(chatId_ ? QString() : settings.wallpaper);
    // What follows touches widgets that exist only on a chat's page.
    if (!chatId_) return;
    std::shared_ptr<const td_api::Chat> chat;
    try {
      // Watched for the sake of showChips, which reads the ready account without watching it. A
      // watch that throws leaves the chat null, and showChips accepts that.
      w.watch(accountProvider);
      chat = w.watch(chatProvider(*chatId_));
    } catch (const std::exception&) {
      chat.reset();
    }
    showChips(chat.get());
    const AsyncValue<GiftChatThemes> gifts = w.watch(giftChatThemesProvider);
    QStringList names;
    if (gifts.hasValue()) {
      for (const auto& theme : gifts.value()) names.append(QString::fromStdString(theme->gift->name));
    }
    // Chips are rebuilt only when the names differ. Otherwise an unrelated change, such as another
    // setting, would replace the buttons under the pointer.
    if (names != shownGifts_) {
      shownGifts_ = names;
      clearChips(giftLine_);
      if (gifts.hasValue()) {
        int i = 0;
        for (const auto& theme : gifts.value()) {
          // The title and number make the label: "Plush" and 42 give "Plush #42". The request uses
          // the gift's name instead.
          const QString label =
              QString::fromStdString(theme->gift->title) + QStringLiteral(" #") + QString::number(theme->gift->number);
          QPushButton* button = chip(label, false);
          button->setObjectName(QStringLiteral("gift_chip"));
          // Copied into the handler, because a later list may free the theme while the chip still
          // exists.
          const std::string name = theme->gift->name;
          connect(button, &QPushButton::clicked, this,
                  [this, name] { spawn(setTheme(std::make_shared<td_api::InputChatThemeGift>(name)), "gift theme"); });
          giftLine_->insertWidget(i++, button);
        }
      }
    }
    gifts_->setVisible(!names.isEmpty());
    // The brightness picks the list. It is looked up on each pass, so a change of theme moves the
    // watch to the other list.
    const AsyncValue<std::vector<std::shared_ptr<const td_api::Background>>> installed =
        w.watch(installedBackgroundsProvider(isDarkOf(this)));
    std::vector<InstalledRow> rows;
    if (installed.hasValue()) {
      for (const auto& background : installed.value()) {
        rows.push_back({background->id, background});
        // Called on each pass for each background; fetched_ keeps that from starting the same
        // download twice.
        fetchPicture(*background);
      }
    }
    // Loading, failed or empty: no section.
    installed_->setVisible(!rows.empty());
    // The rows are moved away here, so the test for emptiness has to stand before it.
    installedModel_->show(std::move(rows));
    // No card at all while none of its three parts has anything to show.
    chatGroup_->setVisible(!themes_->isHidden() || !gifts_->isHidden() || !installed_->isHidden());
  });
  // The installed backgrounds are those of the window's brightness, known once the page is in it.
  followTheme(this, [watch](const Theme&) { watch->updateNow(); });
}

std::vector<QAbstractButton*> WallpaperScreen::themeChips() const {
  std::vector<QAbstractButton*> out;
  // There is no chip row on the app-wide page.
  if (themeLine_ == nullptr) return out;
  // Leaves out the last item, the stretch: a layout of five items has four chips. The first is the
  // chip for no theme, and showChips depends on that position.
  for (int i = 0; i + 1 < themeLine_->count(); ++i) {
    if (auto* b = qobject_cast<QAbstractButton*>(themeLine_->itemAt(i)->widget())) out.push_back(b);
  }
  return out;
}

std::vector<QAbstractButton*> WallpaperScreen::giftChips() const {
  std::vector<QAbstractButton*> out;
  if (giftLine_ == nullptr) return out;
  // Leaves out the stretch, as for the themes, but has no leading chip: the first item is already
  // a gift.
  for (int i = 0; i + 1 < giftLine_->count(); ++i) {
    if (auto* b = qobject_cast<QAbstractButton*>(giftLine_->itemAt(i)->widget())) out.push_back(b);
  }
  return out;
}

void WallpaperScreen::showChips(const td_api::Chat* chat) {
  // Rebuilds the chips when the theme names changed and sets the checked one in any case. It is
  // called by the watch and again by setTheme after a choice.
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  QStringList names;
  if (account) {
    for (const auto& theme : account->emojiChatThemes) {
      // Null themes are skipped, so a chip's position need not be the theme's index in the
      // account's list.
      if (theme) names.append(QString::fromStdString(theme->name));
    }
  }
  if (names != shownThemes_) {
    shownThemes_ = names;
    clearChips(themeLine_);
    QPushButton* none = chip(QStringLiteral("\u2716"), true);
    none->setObjectName(QStringLiteral("theme_none"));
    // A null theme in the request takes the chat's theme away.
    connect(none, &QPushButton::clicked, this, [this] { spawn(setTheme(nullptr), "chat theme"); });
    themeLine_->insertWidget(0, none);
    // Position 0 is taken, so the names start at 1 and push the stretch along: two names give
    // none, A, B, stretch.
    int i = 1;
    for (const QString& name : names) {
      QPushButton* button = chip(name, true);
      button->setObjectName(QStringLiteral("theme_chip"));
      connect(button, &QPushButton::clicked, this, [this, name = name.toStdString()] {
        spawn(setTheme(std::make_shared<td_api::InputChatThemeEmoji>(name)), "chat theme");
      });
      themeLine_->insertWidget(i++, button);
    }
  }
  themes_->setVisible(!names.isEmpty());
  // setTheme calls this outside the watch, where nothing else would show the card again. Hiding it
  // is left to the watch, which knows the other two parts.
  if (chatGroup_ && !names.isEmpty()) chatGroup_->show();
  // Null without a chat, without a theme, or with a theme that is not an emoji theme.
  const auto* emoji = chat ? td_api::as<td_api::ChatThemeEmoji>(chat->theme.get()) : nullptr;
  const QString current = emoji ? QString::fromStdString(emoji->name) : QString();
  const std::vector<QAbstractButton*> chips = themeChips();
  for (std::size_t i = 0; i < chips.size(); ++i) {
    // Checked follows what TDLib reports, not the click.
    const bool on = i == 0 ? emoji == nullptr : chips[i]->text() == current;
    // A click has already toggled the checkable chip by itself, so the state is written to each
    // chip and not just to the one that should be on.
    chips[i]->setChecked(on);
  }
}

void WallpaperScreen::fetchPicture(const td_api::Background& background) {
  if (!background.document) return;
  const auto& file =
      background.document->thumbnail ? background.document->thumbnail->file : background.document->document;
  // The insert comes last on purpose: an id is recorded only when a download really starts.
  // Nothing here takes an id out again, so a failed download is not retried by the same page.
  if (!file || (file->local && file->local->isDownloadingCompleted) || !fetched_.insert(file->id).second) return;
  spawn(downloadPicture(file->id), "installed background picture");
}

QCoro::Task<void> WallpaperScreen::downloadPicture(std::int64_t fileId) {
  // The page can go away during the download. After the wait only this guarded pointer is used, no
  // member.
  QPointer<QListView> list(installedList_);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto loading = account->downloadFile(fileIdOf(fileId));
  const std::optional<std::string> path = co_await loading;
  // The tile reads the local copy from the account when it is painted.
  if (path && list) list->viewport()->update();
}

QCoro::Task<void> WallpaperScreen::pick(QString setting) {
  if (!chatId_) {
    // Without a chat the string itself is the setting, and the grid's outline follows through the
    // watch.
    container_.notifier(settingsProvider).setWallpaper(setting);
    co_return;
  }
  // The grid's tiles are plain fills, so no input background goes with them.
  auto setting_ = setChat(std::make_shared<td_api::BackgroundTypeFill>(fillOfSetting(setting)), nullptr);
  co_await setting_;
}

QCoro::Task<void> WallpaperScreen::setChat(std::shared_ptr<const td_api::BackgroundType> type,
                                           std::shared_ptr<const td_api::InputBackground> input) {
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  // Must be called only on a chat's page: the optional is read without a check. The three callers
  // are a tile, a photo and an installed background.
  const std::int64_t chatId = *chatId_;
  const auto* cached = account->chats.find(chatId);
  // True only when the chat is in the account's cache and belongs to a private user. For a chat
  // not cached yet it is false.
  const bool onlyForSelf = cached && *cached && account->privateUser(**cached) != nullptr;
  auto sending =
      guard(this, [&] { return account->send(td_api::SetChatBackground(chatId, input, type, onlyForSelf, 0)); });
  // The result is not used: guard shows a failure, and there is nothing on the page to undo.
  co_await sending;
}

QCoro::Task<void> WallpaperScreen::setTheme(std::shared_ptr<const td_api::InputChatTheme> theme) {
  // Needed after the wait, where the chips are touched through it and not through this.
  QPointer<WallpaperScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  const std::int64_t chatId = *chatId_;
  auto sending = guard(this, [&] { return account->send(td_api::SetChatTheme(chatId, theme)); });
  co_await sending;
  // A refused choice leaves the chips as TDLib last reported.
  if (isStillShown(self.data())) {
    // The chat is read afresh, after success and failure alike, because the click has already
    // toggled a chip. If the read throws, the chips are shown as for no chat.
    std::shared_ptr<const td_api::Chat> chat;
    try {
      chat = self->container_.read(chatProvider(chatId));
    } catch (const std::exception&) {
      chat.reset();
    }
    self->showChips(chat.get());
  }
}

QCoro::Task<void> WallpaperScreen::resetBackground() {
  if (!chatId_) {
    // The reset of the app-wide wallpaper stays on the device; no request is sent.
    container_.notifier(settingsProvider).setWallpaper(QString());
    co_return;
  }
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  const std::int64_t chatId = *chatId_;
  // The false tells TDLib not to bring back the background that was set before this one.
  auto sending = guard(this, [&] { return account->send(td_api::DeleteChatBackground(chatId, false)); });
  co_await sending;
}

QCoro::Task<void> WallpaperScreen::pickPhoto() {
  QPointer<QWidget> self(this);
  // Copied before the wait, since the page may be closed while the picker is open. The app-wide
  // path below then still finishes, using these locals and no member.
  ProviderContainer& container = container_;
  const std::optional<std::int64_t> chatId = chatId_;
  auto picking = pickGalleryImage(this, 85, 2000);
  const std::optional<QString> picked = co_await picking;
  // Cancelled, or no path given: nothing changes.
  if (!picked || picked->isEmpty()) co_return;
  if (chatId) {
    // The chat path calls a member function and shows errors on the page, so it needs the page to
    // be there still.
    if (!isStillShown(self)) co_return;
    auto input =
        std::make_shared<td_api::InputBackgroundLocal>(std::make_shared<td_api::InputFileLocal>(picked->toStdString()));
    auto setting = setChat(std::make_shared<td_api::BackgroundTypeWallpaper>(false, false), input);
    co_await setting;
    co_return;
  }
  const QString folder = container.read(wallpaperFolderProvider);
  // The scope's clock needs a living page; without one the system time names the file.
  AppScope* scope = self ? AppScope::of(self) : nullptr;
  const std::int64_t ms = scope ? scope->clock().wallMs() : QDateTime::currentMSecsSinceEpoch();
  const std::optional<QString> stored = storeWallpaperPicture(*picked, folder, ms);
  // A failed copy stops here, so the previous wallpaper and its file stay in use.
  if (!stored) {
    debugLog("wallpaper: the picked picture could not be copied");
    co_return;
  }
  SettingsNotifier& settings = container.notifier(settingsProvider);
  // Read before the new value is set, or the path of the file to delete would be lost.
  const QString old = container.read(settingsProvider).wallpaper;
  // The order is store, switch, delete: at no step does the setting name a file that was already
  // removed.
  settings.setWallpaper(QStringLiteral("file:") + *stored);
  const WallpaperForm before = parseWallpaper(old);
  if (before.kind != WallpaperForm::Kind::File || before.path == *stored) co_return;
  // Only a file that matches the store's own naming, directly in the folder, is deleted. A setting
  // that names a picture elsewhere leaves that picture alone.
  if (!isOwnWallpaperFile(before.path, folder)) co_return;
  if (!QFile::remove(before.path)) debugLog("wallpaper: the previous picture could not be deleted");
}

QCoro::Task<void> WallpaperScreen::deleteDefault() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  // The request is for the brightness at the click; a theme change while it runs does not alter
  // it.
  const bool dark = isDarkOf(this);
  const Strings strings = strings_;
  auto sending = guard(this, [&] { return account->send(td_api::DeleteDefaultBackground(dark)); });
  const auto done = co_await sending;
  if (done && isStillShown(self)) showToast(self, strings.t(u"done"));
}

QCoro::Task<void> WallpaperScreen::chooseInstalled(std::shared_ptr<const td_api::Background> background) {
  // The id says which background, and the type goes along unchanged, so the chat gets it with the
  // settings it is installed with.
  auto input = std::make_shared<td_api::InputBackgroundRemote>(background->id);
  auto setting = setChat(background->type, input);
  co_await setting;
}

QCoro::Task<void> WallpaperScreen::resetInstalled() {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  ConfirmOptions options;
  options.destructive = true;
  auto asking = confirm(this, strings_.t(u"telegram_backgrounds_reset"), options);
  const bool sure = co_await asking;
  // The page may have been closed while the question was open; then nothing is reset, whatever the
  // answer.
  if (!sure || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container);
  if (!account) co_return;
  auto sending = guard(this, [&] { return account->send(td_api::ResetInstalledBackgrounds()); });
  co_await sending;
  // Loads the list again, after a failed request too. The page must still exist, as its theme
  // tells which of the two lists to drop.
  if (self) container.invalidate(installedBackgroundsProvider(isDarkOf(self)));
}

QCoro::Task<void> WallpaperScreen::backgroundMenu(std::shared_ptr<const td_api::Background> background) {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  // Kept from the opening of the sheet, so the list dropped at the end is the one the background
  // came from, even if the theme changes meanwhile.
  const bool dark = isDarkOf(this);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("background_menu"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 8, 0, 8);
  // Each key serves as the row's text, its object name and the sheet's result, so a new entry also
  // needs a branch below.
  for (const char16_t* key : {u"share", u"delete"}) {
    auto* row = new SettingsRow(strings_, key, nullptr, SettingsRow::Trailing::None, sheet);
    row->setObjectName(QString::fromUtf16(key));
    // The value must be a QString, the type the sheet is awaited with.
    row->setHandler([sheet, value = QString::fromUtf16(key)] { Navigator::close(sheet, std::any(value)); });
    column->addWidget(row);
  }
  auto showing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await showing;
  // Nothing is chosen when the sheet is dismissed, and no request is sent.
  if (!chosen || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container);
  if (!account) co_return;
  if (*chosen == u"share") {
    auto asking =
        guard(self, [&] { return account->send(td_api::GetBackgroundUrl(background->name, background->type)); });
    const auto url = co_await asking;
    // The link is shared only if the page is still shown, as the system's share step starts from
    // it.
    if (url && *url && isStillShown(self)) shareText(self, QString::fromStdString((*url)->url));
  } else {
    // Reached for "delete", the only other key the sheet offers.
    auto removing = guard(self, [&] { return account->send(td_api::RemoveInstalledBackground(background->id)); });
    co_await removing;
  }
  // Runs after either choice and also after a refusal, so the tiles show what the account really
  // has installed.
  if (self) container.invalidate(installedBackgroundsProvider(dark));
}

}  // namespace norvel
