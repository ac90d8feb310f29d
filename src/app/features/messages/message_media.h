#pragma once

#include "app/core/file_guard.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/messages/media_view.h"
#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace norvel {

// The view of one message's media, chosen by its content kind; a file the user's file guard
// blocks gets the blocked card instead of any of it. Kinds whose views are not drawn here yet
// show their one-line preview in the hint colour; kinds with no view are an empty box.
class MessageMedia final : public MediaView {
 public:
  enum class Kind : std::uint8_t {
    Empty,    // no view: an empty box of no size
    Blocked,  // the file guard's card
    Photo,
    Emoji,    // a dice or an animated emoji without its sticker: the emoji at size 56
    Interim,  // the content's preview line, until the kind's own view is drawn
    Other,    // a view of its own, added beside this one
  };

  MessageMedia(std::shared_ptr<const td_api::Message> message, double maxWidth, const MediaContext& context,
               const Theme& theme);
  ~MessageMedia() override;

  Kind kind() const { return kind_; }
  const MediaView* view() const { return view_.get(); }
  const std::optional<FileVerdict>& verdict() const { return verdict_; }

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;
  bool hold(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  std::shared_ptr<const td_api::Message> message_;
  Kind kind_ = Kind::Empty;
  std::optional<FileVerdict> verdict_;
  std::unique_ptr<MediaView> view_;
};

// The views of content kinds that features above this layer draw (rich messages, whose blocks
// the page renderer paints; conference calls, giveaways, gift purchase offers), by the TDLib type
// id of the content: made for the message in `maxWidth`; null leaves the kind's preview line. The
// program composes the table once and installs it on a window's container
// (contentViewsProvider, empty by default); a bubble reads it through its MediaContext
// (ContentViews, media_view.h). UI thread.
extern const Provider<std::shared_ptr<const ContentViews>> contentViewsProvider;

// The display size of a media item of `width` × `height` pixels in `maxWidth`: as wide as the
// room with its proportions, at most 380 high (narrower then), then at least 120 × 80; a size
// with a side below 1 is `maxWidth` × 0.75 `maxWidth`.
QSizeF fitMediaSize(double width, double height, double maxWidth);

// The file guard's verdict on a message's media: the one check the bubble, album tiles, the
// gallery and saves share. Nothing for contents the guard does not look at.
std::optional<FileVerdict> mediaVerdict(const td_api::Message& message, const FileGuardSettings& settings,
                                        std::int64_t myId);
// The same with the settings and the account of `container`; nothing without an account.
std::optional<FileVerdict> mediaVerdict(ProviderContainer& container, const td_api::Message& message);

// Whether a message's photo or video is to be covered until a tap: marked by its sender as a
// spoiler, or a self-destructing one.
bool hasMediaSpoiler(const td_api::Message& message);

// The text of a TDLib error code: its own text, else the code with "_" read as blanks.
QString errorTextFromCode(const Strings& strings, const QString& code);
QString errorTextFromCode(QWidget* context, const QString& code);

// An invoice's amount in the currency's smallest units: stars ("XTR") as the whole number and
// " ⭐"; other currencies with exactly the decimals ICU gives the currency, a blank and the
// code; a code that is not three letters A–Z after the whole amount as it came.
QString formatInvoiceAmount(std::int64_t amount, const QString& currency);

// Opens a message's media full screen: a photo, a video or a GIF (looping) in the chat's media
// gallery once it is registered (else a photo in the photo viewer at its best size for 2560
// pixels), any other media in the system's player. A message without a media file, or one the file guard blocks, opens
// nothing.
void openMediaGallery(QWidget* context, const std::shared_ptr<const td_api::Message>& message);

// The rows of an album of `count` items, their lengths from the top: 1 or 2 in one row, 3 as
// 1 + 2, 4 as 2 + 2, more in rows of three (two when exactly four are left, what is left when
// fewer than three are).
std::vector<int> albumRows(int count);

}  // namespace norvel
