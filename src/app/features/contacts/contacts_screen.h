#pragma once

#include "app/features/contacts/contacts_model.h"
#include "app/features/contacts/prefix_search.h"
#include "app/l10n/strings.h"
#include "app/routes/contacts.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;

namespace norvel {

class AppBar;
class BrandTabBar;
class ContactRowDelegate;
class DestinationTable;
class SettingsGroup;
class SettingsRow;

// The ids of the account's contacts, in TDLib's order (GetContacts). Released when no page
// watches it, so each newly opened page loads them afresh; invalidated after an import.
extern const AsyncProvider<std::vector<std::int64_t>> contactsProvider;

// The account's contacts with a search field, an order by last seen or by name, shortcuts and
// the contacts whose birthday is close. One screen, one mode:
//
//   Plain     the contacts tab of the narrow home and the drawer's "contacts" page: invite,
//             add by phone and sync, then the birthdays; a row opens the private chat;
//   Compose   the compose button's "new message": new group and new channel; a row opens the chat;
//   NewGroup  choose the members of a new group; the forward button opens the group form;
//   PickOne   a picker that closes with the tapped User;
//   PickMany  a picker that closes with the chosen ids (the forward button, once one is chosen).
//
// The list is one QListView over a ContactsModel: the search field and the shortcut and
// birthday groups are widgets lying over their entries, the caption and the users are painted
// rows. Every change of the contacts, of the users (names, statuses) or of the page's own
// state rebuilds the entries; the search field keeps its text and focus. A search sends
// SearchContacts at each change of the field; only the answer for the current query counts.
// TDLib's word-prefix search of a new query runs off the UI thread (prefixSearchProvider): the
// list shows the name, phone and server matches at once and the word-prefix matches when their
// answer comes, if the query is still the current one.
// The sync, add-by-phone and invite operations run from the plain mode's shortcut rows.
//
// When the contacts fail to load, the page shows the error and loads again once the
// connection comes back to ready. Made by the destinations as a page; every continuation after
// a request checks that the page is still shown. UI thread.
class ContactsScreen final : public QWidget {
 public:
  enum class Mode { Plain, Compose, NewGroup, PickOne, PickMany };

  // `bottomInset`: room kept free under the list (the narrow home's floating bar).
  ContactsScreen(ProviderContainer& container, Mode mode, const QWidget* context, int bottomInset = 0);
  ~ContactsScreen() override;

  Mode mode() const { return mode_; }
  bool choosing() const { return mode_ == Mode::NewGroup || mode_ == Mode::PickMany; }
  const QString& query() const { return query_; }
  const std::vector<std::int64_t>& selected() const { return selected_; }
  bool syncing() const { return syncing_; }
  bool sortByName() const { return sortByName_; }

  QLineEdit* searchField() const { return search_; }
  QListView* list() const { return list_; }
  ContactsModel* model() const { return model_; }
  // The text shown instead of the list when the contacts failed to load (hidden otherwise).
  QLabel* errorLabel() const { return error_; }
  // Beside the failure's words: loads the contacts again.
  QAbstractButton* retryButton() const { return retry_; }
  QAbstractButton* forwardButton() const { return forward_; }
  QAbstractButton* orderButton() const { return order_; }
  // A shortcut row by its text key ("invite_friends", "new_group", ...), or null.
  SettingsRow* shortcutRow(const QString& key) const;
  SettingsGroup* birthdaysGroup() const { return birthdays_; }
  // The users shown now, in order.
  std::vector<UserPtr> shownUsers() const;
  // The top bar: a BrandTabBar in the plain and pick-many modes, else an AppBar.
  QWidget* topBar() const { return bar_; }
  // The page's filter: how often TDLib's word-prefix search was asked, how many users' search
  // texts were built and how often the filter itself ran.
  const ContactFilter& filter() const { return filter_; }
  int prefixSearches() const { return filter_.prefixSearches(); }

  // The search field changed.
  void onQuery(const QString& text);
  void toggleOrder();
  // A row or its tick box was tapped.
  QCoro::Task<void> onUserTap(UserPtr user);
  // The forward button.
  QCoro::Task<void> next();
  QCoro::Task<void> hideBirthdays();
  // The plain mode's shortcuts: sync the address book (where the desktop has none, import a
  // vCard file instead), add a contact by phone, invite.
  QCoro::Task<void> importPhoneContacts();
  QCoro::Task<void> addByPhone();
  QCoro::Task<void> invite();

  // Builds the entries anew from the holders and the page's state.
  void rebuild();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildShortcuts(const Strings& strings);
  // Sets every text the page shows from strings_ (the window's language changed).
  void rereadTexts();
  void buildBirthdays();
  void headerChanged(ContactsEntry::Kind kind);
  void setSyncing(bool syncing);
  void placeForward();
  void openChatOf(std::int64_t chatId);
  QCoro::Task<void> search(QString query);
  void askPrefixes(const PrefixSearch::Texts& texts, const std::string& query);
  QCoro::Task<void> openPrivate(std::int64_t userId);
  std::shared_ptr<TelegramAccount> account() const;

  ProviderContainer& container_;
  Strings strings_;  // the texts of the window the page opens in, taken before it has a parent
  Mode mode_;
  int bottomInset_;
  QString query_;
  std::unordered_set<std::int64_t> found_;
  std::vector<std::int64_t> selected_;
  bool syncing_ = false;
  bool importing_ = false;  // a sync runs, its access request included
  bool sortByName_ = false;
  bool focused_ = false;

  AsyncValue<std::vector<std::int64_t>> contacts_;
  std::shared_ptr<PrefixSearch> prefixSearch_;
  ContactFilter filter_;
  std::vector<std::shared_ptr<const td_api::CloseBirthdayUser>> shownBirthdays_;

  QWidget* bar_ = nullptr;
  QAbstractButton* order_ = nullptr;
  QStackedLayout* body_ = nullptr;
  QWidget* spinner_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* errorPage_ = nullptr;
  QAbstractButton* retry_ = nullptr;
  QListView* list_ = nullptr;
  ContactsModel* model_ = nullptr;
  ContactRowDelegate* delegate_ = nullptr;
  QWidget* searchBox_ = nullptr;
  QLineEdit* search_ = nullptr;
  SettingsGroup* shortcuts_ = nullptr;
  SettingsGroup* birthdays_ = nullptr;
  SettingsRow* syncRow_ = nullptr;
  QAbstractButton* forward_ = nullptr;
};

// The modes as destinations: the narrow home's contacts tab (plain, its bottom bar's room
// below), the compose button's new message (compose), the drawer's contacts and new group
// pages, and the two pickers. Added after the new chat forms, whose compose page it replaces.
void addContactsDestinations(DestinationTable& table);

}  // namespace norvel
