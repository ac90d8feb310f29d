/*
 * Lays out and paints the card of a link preview, and opens the link behind it. The constructor
 * picks the texts, fonts and picture; layout then wraps the texts and places every part with a
 * running y, and paint draws from those stored places. naturalWidth needs only what the
 * constructor set, so it can be asked first to choose the width for layout. Until layout has run
 * the card's rectangle is empty and paint draws nothing, as it does for a null preview.
 */
#include "app/features/messages/link_preview_card.h"

#include "app/features/links/link_router.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/messages/photo_view.h"
#include "app/routes/links.h"
#include "app/widgets/destinations.h"
#include "app/widgets/icons.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace norvel {
namespace {

constexpr double kSiteSize = 13.5;
constexpr double kPreviewTitleSize = 14;
constexpr double kPreviewDescriptionSize = 13.5;
constexpr double kDescriptionLineHeight = 1.25;
constexpr double kPreviewPadX = 8;
constexpr double kPreviewPadY = 6;
constexpr double kPreviewGap = 8;  // between the texts and a picture or the button
constexpr double kPreviewButtonHeight = 34;
constexpr double kButtonIcon = 18;
constexpr double kPreviewButtonRadius = 8;
constexpr double kPictureFill = 0.12;
constexpr double kMinAspect = 0.6;
constexpr double kMaxAspect = 2.2;
// The icons (icons.h) this file draws, by their role here.
constexpr Icon kBoltGlyph = Icon::FlashOn;

}  // namespace

// The first matching kind decides, even if its photo is null, so the caller has to check the
// result in every case.
std::shared_ptr<const td_api::Photo> linkPreviewPhoto(const td_api::LinkPreview& preview) {
  const td_api::LinkPreviewType* type = preview.type.get();
  if (const auto* article = td_api::as<td_api::LinkPreviewTypeArticle>(type)) return article->photo;
  if (const auto* photo = td_api::as<td_api::LinkPreviewTypePhoto>(type)) return photo->photo;
  if (const auto* app = td_api::as<td_api::LinkPreviewTypeApp>(type)) return app->photo;
  if (const auto* player = td_api::as<td_api::LinkPreviewTypeEmbeddedVideoPlayer>(type)) return player->thumbnail;
  return nullptr;
}

// 1280 × 720 gives about 1.78 and is kept, 300 × 1000 gives 0.3 and is raised to 0.6, and 3000 ×
// 500 gives 6 and is lowered to 2.2. The test on the height comes first to avoid a division by
// zero.
double linkPreviewAspect(double width, double height) {
  if (height < 1) return 16.0 / 9.0;
  return std::clamp(width / height, kMinAspect, kMaxAspect);
}

// Distance from one line to the next. With a line height set it is the larger of the font's own
// height and the scaled size, 13.5 × 1.25 = 16.875 at a text scale of 1, so lines cannot overlap.
// height() and paint both use it, which keeps the drawn lines inside the space layout reserved.
double LinkPreviewCard::Block::step() const {
  const QFontMetricsF metrics(font);
  return lineHeight > 0 ? std::max(metrics.ascent() + metrics.descent(), pixels * lineHeight) : metrics.height();
}

LinkPreviewCard::LinkPreviewCard(std::shared_ptr<const td_api::LinkPreview> preview, QColor textColour,
                                 QString instantViewText, const Theme& theme)
    : preview_(std::move(preview)), textColour_(textColour), instantViewText_(std::move(instantViewText)) {
  if (preview_ == nullptr) return;
  photo_ = linkPreviewPhoto(*preview_);
  if (photo_ != nullptr) size_ = bestPhotoSize(*photo_, preview_->showLargeMedia ? 1600 : 320);
  // Needs size_ from the line before: a preview that asks for large media but has no usable
  // picture is laid out as texts alone.
  large_ = size_ != nullptr && preview_->showLargeMedia;
  site_ = {QString::fromStdString(preview_->siteName), theme.font(kSiteSize, 600), 1};
  title_ = {QString::fromStdString(preview_->title), theme.font(kPreviewTitleSize, 600), kTitleLines};
  const QString description =
      preview_->description != nullptr ? QString::fromStdString(preview_->description->text) : QString();
  description_ = {description, theme.font(kPreviewDescriptionSize), kDescriptionLines, kDescriptionLineHeight};
  // step() multiplies this by the line height, so it has to include the text scale; without it,
  // enlarged text would lose its extra spacing.
  description_.pixels = kPreviewDescriptionSize * theme.textScale;
  buttonFont_ = theme.font(kPreviewTitleSize, 600);
}

