#pragma once

#include "app/features/messages/media_view.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QPainter;
class QWidget;

namespace norvel {

class MediaHost;
class TelegramAccount;

// The icon font's generic file.
inline constexpr Icon kFileGlyph = Icon::File;

// What a document row is built from.
struct FileViewInputs {
  std::shared_ptr<const td_api::Message> message;
  std::shared_ptr<const td_api::File> file;
  QString fileName;
  QString mimeType;
  Icon glyph = kFileGlyph;  // of the icon font: the generic file

  // The inputs of a document message; none for other contents.
  static std::optional<FileViewInputs> of(const std::shared_ptr<const td_api::Message>& message);
};

// The row of a document inside a bubble, painted by the list's delegate (no widget): a primary
// disc of radius 24 with the file icon once the file is local, a close mark while it downloads
// (a ring around it shows the progress, turning when the size is unknown) and a download arrow
// otherwise; the name (at most two lines, the last cut with an ellipsis) and the size line.
//
// The file shown is the latest update of its state the list's MediaHost has (it watches the
// file without fetching it; before any update the account's cached copy), else the message's.
// A tap opens a local file, cancels a running download, and otherwise adds the file to the
// downloads list and fetches it at priority 32, opening it when done if the list still shows
// the row. A plain value like every media view; UI thread.
class FileView final : public MediaView {
 public:
  static constexpr double kDiscRadius = 24;
  static constexpr double kRingWidth = 2.5;
  static constexpr int kOpenPriority = 32;
  // The least contrast the disc keeps with an outgoing bubble.
  static constexpr double kDiscContrast = 2.0;

  enum class State { Idle, Downloading, Complete };
  static State stateOf(const td_api::File* file);
  // size, else expected_size.
  static std::int64_t totalSizeOf(const td_api::File* file);
  // downloaded / size in 0..1; none while the size is unknown.
  static std::optional<double> progressOf(const td_api::File* file);
  // "downloaded / size" while downloading, "uploaded / size" while sending, else the size.
  static QString sizeLineOf(const td_api::File* file);
  // The disc's fill and what is drawn on it (the icon and the ring): the primary colour, or on
  // an outgoing bubble too close to it, the bubble's text colour.
  static std::pair<QColor, QColor> discColours(bool outgoing, const Theme& theme);
  // The download ring inside `disc` in `colour`: the share fetched, or while the size is unknown
  // a quarter arc that turns (asking the host for the next frame).
  static void paintDownloadRing(QPainter& painter, const QRectF& disc, const QColor& colour, const td_api::File* file,
                                MediaHost* host);
  // The account the host's container holds; none (logged under `row`) when it cannot be read.
  static std::shared_ptr<TelegramAccount> accountOf(MediaHost& host, const char* row);

  FileView(FileViewInputs inputs, double maxWidth, const Strings& strings, const Theme& theme);

  const FileViewInputs& inputs() const { return inputs_; }
  // The file as the list knows it now (followed from the first call), or the message's.
  std::shared_ptr<const td_api::File> file(MediaHost* host) const;
  // The name shown: the file's, or "file" when it has none.
  const QString& title() const { return title_; }

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  FileViewInputs inputs_;
  QString title_;
};

}  // namespace norvel
