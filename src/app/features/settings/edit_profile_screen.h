#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QToolButton;

namespace norvel {

class DestinationTable;
class OwnAvatar;
class SettingsRow;
class TelegramAccount;
class ViewWatch;

// Edits the signed-in user's own profile: first and last name, bio (at most 70 characters,
// counted under the field), username (with its "@" prefix), and rows that open the profile
// link, the personal channel and main profile tab pickers, the profile colours, the usernames
// page, the phone number change and the birthday picker. The avatar and its camera badge set a
// new photo.
//
// The fields are filled once, when the page is made, from the user as the account knows them
// then; the bio when the user's full information first arrives, unless the person typed in it
// already. Later changes of the user move only the avatar, the phone row and the usernames row,
// so what the person types is kept through updates and failed saves. The check button of the app
// bar saves (disabled while a save runs) and closes the page when every request succeeded.
// Pushed on a navigator; UI thread only.
class EditProfileScreen final : public SettingsPage {
 public:
  static constexpr int kBioLimit = 70;

  EditProfileScreen(ProviderContainer& container, const QWidget* context);

  QLineEdit* firstNameField() const { return first_; }
  QLineEdit* lastNameField() const { return last_; }
  QLineEdit* bioField() const { return bio_; }
  QLineEdit* usernameField() const { return username_; }
  QLabel* bioCounter() const { return bioCounter_; }
  QToolButton* saveButton() const { return save_; }
  OwnAvatar* avatar() const { return avatar_; }
  // The row of `key`: "profile_link", "personal_channel", "main_profile_tab", "profile_colors",
  // "usernames", "phone" or "birthday".
  SettingsRow* row(const QString& key) const;
  // The remove button at the end of the birthday row (hidden while no birthday is set).
  QAbstractButton* birthdayRemove() const { return birthdayRemove_; }

  // "05.03" for a birthday without a year, "05.03.1990" with one.
  static QString birthdayDigits(const td_api::Birthdate& birthdate);
  // The birthday picker on `today`: January 1 of 110 years ago up to today, opened on the
  // birthday (20 years ago in place of an unknown year), else on January 1 of 20 years ago.
  static DatePickOptions birthdayPicker(const td_api::Birthdate* birthdate, QDate today);
  // The digits and plus signs of what was typed as a phone number.
  static QString phoneDigits(const QString& typed);

  // What the network holds by the last successful steps of a save: a retry sends only what
  // still differs from it.
  struct Saved {
    QString first;
    QString last;
    QString username;
  };

 protected:
  void rereadTexts(const Strings& strings) override;

 private:
  void buildFields(const Strings& strings);
  void buildRows(const Strings& strings);
  void showUser(const std::shared_ptr<const td_api::User>& me);
  void showInfo(ViewWatch& w);
  void showBirthday();
  void setSaving(bool saving);
  void open(RouteOpener page, bool reloadAfter = false);

  QCoro::Task<void> loadInfo();
  QCoro::Task<void> reloadInfo();
  QCoro::Task<void> openThenReload(RouteOpener page, bool reloadAfter);
  QCoro::Task<void> save();
  QCoro::Task<void> pickBirthday();
  QCoro::Task<void> setBirthdate(std::shared_ptr<const td_api::Birthdate> birthdate);
  QCoro::Task<void> changePhoneNumber();

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::User> me_;
  std::shared_ptr<const td_api::UserFullInfo> fullInfo_;
  std::shared_ptr<const td_api::Birthdate> birthdate_;
  std::shared_ptr<Saved> saved_;
  // Whether the bio field holds the network's bio or what the person typed: only then is it
  // sent, so that a page whose full information never came cannot wipe the bio.
  bool bioKnown_ = false;
  bool bioTyped_ = false;
  bool saving_ = false;

  ViewWatch* infoWatch_ = nullptr;
  QToolButton* save_ = nullptr;
  OwnAvatar* avatar_ = nullptr;
  QWidget* header_ = nullptr;
  QLineEdit* first_ = nullptr;
  QLineEdit* last_ = nullptr;
  QLineEdit* bio_ = nullptr;
  QLineEdit* username_ = nullptr;
  QLabel* bioCounter_ = nullptr;
  SettingsRow* personalChannel_ = nullptr;
  SettingsRow* mainTab_ = nullptr;
  SettingsRow* usernames_ = nullptr;
  SettingsRow* phone_ = nullptr;
  SettingsRow* birthday_ = nullptr;
  QAbstractButton* birthdayRemove_ = nullptr;
};

// Registers the profile editing page and the profile photo change under their settings names,
// and, where nothing is registered under them yet, defaults for the profile link, personal
// channel, main tab and usernames destinations it opens (flows that do nothing, a titled page).
void addEditProfileDestinations(DestinationTable& table);

}  // namespace norvel
