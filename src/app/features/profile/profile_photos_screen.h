#pragma once

#include "app/core/ids.h"
#include "app/features/media/photo_viewer.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QToolButton;

namespace norvel {

class PhotoPage;
class TelegramAccount;

// The size of a chat photo with the greatest area (of equal areas the earlier); null without sizes.
std::shared_ptr<const td_api::PhotoSize> largestPhotoSize(const td_api::ChatPhoto& photo);

// A user's profile photos, one page each on black, in TDLib's order: the largest size of the
// photo shown, fitted and zoomable (wheel, pinch, double click), its minithumbnail until it is
// downloaded. The bar reads "i / n"; for the user's own photos it offers delete (confirmed;
// afterwards the list is read again and the first photo shown, also after a refusal), for
// another user's report. Loads the first 100 once when opened; a failed load reads as no photos.
// Pages turn with the side buttons, the arrow keys and a sideways fling. UI thread.
class ProfilePhotosScreen final : public QWidget {
 public:
  ProfilePhotosScreen(ProviderContainer& container, UserId userId, ChatId chatId, QWidget* parent = nullptr);

  // Nothing until the first load ended.
  const std::optional<std::vector<std::shared_ptr<const td_api::ChatPhoto>>>& photos() const { return photos_; }
  int index() const { return index_; }
  void setIndex(int index);
  QString title() const;
  // "loading", "empty" or "photo".
  QString showing() const;
  QToolButton* deleteButton() const { return delete_; }
  QToolButton* reportButton() const { return report_; }
  PhotoPage* page() const { return page_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QCoro::Task<void> load();
  QCoro::Task<void> remove();
  QCoro::Task<void> report();
  void showPage();
  void place();

  ProviderContainer& container_;
  UserId userId_;
  ChatId chatId_;
  std::shared_ptr<TelegramAccount> account_;
  std::optional<std::vector<std::shared_ptr<const td_api::ChatPhoto>>> photos_;
  int index_ = 0;
  PhotoPage* page_ = nullptr;
  QWidget* spinner_ = nullptr;
  QToolButton* back_ = nullptr;
  QToolButton* delete_ = nullptr;
  QToolButton* report_ = nullptr;
  QToolButton* previous_ = nullptr;
  QToolButton* next_ = nullptr;
  DragSpeed drag_;
};

}  // namespace norvel