bool LinkPreviewCard::instantView() const { return preview_ != nullptr && preview_->instantViewVersion > 0; }

// Fills block.lines afresh, so layout may run again for another width. An empty text or a width of
// 1 or less leaves no lines, hence a height of 0.
void LinkPreviewCard::wrap(Block& block, double width) const {
  block.lines.clear();
  // Line breaks in a title or a description read as blanks in a card this small.
  QString text = block.text.simplified();
  if (text.isEmpty() || width <= 1) return;
  QTextLayout layout(text, block.font);
  QTextOption option;
  // Breaks inside a word when it is wider than the line, as a long address may be, instead of
  // letting it run out of the card.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  const QFontMetricsF metrics(block.font);
  for (int n = 0; n < block.maxLines; ++n) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const int start = line.textStart();
    const bool last = n == block.maxLines - 1;
    const bool more = start + line.textLength() < text.size();
    // The last permitted line takes all the remaining text and cuts it to the width, so the
    // ellipsis appears only when something is left out. A text that ends exactly on that line is
    // added whole below.
    if (last && more) {
      block.lines.append(metrics.elidedText(text.mid(start), Qt::ElideRight, width));
      break;
    }
    block.lines.append(text.mid(start, line.textLength()).trimmed());
  }
  layout.endLayout();
}

// The fixed parts take 2 × 10 + 3 + 2 × 8 = 39. With a widest text of 150.2 and no picture the
// card asks for 39 + 151 = 190, or for the room if that is less. Texts are measured unwrapped and
// simplified as in wrap, and a small picture adds 8 + 56.
double LinkPreviewCard::naturalWidth(double room) const {
  if (preview_ == nullptr) return 0;
  const double chrome = 2 * kMarginX + kBar + 2 * kPreviewPadX;
  const double inner = std::max(1.0, room - chrome);
  // A large picture is as wide as the card, so it takes all the room whatever the texts need.
  if (large_) return room;
  double widest = 0;
  for (const Block* block : {&site_, &title_, &description_}) {
    const QString text = block->text.simplified();
    if (!text.isEmpty()) widest = std::max(widest, QFontMetricsF(block->font).horizontalAdvance(text));
  }
  if (instantView()) {
    // Icon, gap of 6, label and 24 of side space: the same sums paint subtracts before it cuts the
    // label.
    widest = std::max(widest, kButtonIcon + 6 + QFontMetricsF(buttonFont_).horizontalAdvance(instantViewText_) + 24);
  }
  if (size_ != nullptr) widest += kPreviewGap + kSmallSide;
  return std::min(room, chrome + std::min(inner, std::ceil(widest)));
}

void LinkPreviewCard::layout(double width) {
  if (preview_ == nullptr) {
    size_box_ = {};
    return;
  }
  // The height is 0 until the end, when y is known. For a width of 300 the card runs from 10 to
  // 290, its content from 21 to 282, so inner is 261 and the texts beside a small picture get 261
  // - 64 = 197.
  card_ = QRectF(kMarginX, kMarginTop, std::max(1.0, width - 2 * kMarginX), 0);
  const double left = card_.left() + kBar + kPreviewPadX;
  const double inner = std::max(1.0, card_.right() - kPreviewPadX - left);
  const bool small = size_ != nullptr && !large_;
  const double textWidth = small ? std::max(1.0, inner - kPreviewGap - kSmallSide) : inner;
  textLeft_ = left;
  double y = card_.top() + kPreviewPadY;
  const double textTop = y;
  for (Block* block : {&site_, &title_, &description_}) {
    // Wrapping must come before height(), which counts the lines. An empty block adds nothing to
    // y, so the next one moves up into its place.
    wrap(*block, textWidth);
    block->top = y;
    y += block->height();
  }
  picture_ = {};
  if (small) {
    picture_ = QRectF(card_.right() - kPreviewPadX - kSmallSide, textTop, kSmallSide, kSmallSide);
    // A picture taller than the texts sets the height, so the button and the bottom edge stay
    // clear of it.
    y = std::max(y, picture_.bottom());
  } else if (large_) {
    // The gap is added only below something; without texts the picture starts right at the
    // padding.
    if (y > textTop) y += kPreviewGap;
    const double aspect = linkPreviewAspect(size_->width, size_->height);
    picture_ = QRectF(left, y, inner, std::round(inner / aspect));
    y = picture_.bottom();
  }
  button_ = {};
  if (instantView()) {
    if (y > textTop) y += kPreviewGap;
    button_ = QRectF(left, y, inner, kPreviewButtonHeight);
    y = button_.bottom();
  }
  y += kPreviewPadY;
  card_.setHeight(y - card_.top());
  // The width is the one asked for, margins included; the height counts from the view's top, so it
  // already holds the top margin.
  size_box_ = QSizeF(width, card_.bottom() + kMarginBottom);
}

