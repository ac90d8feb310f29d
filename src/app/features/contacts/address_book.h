#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

// The device's address book as the contacts sync reads it. Linux desktops have no address-book
// service a program may ask for access to, so the default answers every access request with
// AddressBookUnavailable (the sync then offers a vCard file, vcard_import.h); tests and other
// platforms install an AddressBook of their own through addressBookProvider.
namespace norvel {

// What the user allowed the program to do with the address book.
enum class AddressBookAccess { Granted, Limited, Denied, PermanentlyDenied, Restricted, NotDetermined };

// One person of the address book, as the platform gives it: the display name, the structured
// first and last name (either may be empty) and the phone numbers exactly as stored.
struct AddressBookEntry {
  QString displayName;
  QString firstName;
  QString lastName;
  QStringList phoneNumbers;
  bool operator==(const AddressBookEntry&) const = default;
};

// The platform's address book. Both calls may fail (a platform without one, a database that
// cannot be read); callers catch what they throw. UI thread.
class AddressBook {
 public:
  virtual ~AddressBook() = default;
  virtual QCoro::Task<AddressBookAccess> requestAccess() = 0;
  virtual QCoro::Task<std::vector<AddressBookEntry>> readAll() = 0;
};

// The failure of an address book that does not exist on this platform.
class AddressBookUnavailable : public std::runtime_error {
 public:
  AddressBookUnavailable() : std::runtime_error("no address book on this platform") {}
};

// The Linux default: every access request fails with AddressBookUnavailable, and so does
// reading.
class DesktopAddressBook final : public AddressBook {
 public:
  QCoro::Task<AddressBookAccess> requestAccess() override;
  QCoro::Task<std::vector<AddressBookEntry>> readAll() override;
};

// The address book of the program; a DesktopAddressBook unless overridden.
extern const Provider<std::shared_ptr<AddressBook>> addressBookProvider;

// The contacts to import for `entries`: one per phone number, in address-book order and each
// entry's number order; the first name is the structured one, else (when the entry has no
// structured name at all) the display name; the last name the structured one; no note.
std::vector<std::shared_ptr<const td_api::ImportedContact>> importedContactsOf(
    const std::vector<AddressBookEntry>& entries);

}  // namespace norvel
