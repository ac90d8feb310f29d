/*
 * Carries the import from question to toast in one coroutine: confirm, pick files, read every
 * card, send once, report. Each co_await lets the view go away, so its result is used only after
 * isStillShown(view) passes again. Cards of all the picked files are gathered before
 * importedContactsOf runs, which makes the import one request: a file that cannot be read ends it
 * with nothing sent. Skipped cards do not stop it; their count joins the final toast.
 */
#include "app/features/contacts/vcard_import.h"

#include "app/core/tdlib/td_client.h"
#include "app/features/contacts/address_book.h"
#include "app/features/contacts/vcard_reader.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/still_shown.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <iterator>

namespace norvel {

namespace {

// Far above any address book's export (a card is a few hundred bytes); a larger file is not
// a contacts file, and is not read into memory.
constexpr qint64 kLargestFile = 64LL * 1024 * 1024;

}  // namespace

QCoro::Task<bool> offerVCardImport(QWidget* context, std::shared_ptr<TelegramAccount> account) {
  // The raw context may dangle after the first wait; from then on only this guarded pointer is
  // used.
  QPointer<QWidget> view(context);
  if (!account || !isStillShown(view)) co_return false;
  const Strings strings = stringsOf(context);
  auto asking = confirm(context, strings.t(u"contacts_no_address_book"),
                        {.message = strings.t(u"contacts_vcard_offer"),
                         .confirmLabel = strings.t(u"contacts_vcard_choose"),
                         .destructive = false});
  const bool yes = co_await asking;
  if (!yes || !isStillShown(view)) co_return false;
  auto picking = pickFiles(view.data());
  const std::optional<QStringList> files = co_await picking;
  if (!files || files->isEmpty() || !isStillShown(view)) co_return false;

  std::vector<AddressBookEntry> entries;
  int skipped = 0;
  // One total over all files: two files with 2 and 1 unreadable cards give skipped = 3.
  for (const QString& path : *files) {
    QFile file(path);
    // The size is checked before the file is opened, so an oversized file is refused without
    // reading a byte.
    if (file.size() > kLargestFile || !file.open(QIODevice::ReadOnly)) {
      showToast(view, strings.t(u"contacts_vcard_unreadable", {{QStringLiteral("name"), QFileInfo(path).fileName()}}));
      co_return false;
    }
    VCardContents contents = readVCards(file.readAll());
    skipped += contents.skipped;
    std::move(contents.entries.begin(), contents.entries.end(), std::back_inserter(entries));
  }
  const auto contacts = importedContactsOf(entries);
  entries.clear();
  const QString skippedText =
      skipped > 0 ? strings.t(u"contacts_vcard_skipped", {{QStringLiteral("n"), QString::number(skipped)}}) : QString();
  if (contacts.empty()) {
    QString text = strings.t(u"contacts_vcard_empty");
    if (!skippedText.isEmpty()) text += u'\n' + skippedText;
    showToast(view, text);
    co_return false;
  }

  std::optional<std::shared_ptr<const td_api::ImportedContacts>> imported;
  try {
    // The lambda captures locals by reference, which holds because this coroutine's frame outlives
    // the awaited task.
    auto importing = guard(view.data(), [&] { return account->send(td_api::ImportContacts(contacts)); });
    imported = co_await importing;
  } catch (...) {
    // Not TDLib's (the account went away, say): the generic error.
    if (isStillShown(view)) showToast(view, errorText(view.data(), std::current_exception()));
    co_return false;
  }
  // A view that closed during the request yields false even if TDLib has already added the
  // contacts.
  if (!isStillShown(view) || !imported || !*imported) co_return false;
  const auto& ids = (*imported)->userIds;
  // TDLib returns one user id per contact sent, 0 for a number without an account: ids 7, 0, 9
  // give found = 2 of 3.
  const auto found = std::count_if(ids.begin(), ids.end(), [](std::int64_t id) { return id != 0; });
  QString text = strings.t(u"contacts_vcard_imported", {{QStringLiteral("n"), QString::number(contacts.size())},
                                                        {QStringLiteral("found"), QString::number(found)}});
  if (!skippedText.isEmpty()) text += u'\n' + skippedText;
  showToast(view, text);
  co_return true;
}

}  // namespace norvel
