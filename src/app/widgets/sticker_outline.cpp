#include "app/widgets/sticker_outline.h"

#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/svg_path.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>

namespace norvel {

namespace {

// A missing point counts as the origin, so callers need no null check.
QPointF pointOf(const std::shared_ptr<const td_api::Point>& point) {
  return point ? QPointF(point->x, point->y) : QPointF();
}

// Yields the origin for a null command or one that is neither a line nor a curve.
QPointF endOf(const td_api::VectorPathCommand* command) {
  if (const auto* line = dynamic_cast<const td_api::VectorPathCommandLine*>(command)) return pointOf(line->endPoint);
  if (const auto* curve = dynamic_cast<const td_api::VectorPathCommandCubicBezierCurve*>(command)) {
    return pointOf(curve->endPoint);
  }
  return {};
}

using OutlinePtr = std::shared_ptr<const td_api::Outline>;
using TextPtr = std::shared_ptr<const td_api::Text>;

// TDLib's refusal is "no outline"; any other failure fails the holder, which reads the same.
template <typename Request>
auto outlineHolder(std::int64_t fileId) {
  using Answer = std::shared_ptr<const typename Request::ReturnType>;
  return [fileId](Ref ref) -> QCoro::Task<Answer> {
    const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
    try {
      auto asking = account->send(Request(fileId, false, false));
      co_return co_await asking;
    } catch (const TdException&) {
    }
    co_return Answer();
  };
}

// Serves placeholders built with svg set; the others use stickerOutlineProvider below.
const Family<std::int64_t, AsyncProvider<TextPtr>> svgOutlineProvider(
    "stickerSvgOutlineProvider",
    [](const std::int64_t& id) { return outlineHolder<td_api::GetStickerOutlineSvgPath>(id); }, {.autoDispose = true});

}  // namespace

const Family<std::int64_t, AsyncProvider<std::shared_ptr<const td_api::Outline>>> stickerOutlineProvider(
    "stickerOutlineProvider", [](const std::int64_t& id) { return outlineHolder<td_api::GetStickerOutline>(id); },
    {.autoDispose = true});

void paintStickerOutline(QPainter& p, const QRectF& box, const QPainterPath& path, const QString& emoji,
                         const Theme& theme) {
  // The translation, scale, font and pen set below must not leak into the caller's painter, which
  // may go on drawing.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (!path.isEmpty()) {
    QColor colour = theme.hint;
    colour.setAlphaF(0.25);
    p.translate(box.topLeft());
    // Each axis is scaled by itself, so the outline's square of kOutlineUnits fills the box even
    // when that is not square.
    p.scale(box.width() / kOutlineUnits, box.height() / kOutlineUnits);
    p.fillPath(path, colour);
  } else if (!emoji.isEmpty()) {
    QFont font = p.font();
    // Half the box, so 36 px in a box of 72; at least 1, because Qt rejects a pixel size of 0.
    font.setPixelSize(std::max(1, static_cast<int>(box.height() / 2)));
    p.setFont(font);
    p.setPen(theme.text);
    p.drawText(box, Qt::AlignCenter, emoji);
  }
  p.restore();
}

QPainterPath outlinePath(const td_api::Outline& outline) {
  QPainterPath path;
  for (const auto& contour : outline.paths) {
    if (!contour || contour->commands.empty()) continue;
    // A contour is a closed loop that does not state its start: it begins where its last command
    // ends. Lines to (0,0), (10,0) and (10,10) therefore start at (10,10); without this move the
    // loop would begin at the wrong point.
    path.moveTo(endOf(contour->commands.back().get()));
    for (const auto& command : contour->commands) {
      if (const auto* line = dynamic_cast<const td_api::VectorPathCommandLine*>(command.get())) {
        path.lineTo(pointOf(line->endPoint));
      } else if (const auto* curve = dynamic_cast<const td_api::VectorPathCommandCubicBezierCurve*>(command.get())) {
        path.cubicTo(pointOf(curve->startControlPoint), pointOf(curve->endControlPoint), pointOf(curve->endPoint));
      }
    }
    path.closeSubpath();
  }
  // QPainterPath fills by the odd-even rule unless told otherwise, which would leave holes where
  // contours overlap.
  return withNonZeroFill(path);
}

StickerOutlinePlaceholder::StickerOutlinePlaceholder(ProviderContainer& container,
                                                     std::shared_ptr<const td_api::Sticker> sticker, double size,
                                                     bool svg, QWidget* parent)
    : QWidget(parent), emoji_(sticker ? QString::fromStdString(sticker->emoji) : QString()) {
  // Rounded to whole pixels and never below 1, so a size of 0 still gives a valid widget.
  const int side = std::max(1, static_cast<int>(std::lround(size)));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const std::int64_t fileId = sticker && sticker->sticker ? sticker->sticker->id : 0;
  // Without a sticker or a file id there is nothing to ask for, and the emoji, if there is one, is
  // all that is drawn.
  if (fileId == 0) return;
  new ViewWatch(this, container, [this, fileId, svg](ViewWatch& w) {
    // Starts empty on each run, so an answer that is still pending, failed or null clears an
    // earlier outline instead of keeping it.
    QPainterPath path;
    if (svg) {
      const AsyncValue<TextPtr> text = w.watch(svgOutlineProvider(fileId));
      if (text.hasValue() && text.value() && !text.value()->text.empty()) path = parseSvgPath(text.value()->text);
    } else {
      const AsyncValue<OutlinePtr> outline = w.watch(stickerOutlineProvider(fileId));
      if (outline.hasValue() && outline.value()) path = outlinePath(*outline.value());
    }
    path_ = path;
    update();
  });
}

void StickerOutlinePlaceholder::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintStickerOutline(p, QRectF(rect()), path_, emoji_, themeOf(this));
}

}  // namespace norvel
