#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

// Sticker files made from a picture the user picks: a PNG whose longer side is 512 px, in a
// folder of the program's own below the temporary directory, owner-only. The file is sent to
// TDLib as a WEBP sticker by whoever asked for it, and removed once that request has answered.
namespace norvel {

inline constexpr int kStickerSide = 512;
// Pictures larger than this are refused before anything is decoded.
inline constexpr int kStickerSourceMaxSide = 8192;
inline constexpr qint64 kStickerSourceMaxPixels = 64'000'000;
// What the decoder may allocate for one picture, in megabytes.
inline constexpr int kStickerDecodeLimitMb = 128;

// The size a picture of `width` x `height` becomes: the longer side 512 (a square's width),
// the other in proportion, rounded half away from zero and kept within 1..512.
QSize stickerSize(int width, int height);

enum class StickerImageFault { None, Unreadable, TooLarge, NotWritten };

struct StickerImage {
  QString path;  // the new PNG; empty unless fault is None
  StickerImageFault fault = StickerImageFault::None;
};

// Turns the picture at `source` into a sticker file. The picture's size is read from its
// header first: more than kStickerSourceMaxSide a side or kStickerSourceMaxPixels in all is
// refused unread; the rest is decoded once, straight to the sticker size, within
// kStickerDecodeLimitMb. Only the first frame is used; the picture's orientation is applied.
StickerImage makeStickerImage(const QString& source);

// The folder the sticker files go to: "stickers" in the process's private temporary folder
// (privateTempFolder); empty when it could not be made.
QString stickerImageFolder();
// Removes a file makeStickerImage wrote; a path outside its folder is left alone.
void removeStickerImage(const QString& path);

// Asks the user for one picture and makes a sticker file of it: the new file's path, or nothing
// when nothing was picked or the picture cannot serve (its reason shown as a toast while
// `context` is still shown).
QCoro::Task<std::optional<QString>> pickStickerImage(QWidget* context);

// A new sticker from a picked picture and the emoji the user gives it ("sticker_emoji",
// "🙂" filled in): the local PNG as a WEBP sticker without keywords or mask position. Null when
// nothing was picked, the emoji was left empty or cancelled, or `context` is gone; the picture's
// file is removed then.
QCoro::Task<std::shared_ptr<const td_api::NewSticker>> newSticker(QWidget* context);
// The local file of a sticker newSticker made, for removing it once its request has answered.
QString localStickerPath(const td_api::NewSticker& sticker);

}  // namespace norvel
