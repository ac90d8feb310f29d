#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/picked_photo.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

namespace norvel {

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

// Sets a new own profile photo: the photo source sheet, then for a picked picture that passes
// the check above SetProfilePhoto with it as a static photo, not public (through guard; a
// refused picture is said in a toast and nothing is sent). The new photo arrives with the
// user's update. Ends quietly when `context` closes meanwhile. UI thread.
QCoro::Task<void> changeProfilePhoto(QWidget* context, ProviderContainer& container);

}  // namespace norvel
