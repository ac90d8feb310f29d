#pragma once

#include <QCoro/QCoroTask>

#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;

// Where the desktop has no shared address book to read (AddressBookUnavailable): says so and
// offers to import the contacts of vCard (.vcf) files, the format every address book exports.
// After a confirmation the file-open dialog picks the files; their cards are read strictly
// (readVCards), one contact per phone number as the address-book sync makes them, and added
// with one ImportContacts through guard (added to the account's contacts, never replacing
// what was imported before). A toast tells how many numbers went in, how many of them are on
// Telegram and how many cards could not be read; a file that cannot be read, or holds no
// number, is said so and nothing is sent. Nothing of a card reaches the log. True when TDLib
// took the contacts, so that the caller reloads its list; false in every other outcome and
// when `context` went away during a wait. UI thread.
QCoro::Task<bool> offerVCardImport(QWidget* context, std::shared_ptr<TelegramAccount> account);

}  // namespace norvel
