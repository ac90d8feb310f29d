/*
 * Lets the user pick a custom emoji as a photo or as a background, in bottom sheets built from a
 * shared grid of square cells. A cell's click closes its sheet with a typed result, and the
 * coroutine that opened the sheet resumes with it. The photo path then sends the emoji and the
 * chosen colour to TDLib itself, while the background path hands the id back to its caller. Each
 * coroutine holds its starting widget in a QPointer and checks it after a wait before opening or
 * sending anything more.
 */
#include "app/features/stickers/emoji_photo_sheet.h"

#include "app/core/async/task_helpers.h"
#include "app/features/stickers/sticker_glyphs.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/custom_emoji_view.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kColumns = 6;
constexpr int kMargin = 12;
constexpr int kCellGap = 8;
constexpr int kMaxCell = 64;
constexpr int kColourRadius = 16;
constexpr int kColourGap = 8;
constexpr int kMaxSheetWidth = 640;
// The check mark sits on the photo's own colours, not on a surface of the theme.
constexpr QRgb kCheckMark = 0xFFFFFF;

// The height the sheets measure their limit against. A view that is its own window is passed over,
// since its own height would then decide its own size hint; 800 stands in when no other height is
// to be had.
int hostHeightOf(const QWidget* view) {
  if (const Navigator* root = rootNavigatorOf(view)) return root->height();
  return view->window() != nullptr && view->window() != view ? view->window()->height() : 800;
}

int sheetWidthOf(const QWidget* view) {
  int width = kMaxSheetWidth;
  if (const Navigator* root = rootNavigatorOf(view)) width = std::min(width, root->width());
  return width;
}

// Children laid out in rows of six square cells with the sheet's margins, as wide as the
// cells can be up to kMaxCell, centred.
class CellGrid final : public QWidget {
 public:
  using QWidget::QWidget;

  // The margins and the five gaps come off first, then the rest is split in six. At width 360 that
  // is (360 - 24 - 40) / 6 = 49; at 640 it would be 96 and is held to 64. Below 208 the side stays
  // at 24 and the row no longer shrinks with the width.
  static int sideFor(int width) {
    const int room = width - 2 * kMargin - (kColumns - 1) * kCellGap;
    return std::clamp(room / kColumns, 24, kMaxCell);
  }
  bool hasHeightForWidth() const override { return true; }
  // Must use the same side and gaps as resizeEvent, or the last row is cut off. Thirteen cells at
  // width 360 make 3 rows: 24 + 3 * 49 + 2 * 8 = 187.
  int heightForWidth(int width) const override {
    const int count = static_cast<int>(cells_.size());
    const int rows = (count + kColumns - 1) / kColumns;
    if (rows == 0) return 0;
    const int side = sideFor(width);
    return 2 * kMargin + rows * side + (rows - 1) * kCellGap;
  }
  QSize sizeHint() const override { return {kMaxSheetWidth, heightForWidth(kMaxSheetWidth)}; }
  // Only resizeEvent gives a cell its place, so the sheets add all their cells before the grid
  // goes into its scroll area. The grid becomes the cell's Qt parent and deletes it.
  void add(QWidget* cell) {
    cell->setParent(this);
    cells_.push_back(cell);
    updateGeometry();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int side = sideFor(width());
    const int used = kColumns * side + (kColumns - 1) * kCellGap;
    // Once the cells have reached their largest side the spare width is shared between both edges:
    // at 640 the row takes 424, so it starts at 108. The margin is the least it can be.
    const int left = std::max(kMargin, (width() - used) / 2);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      const int row = static_cast<int>(i) / kColumns;
      const int column = static_cast<int>(i) % kColumns;
      cells_[i]->setGeometry(left + column * (side + kCellGap), kMargin + row * (side + kCellGap), side, side);
    }
  }

 private:
  std::vector<QWidget*> cells_;
};

// The colour circles, wrapping onto a new line when the sheet is narrow.
class ColourRow final : public QWidget {
 public:
  using QWidget::QWidget;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // One gap is added to the room because the last circle of a line needs none after it: at width
    // 360, 344 / 40 gives 8 circles. At least one per line keeps the division below from dividing
    // by zero. resizeEvent has to count the same way.
    const int per = std::max(1, (width - 2 * kMargin + kColourGap) / (2 * kColourRadius + kColourGap));
    const int count = static_cast<int>(circles.size());
    const int lines = std::max(1, (count + per - 1) / per);
    return lines * 2 * kColourRadius + (lines - 1) * kColourGap;
  }
  QSize sizeHint() const override { return {kMaxSheetWidth, heightForWidth(kMaxSheetWidth)}; }
  std::vector<QAbstractButton*> circles;

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int side = 2 * kColourRadius;
    const int per = std::max(1, (width() - 2 * kMargin + kColourGap) / (side + kColourGap));
    for (std::size_t i = 0; i < circles.size(); ++i) {
      const int line = static_cast<int>(i) / per;
      const int at = static_cast<int>(i) % per;
      circles[i]->setGeometry(kMargin + at * (side + kColourGap), line * (side + kColourGap), side, side);
    }
  }
};

