/*
 * Shows one custom emoji as a still picture, with a fallback text painted whenever there is no
 * picture widget. The constructor fixes the box and starts a watch on the emoji's provider; each
 * run of that watch hands the sticker, or null, to show(), which makes or removes the child
 * picture. The picture pointer is the state shared with paintEvent, which paints nothing while the
 * child exists. The status part reduces an emoji status to an emoji id and wraps the same view
 * with a gap on its left.
 */
#include "app/widgets/custom_emoji_view.h"

#include "app/widgets/emoji_loader.h"
#include "app/widgets/painters.h"
#include "app/widgets/td_image.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>

#include <cmath>

namespace norvel {

CustomEmojiView::CustomEmojiView(ProviderContainer& container, std::int64_t id, double size, QString fallback,
                                 QWidget* parent)
    : QWidget(parent),
      container_(container),
      fallback_(fallback.isEmpty() ? QStringLiteral("⭐") : std::move(fallback)) {
  const int box = static_cast<int>(std::lround(size));
  setFixedSize(box, box);
  // A failure of an earlier view is asked again for this one.
  forgetFailedEmoji(container, id);
  // Loading and failure both arrive as null, so a picture already shown gives way to the fallback
  // until a value comes back.
  new ViewWatch(this, container, [this, id](ViewWatch& w) {
    const AsyncValue<td_api::TdObjectPtr> value = w.watch(customEmojiProvider(id));
    show(value.hasValue() ? value.value() : nullptr);
  });
}

bool CustomEmojiView::showsSticker() const { return !picture_.isNull(); }

void CustomEmojiView::show(const td_api::TdObjectPtr& object) {
  const auto* sticker = dynamic_cast<const td_api::Sticker*>(object.get());
  if (sticker == nullptr) {
    delete picture_;
    shownStickerId_ = 0;
    update();
    return;
  }
  // A rerun with the same sticker keeps the widget, and with it the picture already loaded.
  if (picture_ && shownStickerId_ == sticker->id) return;
  delete picture_;
  shownStickerId_ = sticker->id;
  // The still picture: the sticker's thumbnail when it has one, else the sticker file itself.
  TdImage::Options options;
  options.download = true;
  if (sticker->thumbnail && sticker->thumbnail->file) {
    options.file = sticker->thumbnail->file;
  } else {
    options.file = sticker->sticker;
  }
  options.fit = ImageFit::Contain;
  options.size = size();
  options.placeholder = [this](QPainter& p, const QRectF& box) {
    QFont font = p.font();
    font.setPixelSize(std::max(1, static_cast<int>(box.height() * 0.8)));
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, fallback_);
  };
  picture_ = new TdImage(container_, std::move(options), this);
  picture_->setGeometry(rect());
  picture_->QWidget::show();
  update();
}

void CustomEmojiView::paintEvent(QPaintEvent*) {
  if (picture_) return;
  QPainter p(this);
  QFont font = themeOf(this).font(height(), 400);
  // Scaled down until it fits the box.
  font.setPixelSize(std::max(1, height()));
  // At most eight steps of four fifths in whole pixels: a box 20 high tries 20, 16, 12, 9, 7, 5,
  // 4, 3 and is left at 2 if none fits. The floor of 1 keeps the pixel size valid.
  for (int i = 0; i < 8; ++i) {
    const QFontMetricsF m(font);
    if (m.horizontalAdvance(fallback_) <= width() && m.height() <= height() * 1.25) break;
    font.setPixelSize(std::max(1, font.pixelSize() * 4 / 5));
  }
  p.setFont(font);
  const QFontMetricsF metrics(font);
  bool drawable = true;
  for (const char32_t c : fallback_.toUcs4()) drawable = drawable && metrics.inFontUcs4(c);
  // Only the default star has a drawing to stand in for it; other texts go through drawText even
  // when the font lacks a glyph.
  if (!drawable && fallback_ == QStringLiteral("⭐")) {
    // No emoji font here: the star as a drawing.
    paintIcon(p, Icon::Star, QRectF(rect()).adjusted(1, 1, -1, -1), themeOf(this).scheme.primary);
    return;
  }
  p.setPen(themeOf(this).text);
  p.drawText(rect(), Qt::AlignCenter, fallback_);
}

// A null object or a null type fails the casts and so ends as 0.
std::int64_t emojiStatusId(const td_api::TdObject* object) {
  const auto* status = dynamic_cast<const td_api::EmojiStatus*>(object);
  if (status == nullptr) return 0;
  if (const auto* custom = dynamic_cast<const td_api::EmojiStatusTypeCustomEmoji*>(status->type.get())) {
    return custom->customEmojiId;
  }
  if (const auto* gift = dynamic_cast<const td_api::EmojiStatusTypeUpgradedGift*>(status->type.get())) {
    return gift->modelCustomEmojiId;
  }
  return 0;
}

EmojiStatusBadge::EmojiStatusBadge(ProviderContainer& container, td_api::TdObjectPtr status, double size,
                                   QWidget* parent)
    : QWidget(parent) {
  const std::int64_t id = emojiStatusId(status.get());
  if (id == 0) {
    setFixedSize(0, 0);
    return;
  }
  auto* emoji = new CustomEmojiView(container, id, size, QString(), this);
  emoji->move(4, 0);
  // At size 17 the badge is 21 wide and 17 high, the emoji starting at x = 4.
  setFixedSize(emoji->width() + 4, emoji->height());
}

}  // namespace norvel
