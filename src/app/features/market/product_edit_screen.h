#pragma once

#include "app/core/api/market_models.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace norvel {

class BusyButton;
class FormField;
class SettingsRow;

// Creates a product in one of the owner's shops on the maker's server, or edits or deletes
// one: a gallery of up to 10 photos and videos (MP4 of at most 60 s, checked before they go up)
// that go up while the user edits (the first photo is the cover), the title, a category, the price and the old price, the initial stock (new
// products only; the warehouse records the stock of existing ones), the article number, the
// description and whether the product is shown. Saving checks the form, waits for no upload
// and closes the page once the server kept the product; a failed save keeps everything typed
// and says why under the field it concerns. A second press of save while one runs does
// nothing. Uploads, a save or a delete that end after the page closed change nothing. Opened
// by pushing with the shop's id and, to edit, the product; gives nothing. UI thread.
class ProductEditScreen final : public SettingsPage {
 public:
  static constexpr int kMaxMedia = 10;

  // One place of the gallery: its media once uploaded, none while it goes up.
  struct Slot {
    int key = 0;
    std::optional<MediaItem> item;
    bool isVideo = false;
    double progress = 0;
  };

  ProductEditScreen(ProviderContainer& container, const QWidget* context, QString shopId,
                    std::optional<Product> product);

  // The category ids the drop-down offers after "none", in order.
  static const QStringList& categoryIds();

  const std::vector<Slot>& slots() const { return slots_; }
  bool uploading() const;
  bool saving() const { return saving_; }
  const QString& category() const { return category_; }
  FormField* field(const QString& name) const;
  QComboBox* categoryBox() const { return categoryBox_; }
  SettingsRow* activeRow() const { return active_; }
  BusyButton* saveButton() const { return save_; }
  QLabel* mediaCounter() const { return counter_; }
  QLabel* mediaError() const { return mediaError_; }
  QLabel* saveError() const { return saveError_; }
  QToolButton* deleteButton() const { return delete_; }
  // The draft the form makes now, as save sends it.
  ProductDraft draft() const;

  QCoro::Task<void> save();
  QCoro::Task<void> addPhotos();
  QCoro::Task<void> addVideo();
  QCoro::Task<void> remove();
  // The slot menu's actions.
  void makeCover(int key);
  void removeSlot(int key);

 private:
  QCoro::Task<void> uploadOne(QString path, bool isVideo);
  QCoro::Task<void> openSlotMenu(int key);
  void rebuildGallery();
  void refresh();
  void retext();
  Slot* slot(int key);

  ProviderContainer& container_;
  const QString shopId_;
  const std::optional<Product> product_;
  std::vector<Slot> slots_;
  QString category_;
  bool saving_ = false;
  bool deleting_ = false;
  int nextKey_ = 1;
  QWidget* galleryRow_ = nullptr;
  QHBoxLayout* galleryLayout_ = nullptr;
  QLabel* mediaTitle_ = nullptr;
  QLabel* counter_ = nullptr;
  QLabel* mediaError_ = nullptr;
  FormField* title_ = nullptr;
  QLabel* categoryCaption_ = nullptr;
  QComboBox* categoryBox_ = nullptr;
  FormField* price_ = nullptr;
  FormField* oldPrice_ = nullptr;
  FormField* initialStock_ = nullptr;
  QWidget* stockBox_ = nullptr;
  FormField* sku_ = nullptr;
  FormField* description_ = nullptr;
  SettingsRow* active_ = nullptr;
  QLabel* saveError_ = nullptr;
  BusyButton* save_ = nullptr;
  QToolButton* delete_ = nullptr;
};

}  // namespace norvel
