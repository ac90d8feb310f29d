#pragma once

#include <QAbstractButton>
#include <QString>

#include <optional>

class QWidget;

// What every new photo of a profile or a chat goes through: the camera badge that starts the
// pick, and the check of the picked picture before it is sent.
namespace norvel {

// The round camera button at the corner of an avatar: the primary colour ringed in the page
// colour, a camera glyph; its accessible name is the text of "set_photo". 32 square.
class CameraBadge final : public QAbstractButton {
 public:
  static constexpr int kSide = 32;
  explicit CameraBadge(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Decoding a picture may take at most this much memory; larger ones are refused before any
// pixel is read.
inline constexpr int kPhotoDecodeLimitMb = 128;

// Why the picture at `path` cannot become a profile or chat photo: the key of the text that
// says so ("profile_photo_unreadable" for a file that is no JPEG, PNG, WebP or BMP picture or
// does not decode, "profile_photo_too_large" for one that needs more than the limit above), or
// nothing when it can be sent. Reads the file; any thread.
std::optional<QString> profilePhotoProblem(const QString& path);

}  // namespace norvel