void LinkPreviewCard::paint(QPainter& p, QPointF origin, MediaHost* host, const Theme& theme,
                            std::int64_t owner) const {
  if (preview_ == nullptr || card_.isEmpty()) return;
  const QColor primary = theme.scheme.primary;
  p.save();
  p.translate(origin);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(card_, kRadius, kRadius);
  // Rounds the fill and the bar at the card's corners while keeping any clip the caller has set.
  p.setClipPath(shape, Qt::IntersectClip);
  p.fillRect(card_, withOpacity(primary, kFillOpacity));
  p.fillRect(QRectF(card_.left(), card_.top(), kBar, card_.height()), primary);
  const auto drawBlock = [&](const Block& block, const QColor& colour) {
    p.setFont(block.font);
    p.setPen(colour);
    const QFontMetricsF metrics(block.font);
    // Half the extra line spacing goes above the text. drawText takes the baseline, so with a step
    // of 20, a font height of 16 and an ascent of 12 it lies 2 + 12 = 14 below the line's top.
    const double lead = (block.step() - metrics.height()) / 2;
    double y = block.top;
    for (const QString& line : block.lines) {
      p.drawText(QPointF(textLeft_, y + lead + metrics.ascent()), line);
      y += block.step();
    }
  };
  drawBlock(site_, primary);
  drawBlock(title_, textColour_);
  drawBlock(description_, textColour_);
  if (!picture_.isEmpty() && size_ != nullptr) {
    p.save();
    QPainterPath rounded;
    rounded.addRoundedRect(picture_, kPictureRadius, kPictureRadius);
    p.setClipPath(rounded, Qt::IntersectClip);
    const MediaPicture picture{size_->photo, photo_ != nullptr ? photo_->minithumbnail : nullptr, true};
    paintMediaPicture(p, picture_, host, picture, owner, false, withOpacity(textColour_, kPictureFill));
    p.restore();
  }
  if (!button_.isEmpty()) {
    p.setPen(QPen(withOpacity(primary, 0.6), 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel inwards keeps the whole 1 px outline within the button's rectangle.
    p.drawRoundedRect(button_.adjusted(0.5, 0.5, -0.5, -0.5), kPreviewButtonRadius, kPreviewButtonRadius);
    const QFontMetricsF metrics(buttonFont_);
    const double room = std::max(0.0, button_.width() - 24 - kButtonIcon - 6);
    const QString label = metrics.elidedText(instantViewText_, Qt::ElideRight, room);
    // Icon, gap and cut label are centred as one group, so x must come from the label's width
    // after the cut.
    const double w = kButtonIcon + 6 + metrics.horizontalAdvance(label);
    const double x = button_.center().x() - w / 2;
    // Drawn with the outline's pen still set, so the icon shares its 0.6 opacity; the label below
    // switches to the full primary colour.
    p.setFont(iconFont(kButtonIcon));
    p.drawText(QRectF(x, button_.center().y() - kButtonIcon / 2, kButtonIcon, kButtonIcon), Qt::AlignCenter,
               iconText(kBoltGlyph));
    p.setFont(buttonFont_);
    p.setPen(primary);
    p.drawText(QRectF(x + kButtonIcon + 6, button_.top(), w, button_.height()), Qt::AlignLeft | Qt::AlignVCenter,
               label);
  }
  p.restore();
}

// The preview is taken by value so that the coroutine shares ownership of it while suspended, even
// if the card is gone by then. A null preview completes at once.
QCoro::Task<void> openLinkPreview(QWidget* context, ProviderContainer& container,
                                  std::shared_ptr<const td_api::LinkPreview> preview) {
  if (preview == nullptr) co_return;
  const QString url = QString::fromStdString(preview->url);
  // Both conditions are needed: without a registered screen a preview with an instant view falls
  // through to openLink like any other.
  const bool instantView = preview->instantViewVersion > 0 && hasRoute<routes::links::InstantView>(container);
  if (instantView) {
    auto page =
        open(context, routes::links::InstantView{.url = url, .siteName = QString::fromStdString(preview->siteName)});
    co_await page;
    co_return;
  }
  auto opened = openLink(context, url);
  co_await opened;
}

}  // namespace norvel