// One colour to choose: a filled circle, the check mark on the chosen one.
class ColourCircle final : public QAbstractButton {
 public:
  ColourCircle(QRgb colour, QWidget* parent) : QAbstractButton(parent), colour_(colour) {
    // A click on a checkable button flips its mark before clicked is emitted, so tapping the
    // chosen circle would clear it; chooseColour then sets every mark again from the index.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("colour_%1").arg(colour, 6, 16, QLatin1Char('0')));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(colour_));
    // A faint ring keeps a dark colour apart from a dark sheet.
    p.setPen(QPen(withOpacity(themeOf(this).outline, 0.5), 1));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(Qt::NoPen);
    if (isChecked()) {
      const QPointF c = QRectF(rect()).center();
      stickers_glyphs::paint(p, stickers_glyphs::kCheck, QRectF(c.x() - 8, c.y() - 8, 16, 16), QColor(kCheckMark));
    }
  }

 private:
  QRgb colour_;
};

// A cell of a chooser: a custom emoji centred, on a circle of `fill` when one is set, a soft
// rounded fill under the pointer otherwise. Its sheet decides what a click does.
class EmojiCell final : public QAbstractButton {
 public:
  EmojiCell(ProviderContainer& container, const OfferedEmoji& emoji, double emojiSize, QWidget* parent)
      : QAbstractButton(parent), emojiSize_(emojiSize) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("emoji_%1").arg(emoji.id));
    setToolTip(plainToolTip(emoji.emoji));
    view_ = new CustomEmojiView(container, emoji.id, emojiSize, emoji.emoji, this);
    // The emoji view covers the middle of the cell, and without this it would take the presses
    // meant for the button.
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // The none cell: a block glyph instead of an emoji.
  explicit EmojiCell(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("none"));
  }
  void setFill(std::optional<QColor> fill) {
    fill_ = fill;
    update();
  }
  const std::optional<QColor>& fill() const { return fill_; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (view_ == nullptr) return;
    const int side = static_cast<int>(emojiSize_);
    // The emoji keeps its size whatever the cell's: 28 pixels in a cell of 49 start at 10.
    view_->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
  }
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    // paintEvent reads underMouse(), so entering and leaving each need a repaint for the soft fill
    // to follow the pointer.
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A filled cell shows only the press, as a darker circle; the pointer resting on it changes
    // nothing.
    if (fill_) {
      p.setBrush(isDown() ? fill_->darker(110) : *fill_);
      p.drawEllipse(box);
    } else if (isDown() || underMouse()) {
      p.setBrush(withOpacity(theme.text, isDown() ? 0.08 : 0.05));
      p.drawRoundedRect(box, 12, 12);
    }
    // No view marks the none cell. Its glyph takes 60% of the box up to 30 pixels, so a cell of 49
    // draws it at 28.8 and one of 64 at 30.
    if (view_ == nullptr) {
      const double side = std::min(30.0, box.width() * 0.6);
      stickers_glyphs::paint(p, stickers_glyphs::kBlock,
                             QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), theme.hint);
    }
  }

 private:
  double emojiSize_ = 0;
  CustomEmojiView* view_ = nullptr;
  std::optional<QColor> fill_;
};

