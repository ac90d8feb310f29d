#pragma once

#include "app/state/holder_container.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

namespace norvel {

// The round camera button at the corner of the own avatar: the primary colour ringed in the
// page colour, a camera glyph; its accessible name is the text of "set_photo". 32 square.
class CameraBadge final : public QAbstractButton {
 public:
  static constexpr int kSide = 32;
  explicit CameraBadge(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class UserAvatar;

// The own avatar, 100 round, with the camera badge at its bottom-right corner. A click on the
// avatar and a click on the badge are told apart (the button's own clicked and camera()'s).
// It shows nothing until a user is given. UI thread.
class OwnAvatar final : public QAbstractButton {
 public:
  static constexpr int kSide = 100;
  OwnAvatar(ProviderContainer& container, QWidget* parent);
  CameraBadge* camera() const { return camera_; }
  // Follows the photo of `userId` from now on.
  void showUser(std::int64_t userId);

 protected:
  void paintEvent(QPaintEvent*) override {}

 private:
  ProviderContainer& container_;
  std::int64_t userId_ = 0;
  UserAvatar* avatar_ = nullptr;
  CameraBadge* camera_ = nullptr;
};

// Decoding a picture may take at most this much memory; larger ones are refused before any
// pixel is read.
inline constexpr int kPhotoDecodeLimitMb = 128;

// Why the picture at `path` cannot become a profile photo: the key of the text that says so
// ("profile_photo_unreadable" for a file that is no JPEG, PNG, WebP or BMP picture or does not
// decode, "profile_photo_too_large" for one that needs more than the limit above), or nothing
// when it can be sent. Reads the file; any thread.
std::optional<QString> profilePhotoProblem(const QString& path);

// Sets a new own profile photo: the photo source sheet, then for a picked picture that passes
// the check above SetProfilePhoto with it as a static photo, not public (through guard; a
// refused picture is said in a toast and nothing is sent). The new photo arrives with the
// user's update. Ends quietly when `context` closes meanwhile. UI thread.
QCoro::Task<void> changeProfilePhoto(QWidget* context, ProviderContainer& container);

}  // namespace norvel
