#pragma once

#include "tdlib_ex/td_api_fwd.h"
#include "tdlib_ex/td_object.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

class QPainter;

namespace norvel {

class MediaHost;
struct Theme;

// The id of an inline result of any of its twelve kinds; empty for any other object.
QString inlineResultId(const td_api::TdObject* result);

// What the square cell of an inline result shows: a still picture of a file (downloaded when
// shown) over its minithumbnail, a playing MPEG-4 thumbnail (its file, over a faint box until a
// player has a frame), a faint box with an article icon for a result whose thumbnail is
// missing, or a plain faint box for the kinds that have none (audio, game, voice note).
struct InlineThumb {
  enum class Kind { Picture, Playing, Article, Plain };
  Kind kind = Kind::Plain;
  std::shared_ptr<const td_api::File> file;
  std::shared_ptr<const td_api::Minithumbnail> minithumbnail;
};
InlineThumb inlineThumbOf(const td_api::InlineQueryResult& result);
// The same for a thumbnail that may be none, with an optional minithumbnail.
InlineThumb thumbOf(const std::shared_ptr<const td_api::Thumbnail>& thumbnail,
                    std::shared_ptr<const td_api::Minithumbnail> minithumbnail);

// Paints `thumb` covering `cell`, fetching its file through `host` for `owner` (a still
// picture only; a playing one gets its frames from the caller's player as `frame`).
void paintInlineThumb(QPainter& painter, const QRect& cell, const InlineThumb& thumb, MediaHost& host,
                      std::int64_t owner, const Theme& theme, const QImage& frame = {});

}  // namespace norvel
