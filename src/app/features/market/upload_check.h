#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

// The checks a picked file passes on this machine before the owner's pages send it to the
// maker's server: the server refuses what is too large or of another type anyway, but only
// after the whole file went up, and a file that is no picture at all should never leave. Texts
// of a refusal are the keys of the server's own refusals, so the user reads the same words.
namespace norvel {

struct UploadLimits {
  std::int64_t maxBytes = 10LL * 1024 * 1024;
  // Pictures larger than this many pixels are refused before they are decoded.
  std::int64_t maxPixels = 50LL * 1000 * 1000;
};

// Pictures are JPEG, PNG or WebP, told by their bytes, not by their names.
// The text key of why `path` may not go up as a picture; nothing when it may.
std::optional<QString> imageUploadRefusal(const QString& path, UploadLimits limits = {});
// The same for a picture that is a payment receipt, with the server's rule for receipts: JPEG
// or PNG of at most 5 MB (its own texts).
constexpr UploadLimits kReceiptLimits{.maxBytes = 5LL * 1024 * 1024};
std::optional<QString> receiptUploadRefusal(const QString& path, UploadLimits limits = kReceiptLimits);
// The text key of why `path` may not go up as a video: its bytes must be an MP4 video, the
// only kind the server takes; the limit is that of videos.
std::optional<QString> videoUploadRefusal(const QString& path, std::int64_t maxBytes = 100LL * 1024 * 1024);

// The longest video the maker's server takes for an advertisement or a product.
inline constexpr std::int64_t kMaxVideoMs = 60'000;
// The text key of why the video at `path` may not go up for its length: "ad_spec_video_limit"
// when it lasts longer than `maxMs`; nothing when it is short enough or its length cannot be
// read here (the server then decides). The length is read by the call media module's
// discoverer on a worker thread; the module is loaded on the UI thread by the first call.
QCoro::Task<std::optional<QString>> videoLengthRefusal(QString path, std::int64_t maxMs = kMaxVideoMs);

// Whether the bytes of `path` are a picture (any format Qt reads), for telling the picked
// photos from the picked videos.
bool isPicture(const QString& path);

// A picture ready to go up: the file itself when it is at most `maxWidth` wide, else a copy
// scaled to that width and written as JPEG at `quality` into the temporary folder (owner-only;
// `temporary` tells the caller to remove it after the upload). Decoded on a worker thread.
struct PreparedPicture {
  QString path;
  bool temporary = false;
};
QCoro::Task<std::optional<PreparedPicture>> preparePicture(QString path, int quality, int maxWidth);

}  // namespace norvel
