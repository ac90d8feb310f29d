/*
 * Provides an address book whose calls all fail, and turns address-book entries into the contacts
 * TDLib imports.
 */
#include "app/features/contacts/address_book.h"

#include "tdlib_ex/td_api.h"

namespace norvel {

QCoro::Task<AddressBookAccess> DesktopAddressBook::requestAccess() {
  throw AddressBookUnavailable();
  // Never reached, but co_return makes the function a coroutine, so the exception is kept in the
  // task and thrown where it is awaited, not at the call.
  co_return AddressBookAccess::NotDetermined;
}

QCoro::Task<std::vector<AddressBookEntry>> DesktopAddressBook::readAll() {
  throw AddressBookUnavailable();
  co_return std::vector<AddressBookEntry>{};
}

const Provider<std::shared_ptr<AddressBook>> addressBookProvider("addressBookProvider",
                                                                 [](Ref&) -> std::shared_ptr<AddressBook> {
                                                                   return std::make_shared<DesktopAddressBook>();
                                                                 });

std::vector<std::shared_ptr<const td_api::ImportedContact>> importedContactsOf(
    const std::vector<AddressBookEntry>& entries) {
  std::vector<std::shared_ptr<const td_api::ImportedContact>> contacts;
  for (const AddressBookEntry& entry : entries) {
    // A last name alone counts as structured: "Lee" with no first name gives an empty first name,
    // not the display name. An entry without numbers adds no contact.
    const bool structured = !entry.firstName.isEmpty() || !entry.lastName.isEmpty();
    const std::string first = (structured ? entry.firstName : entry.displayName).toStdString();
    const std::string last = entry.lastName.toStdString();
    for (const QString& number : entry.phoneNumbers) {
      contacts.push_back(std::make_shared<td_api::ImportedContact>(number.toStdString(), first, last, nullptr));
    }
  }
  return contacts;
}

}  // namespace norvel
