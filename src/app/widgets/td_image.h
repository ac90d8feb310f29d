#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>

namespace norvel {

class PictureCache;
class ViewWatch;

enum class ImageFit { Cover, Contain, Fill };

// Draws `image` into `box` as `fit` asks (cover crops, contain letterboxes).
void drawFitted(QPainter& painter, const QImage& image, const QRectF& box, ImageFit fit, bool smooth = true);
// The picture of a file on disk: a still image, or the first frame of a Lottie animation
// (gzip-compressed or plain JSON); null when it cannot be decoded.
QImage decodePicture(const QString& path, QSize size);
// The picture TDLib sends inline (its bytes as Base64 text); null when it does not decode.
QImage decodeMinithumbnail(const td_api::Minithumbnail* minithumbnail);

// The picture of a TDLib file. Follows the file's live state (fileProvider, which downloads it,
// when `download` is set; fileStateProvider otherwise); until a complete local copy decodes it
// shows the base: the minithumbnail when given, else the placeholder, else nothing. The local
// file is decoded at the widget's device size off the UI thread through the program's
// PictureCache; a new picture replaces the previous one only once it decoded, so lists do not
// flash. Child of the view that shows it; UI thread only.
class TdImage final : public QWidget {
 public:
  struct Options {
    bool download = true;
    std::shared_ptr<const td_api::File> file;
    std::shared_ptr<const td_api::Minithumbnail> minithumbnail;  // optional
    ImageFit fit = ImageFit::Cover;
    QSize size;                                                 // empty: the widget's own size
    std::function<void(QPainter&, const QRectF&)> placeholder;  // optional
    bool circle = false;                                        // clip to the inscribed circle
  };
  TdImage(ProviderContainer& container, Options options, QWidget* parent = nullptr);

  // What is shown now.
  enum class Showing { Nothing, Minithumbnail, Placeholder, Picture };
  Showing showing() const;
  QString picturePath() const { return shownPath_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow(const std::shared_ptr<const td_api::File>& file);
  // Shows the pending picture once the cache has it.
  void take();

  Options options_;
  QImage minithumbnail_;
  QImage picture_;
  QString shownPath_;
  QString failedPath_;
  std::shared_ptr<PictureCache> cache_;
  QString pendingPath_;
  QSize pendingSize_;
  QString pendingKey_;
};

}  // namespace norvel
