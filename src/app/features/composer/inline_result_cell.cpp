/*
 * Names an inline query result by its id, decides what its cell shows and paints that.
 * inlineThumbOf tests the concrete type of the result and passes the thumbnail of most kinds to
 * thumbOf, which chooses between still, playing and article; a photo takes its own way because it
 * has sizes instead of a thumbnail. paintInlineThumb lays down a faint box and draws over it
 * whatever is at hand. No state is kept between calls: files and decoded pictures come from the
 * MediaHost passed in.
 */
#include "app/features/composer/inline_result_cell.h"

#include "app/features/media/photo_viewer.h"
#include "app/features/messages/media_host.h"
#include "app/widgets/icons.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QGuiApplication>
#include <QPainter>

namespace norvel {

namespace {

bool isMpeg4(const td_api::Thumbnail& thumbnail) {
  return td_api::is<td_api::ThumbnailFormatMpeg4>(thumbnail.format.get());
}

}  // namespace

QString inlineResultId(const td_api::TdObject* r) {
  // The base class of the results has no id, so each concrete type is tried in turn. When none
  // matches, the id stays empty.
  std::string id;
  if (const auto* x = td_api::as<td_api::InlineQueryResultAnimation>(r))
    id = x->id;
  else if (const auto* x = td_api::as<td_api::InlineQueryResultArticle>(r))
    id = x->id;
  else if (const auto* x = td_api::as<td_api::InlineQueryResultAudio>(r))
    id = x->id;
  else if (const auto* x = td_api::as<td_api::InlineQueryResultContact>(r))
    id = x->id;
  else if (const auto* x = td_api::as<td_api::InlineQueryResultDocument>(r))
    id = x->id;
  else if (const auto* x = td_api::as<td_api::InlineQueryResultGame>(r))
    id = x->id;
  else if (const auto* x = td_api::as<td_api::InlineQueryResultLocation>(r))
    id = x->id;
  else if (const auto* x = td_api::as<td_api::InlineQueryResultPhoto>(r))
    id = x->id;
  else if (const auto* x = td_api::as<td_api::InlineQueryResultSticker>(r))
    id = x->id;
  else if (const auto* x = td_api::as<td_api::InlineQueryResultVenue>(r))
    id = x->id;
  else if (const auto* x = td_api::as<td_api::InlineQueryResultVideo>(r))
    id = x->id;
  else if (const auto* x = td_api::as<td_api::InlineQueryResultVoiceNote>(r))
    id = x->id;
  return QString::fromStdString(id);
}

InlineThumb thumbOf(const std::shared_ptr<const td_api::Thumbnail>& thumbnail,
                    std::shared_ptr<const td_api::Minithumbnail> minithumbnail) {
  // The file decides: without one the cell is the article box, even when a minithumbnail was
  // given.
  if (!thumbnail || !thumbnail->file) return InlineThumb{InlineThumb::Kind::Article, nullptr, nullptr};
  // The minithumbnail is left out because the painting of a playing cell uses only the player's
  // frames.
  if (isMpeg4(*thumbnail)) return InlineThumb{InlineThumb::Kind::Playing, thumbnail->file, nullptr};
  return InlineThumb{InlineThumb::Kind::Picture, thumbnail->file, std::move(minithumbnail)};
}

InlineThumb inlineThumbOf(const td_api::InlineQueryResult& result) {
  const td_api::TdObject* r = &result;
  if (const auto* x = td_api::as<td_api::InlineQueryResultPhoto>(r)) {
    if (!x->photo) return {};
    // The size is chosen for a fixed 320, as the cell is not known here; the painting asks for the
    // picture at the cell's own size.
    const auto size = bestPhotoSize(*x->photo, 320);
    if (!size || !size->photo) return InlineThumb{InlineThumb::Kind::Plain, nullptr, nullptr};
    return InlineThumb{InlineThumb::Kind::Picture, size->photo, x->photo->minithumbnail};
  }
  if (const auto* x = td_api::as<td_api::InlineQueryResultAnimation>(r)) {
    // A result without its animation goes through thumbOf with nulls and so gets the same article
    // box as one without a thumbnail.
    return x->animation ? thumbOf(x->animation->thumbnail, x->animation->minithumbnail) : thumbOf(nullptr, nullptr);
  }
  if (const auto* x = td_api::as<td_api::InlineQueryResultArticle>(r)) return thumbOf(x->thumbnail, nullptr);
  if (const auto* x = td_api::as<td_api::InlineQueryResultContact>(r)) return thumbOf(x->thumbnail, nullptr);
  if (const auto* x = td_api::as<td_api::InlineQueryResultLocation>(r)) return thumbOf(x->thumbnail, nullptr);
  if (const auto* x = td_api::as<td_api::InlineQueryResultVenue>(r)) return thumbOf(x->thumbnail, nullptr);
  if (const auto* x = td_api::as<td_api::InlineQueryResultDocument>(r)) {
    return x->document ? thumbOf(x->document->thumbnail, x->document->minithumbnail) : thumbOf(nullptr, nullptr);
  }
  if (const auto* x = td_api::as<td_api::InlineQueryResultSticker>(r)) {
    return x->sticker ? thumbOf(x->sticker->thumbnail, nullptr) : thumbOf(nullptr, nullptr);
  }
  if (const auto* x = td_api::as<td_api::InlineQueryResultVideo>(r)) {
    return x->video ? thumbOf(x->video->thumbnail, x->video->minithumbnail) : thumbOf(nullptr, nullptr);
  }
  // Audio, game and voice note results end here, as does any type not tested above.
  return InlineThumb{InlineThumb::Kind::Plain, nullptr, nullptr};
}

void paintInlineThumb(QPainter& p, const QRect& cell, const InlineThumb& thumb, MediaHost& host, std::int64_t owner,
                      const Theme& theme, const QImage& frame) {
  // Painted before the kind is looked at, so each return below leaves at least this box.
  p.fillRect(cell, withOpacity(theme.hint, 0.12));
  if (thumb.kind == InlineThumb::Kind::Article) {
    // Half the cell's height, at most 28: a 40 px cell gets an icon of 20, an 80 px cell one of
    // 28.
    const double side = std::min(28.0, cell.height() / 2.0);
    paintIcon(p, Icon::Book, QRectF(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side),
              theme.hint);
    return;
  }
  if (thumb.kind == InlineThumb::Kind::Plain) return;
  if (thumb.kind == InlineThumb::Kind::Playing) {
    if (!frame.isNull()) drawFitted(p, frame, QRectF(cell), ImageFit::Cover);
    return;
  }
  // The picture is asked for in device pixels: a 90 px cell at a ratio of 2 asks for 180 by 180.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  // The download state tested next is that of the file the host returns, not of the one kept in
  // `thumb`.
  const auto file = host.file(thumb.file, true, owner);
  if (file && file->local && file->local->isDownloadingCompleted && !file->local->path.empty()) {
    const QImage image =
        host.picture(QString::fromStdString(file->local->path), (QSizeF(cell.size()) * ratio).toSize());
    // A null image does not end the painting: the minithumbnail below still gets its turn.
    if (!image.isNull()) {
      drawFitted(p, image, QRectF(cell), ImageFit::Cover);
      return;
    }
  }
  if (thumb.minithumbnail) {
    const QImage mini = host.minithumbnail(thumb.minithumbnail.get());
    if (!mini.isNull()) drawFitted(p, mini, QRectF(cell), ImageFit::Cover);
  }
}

}  // namespace norvel