// Takes ownership of `content` through setWidget, which is why the grids are made without a
// parent. Being resizable, the area gives the content its own width, and the grid works out its
// cells from that.
QScrollArea* scrollOf(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(QStringLiteral("scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  // setWidget turns the filling on: the sheet's own colour shows through.
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  return scroll;
}

}  // namespace

// Keeps the order of the answer and skips null entries and stickers of other kinds, so the result
// can be shorter than the list or empty.
std::vector<OfferedEmoji> offeredEmoji(const td_api::Stickers& stickers) {
  std::vector<OfferedEmoji> offered;
  for (const auto& sticker : stickers.stickers) {
    if (!sticker) continue;
    const auto* custom = td_api::as<td_api::StickerFullTypeCustomEmoji>(sticker->fullType.get());
    // An id of 0 names no emoji: sending it would set nothing the user chose.
    if (custom == nullptr || custom->customEmojiId == 0) continue;
    offered.push_back({custom->customEmojiId, QString::fromStdString(sticker->emoji)});
  }
  return offered;
}

EmojiPhotoSheet::EmojiPhotoSheet(ProviderContainer& container, std::vector<OfferedEmoji> emoji, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("emoji_photo_sheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(0);
  title_ = new Label(this);
  title_->setObjectName(QStringLiteral("title"));
  title_->setContentsMargins(kMargin + 4, 0, kMargin, 0);
  setInk(title_, Ink::Title);
  column->addWidget(title_);
  column->addSpacing(8);
  auto* colours = new ColourRow(this);
  colours->setObjectName(QStringLiteral("colours"));
  for (std::size_t i = 0; i < kEmojiPhotoColours.size(); ++i) {
    auto* circle = new ColourCircle(kEmojiPhotoColours[i], colours);
    // The index is captured by value because the loop variable is gone when the click comes.
    connect(circle, &QAbstractButton::clicked, this, [this, i] { chooseColour(static_cast<int>(i)); });
    colours->circles.push_back(circle);
    colours_.push_back(circle);
  }
  column->addWidget(colours);
  auto* grid = new CellGrid;
  grid->setObjectName(QStringLiteral("emoji_grid"));
  for (const OfferedEmoji& e : emoji) {
    auto* cell = new EmojiCell(container, e, 28, grid);
    const std::int64_t id = e.id;
    // The colour is read at the click, so the emoji goes out with the circle chosen last. The
    // std::any holds the very type pickEmojiPhoto names when it opens the sheet.
    connect(cell, &QAbstractButton::clicked, this, [this, id] {
      Navigator::close(this, std::any(EmojiPhotoChoice{id, colour()}));
    });
    grid->add(cell);
    cells_.push_back(cell);
  }
  grid_ = grid;
  column->addWidget(scrollOf(grid, this), 1);
  // Comes after both loops, since it marks the circles and fills the cells that exist by then.
  chooseColour(0);
  followTexts(this, [this] { title_->setText(stringsOf(this).t(u"emoji_photo")); });
  followTheme(this, [this](const Theme& theme) { title_->setFont(theme.font(theme.typography.titleMedium)); });
}

// An index out of range changes nothing. chosen_ is set before colour() is read for the fills, and
// the cast relies on the constructor putting nothing but EmojiCells into cells_.
void EmojiPhotoSheet::chooseColour(int index) {
  if (index < 0 || index >= static_cast<int>(kEmojiPhotoColours.size())) return;
  chosen_ = index;
  for (std::size_t i = 0; i < colours_.size(); ++i) colours_[i]->setChecked(static_cast<int>(i) == index);
  for (QAbstractButton* cell : cells_) static_cast<EmojiCell*>(cell)->setFill(QColor(colour()));
}

QSize EmojiPhotoSheet::sizeHint() const {
  const int width = sheetWidthOf(this);
  // Adds up what the constructor laid out: title, spacing of 8, the colour lines at this width,
  // the grid and the bottom margin of 12. The circles' parent is the colour row, so at least one
  // colour must exist. The sum is capped at 70% of the host, 560 of 800.
  const int head = title_->sizeHint().height() + 8 +
                   static_cast<const QWidget*>(colours_.front()->parentWidget())->heightForWidth(width);
  const int needed = head + grid_->heightForWidth(width) + 12;
  return {width, std::min(needed, hostHeightOf(this) * 7 / 10)};
}

BackgroundEmojiSheet::BackgroundEmojiSheet(ProviderContainer& container, std::vector<OfferedEmoji> emoji,
                                           QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("background_emoji_sheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* grid = new CellGrid;
  grid->setObjectName(QStringLiteral("emoji_grid"));
  auto* none = new EmojiCell(grid);
  // Zero can stand for "none" because offeredEmoji drops that id. It is spelled as std::int64_t so
  // that this cell closes the sheet with the same type as the others.
  connect(none, &QAbstractButton::clicked, this, [this] { Navigator::close(this, std::any(std::int64_t{0})); });
  grid->add(none);
  cells_.push_back(none);
  for (const OfferedEmoji& e : emoji) {
    auto* cell = new EmojiCell(container, e, 30, grid);
    const std::int64_t id = e.id;
    connect(cell, &QAbstractButton::clicked, this, [this, id] { Navigator::close(this, std::any(id)); });
    grid->add(cell);
    cells_.push_back(cell);
  }
  grid_ = grid;
  column->addWidget(scrollOf(grid, this));
  followTexts(this, [this] {
    const QString text = stringsOf(this).t(u"none");
    // The none cell was added first, so it is the front one.
    cells_.front()->setToolTip(plainToolTip(text));
    cells_.front()->setAccessibleName(text);
  });
}

QSize BackgroundEmojiSheet::sizeHint() const {
  const int width = sheetWidthOf(this);
  // As tall as the grid needs, up to 60% of the host: 13 emoji with the none cell make 3 rows, 232
  // pixels at width 640, well under the 480 allowed by a host of 800.
  return {width, std::min(grid_->heightForWidth(width), hostHeightOf(this) * 6 / 10)};
}

// Only the gallery branch can return a value. The emoji branch sets the photo itself and then
// returns nothing, so a caller sees the same result as for a dismissed sheet and has nothing left
// to send.
QCoro::Task<std::optional<QString>> pickPhotoSource(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                                    std::optional<std::int64_t> chatId) {
  QPointer<QWidget> view(context);
  if (!account || !isStillShown(view)) co_return std::nullopt;
  const Strings strings = stringsOf(context);
  auto* sheet = new SheetOptions(QStringLiteral("photo_source_sheet"));
  sheet->add(stickers_glyphs::kPhotoLibrary, strings.t(u"choose_from_gallery"), QStringLiteral("gallery"));
  sheet->add(stickers_glyphs::kFaceOutline, strings.t(u"emoji_photo"), QStringLiteral("emoji"));
  auto showing = showBottomSheet<QString>(context, sheet);
  const std::optional<QString> chosen = co_await showing;
  if (!chosen || !isStillShown(view)) co_return std::nullopt;
  if (*chosen == u"emoji") {
    auto picking = pickEmojiPhoto(view, std::move(account), chatId);
    co_await picking;
    co_return std::nullopt;
  }
  auto picking = pickGalleryImage(view);
  co_return co_await picking;
}

// With a chat id the photo goes to that chat, without one to the user's own profile; the same test
// picks the list of emoji offered and the request sent at the end. A failed request, a null answer
// or a dismissed sheet ends it with nothing set.
QCoro::Task<void> pickEmojiPhoto(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                 std::optional<std::int64_t> chatId) {
  QPointer<QWidget> view(context);
  AppScope* scope = AppScope::of(context);
  if (!account || scope == nullptr) co_return;
  std::optional<std::shared_ptr<const td_api::Stickers>> answer;
  if (chatId) {
    auto asking = guard(context, [&] { return account->send(td_api::GetDefaultChatPhotoCustomEmojiStickers()); });
    answer = co_await asking;
  } else {
    auto asking = guard(context, [&] { return account->send(td_api::GetDefaultProfilePhotoCustomEmojiStickers()); });
    answer = co_await asking;
  }
  if (!answer || !*answer || !isStillShown(view)) co_return;
  auto* sheet = new EmojiPhotoSheet(scope->container(), offeredEmoji(**answer));
  auto showing = showBottomSheet<EmojiPhotoChoice>(context, sheet);
  const std::optional<EmojiPhotoChoice> chosen = co_await showing;
  if (!chosen || chosen->customEmojiId == 0 || !isStillShown(view)) co_return;
  // The mask drops any alpha byte, as the fill takes a plain RGB number: 0xFF336699 is sent as
  // 0x336699.
  auto photo = std::make_shared<const td_api::InputChatPhotoSticker>(std::make_shared<const td_api::ChatPhotoSticker>(
      std::make_shared<const td_api::ChatPhotoStickerTypeCustomEmoji>(chosen->customEmojiId),
      std::make_shared<const td_api::BackgroundFillSolid>(static_cast<std::int64_t>(chosen->colour & 0xFFFFFF))));
  if (chatId) {
    const std::int64_t id = *chatId;
    auto setting = guard(view, [&] { return account->send(td_api::SetChatPhoto(id, photo)); });
    co_await setting;
  } else {
    auto setting = guard(view, [&] { return account->send(td_api::SetProfilePhoto(photo)); });
    co_await setting;
  }
}

// Nothing means no choice was made, because the request failed or the sheet was dismissed; 0 means
// the user chose to have no emoji. Callers must keep the two apart. The view is not checked after
// the last wait, since it is not used again.
QCoro::Task<std::optional<std::int64_t>> pickBackgroundEmoji(QWidget* context,
                                                             std::shared_ptr<TelegramAccount> account) {
  QPointer<QWidget> view(context);
  AppScope* scope = AppScope::of(context);
  if (!account || scope == nullptr) co_return std::nullopt;
  auto asking = guard(context, [&] { return account->send(td_api::GetDefaultBackgroundCustomEmojiStickers()); });
  const auto answer = co_await asking;
  if (!answer || !*answer || !isStillShown(view)) co_return std::nullopt;
  auto* sheet = new BackgroundEmojiSheet(scope->container(), offeredEmoji(**answer));
  auto showing = showBottomSheet<std::int64_t>(context, sheet);
  co_return co_await showing;
}

}  // namespace norvel
