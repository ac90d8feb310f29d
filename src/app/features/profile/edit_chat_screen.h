#pragma once

#include "app/core/ids.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace norvel {

class TelegramAccount;

// Edits a group's or channel's title, description and photo. The title starts as the cached
// chat's; the description is filled once from the profile's details, unless the person typed
// into it first. The check button sends the changed title, then the description (only once it
// was filled or typed, so details that never came cannot wipe it), reads the profile's details
// again and closes the page; a title of blanks only is refused beside the field and sends
// nothing. The avatar's camera picks a photo, checked before it is sent. Requests go through
// guard; nothing happens on the page after it is closed. Pushed on a navigator; UI thread.
class EditChatScreen final : public SettingsPage {
 public:
  EditChatScreen(ProviderContainer& container, const QWidget* context, ChatId chatId);

  QLineEdit* titleField() const { return title_; }
  QPlainTextEdit* descriptionField() const { return description_; }
  QToolButton* saveButton() const { return save_; }
  // The line under the title field that says it must not be blank (hidden otherwise).
  QLabel* titleError() const { return titleError_; }
  QAbstractButton* photoButton() const { return photo_; }

  QCoro::Task<void> save();
  QCoro::Task<void> changePhoto();

 private:
  void fillDescription(const QString& about);

  ProviderContainer& container_;
  ChatId chatId_;
  std::shared_ptr<TelegramAccount> account_;
  QAbstractButton* photo_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLabel* titleError_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QToolButton* save_ = nullptr;
  bool descriptionLoaded_ = false;
  bool descriptionEdited_ = false;
  bool filling_ = false;
  bool saving_ = false;
};

}  // namespace norvel
