#pragma once

#include "app/core/api/market_models.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace norvel {

class BusyButton;
class FormField;
class LogoButton;

// Creates a shop on the maker's server, or edits one: the logo (uploaded at once, reaching the
// shop when it is saved), the name, the description, the region, the phone and the messaging
// username. Saving checks the name, sends the shop and closes the page with the saved Shop; a
// failed save keeps everything typed, says why (a toast and a line over the button) and lets
// the user save again. Nothing is sent while a save or a logo upload runs, and a second press
// of save meanwhile does nothing. Leaving the page otherwise gives nothing. Opened by pushing;
// UI thread.
class ShopEditScreen final : public SettingsPage {
 public:
  ShopEditScreen(ProviderContainer& container, const QWidget* context, std::optional<Shop> shop);

  FormField* nameField() const { return name_; }
  FormField* descriptionField() const { return description_; }
  FormField* phoneField() const { return phone_; }
  FormField* telegramField() const { return telegram_; }
  QComboBox* regionBox() const { return regionBox_; }
  BusyButton* saveButton() const { return save_; }
  const QString& logo() const { return logo_; }
  const QString& region() const { return region_; }
  bool saving() const { return saving_; }
  std::optional<double> uploadProgress() const { return uploadProgress_; }
  // The draft the fields make now, as save sends it.
  ShopDraft draft() const;

  QCoro::Task<void> save();
  QCoro::Task<void> pickLogo();

 private:
  void refresh();
  void retext();

  ProviderContainer& container_;
  const std::optional<Shop> shop_;
  QString logo_;
  QString region_;
  bool saving_ = false;
  std::optional<double> uploadProgress_;
  LogoButton* logoButton_ = nullptr;
  QPushButton* pick_ = nullptr;
  FormField* name_ = nullptr;
  FormField* description_ = nullptr;
  QComboBox* regionBox_ = nullptr;
  QLabel* regionCaption_ = nullptr;
  FormField* phone_ = nullptr;
  FormField* telegram_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* saveError_ = nullptr;
  BusyButton* save_ = nullptr;
};

}  // namespace norvel
