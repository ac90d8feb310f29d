#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/subscription.h"
#include "app/l10n/strings.h"
#include "app/state/history/contact_changes.h"
#include "app/state/holder_container.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

namespace norvel {

class Avatar;
class BusySpinner;
class DestinationTable;
class SettingsGroup;
class SettingsRow;
class TelegramAccount;
class ToolRowDelegate;

// ---- the ID finder --------------------------------------------------------------------------

// What the ID finder looks up for an input: without surrounding white space and one leading
// "@", or "http://" or "https://" optionally, the network's first short-link host and "/"
// (scheme and host in lower case, as written). Empty: nothing to look up.
QString idFinderQuery(const QString& input);

struct IdFinderResult {
  std::shared_ptr<const td_api::Chat> chat;
  std::shared_ptr<const td_api::User> user;
};
// Looks up a query of idFinderQuery: a whole number up to 0 is a chat id (GetChat), a positive
// one a user id (the user, then the private chat with them); anything else a username
// (SearchPublicChat, and the user of a private chat). A TDLib refusal ends the lookups and
// keeps what was found before it; other failures pass on.
QCoro::Task<IdFinderResult> findById(std::shared_ptr<TelegramAccount> account, QString query);

// Finds a user or chat by numeric id, username or public link: the field (focused, searching
// when submitted), a progress indicator in place of the search button while a search runs,
// "nothing_found" when no chat came, and the card of what was found: the avatar, title and
// "@username · status" of a user, the id to copy, "open_chat" and the profile. A later search
// replaces an earlier one still running. UI thread only.
class IdFinderScreen final : public SettingsPage {
 public:
  IdFinderScreen(ProviderContainer& container, const QWidget* context);

  QLineEdit* field() const { return field_; }
  bool searching() const { return searching_; }
  bool notFound() const { return notFound_; }
  const IdFinderResult& found() const { return found_; }
  // The id the card shows and copies (empty without a result).
  QString shownId() const;
  // The subtitle of the card's header.
  QString shownSubtitle() const;

  // Runs one search for the field's text.
  QCoro::Task<void> _search();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showState();
  void copyId();

  ProviderContainer& container_;
  Strings strings_;
  QLineEdit* field_ = nullptr;
  QToolButton* searchButton_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  QLabel* nothingFound_ = nullptr;
  SettingsGroup* card_ = nullptr;
  Avatar* avatar_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  SettingsRow* idRow_ = nullptr;
  IdFinderResult found_;
  bool searching_ = false;
  bool notFound_ = false;
  int generation_ = 0;
};

// ---- the painted user rows of the tool lists ---------------------------------------------------

// One row of a tool list: a user's row, or the hint under the card.
struct ToolRow {
  enum class Kind { User, Hint };
  std::int64_t id = 0;
  Kind kind = Kind::User;
  std::int64_t userId = 0;
  QString name;
  QString line;  // under the name
  bool lineIsPrimary = false;
  int lineCount = 1;   // how many lines the line may take
  QString trailing;    // on the right in the hint colour (a date)
  bool first = false;  // the card's top corners
  bool last = false;   // the card's bottom corners
  friend bool operator==(const ToolRow&, const ToolRow&) = default;
};

class ToolRowsModel final : public RowListModel<ToolRow> {
 public:
  using RowListModel::RowListModel;

 protected:
  void rebuild() override {}
  QVariant rowData(const ToolRow& row, int role) const override;
};

// The page of a tool list: the title bar over a stack of the list, a centred progress
// indicator, a centred error text and an empty view. UI thread only.
class ToolListPage : public SettingsPage {
 public:
  enum class Showing { Loading, Error, Empty, List };

  ToolListPage(ProviderContainer& container, PageTitle title, QWidget* empty, const QWidget* context);

  QListView* listView() const { return view_; }
  ToolRowsModel* model() const { return model_; }
  Showing showing() const;

 protected:
  void showList(std::vector<ToolRow> rows);
  void showLoading();
  void showFailure(const QString& text);
  // Opens the private chat with the user of a tapped row.
  virtual void rowTapped(std::int64_t userId);

  ProviderContainer& container_;
  Strings strings_;

 private:
  QStackedWidget* stack_ = nullptr;
  QListView* view_ = nullptr;
  ToolRowsModel* model_ = nullptr;
  ToolRowDelegate* delegate_ = nullptr;
  QLabel* error_ = nullptr;
};

// Opens the private chat with a user through guard (a refusal is shown and nothing opens), and
// then the chat while `context` is still shown.
QCoro::Task<void> _openUserChat(QWidget* context, ProviderContainer& container, std::int64_t userId);

// ---- contact changes ----------------------------------------------------------------------------

// The account's log of its contacts' profile changes, newest first, with a clear button in the
// title bar (asks first); rebuilt whenever the log's revision moves. A row opens the chat.
class ContactChangesScreen final : public ToolListPage {
 public:
  ContactChangesScreen(ProviderContainer& container, const QWidget* context);

  // The text of one change.
  static QString _describe(const ContactChange& change, const Strings& strings);
  // The rows for `changes` (newest first) over `account`'s users, dates in `language`.
  static std::vector<ToolRow> rowsFor(const std::vector<ContactChange>& changes, TelegramAccount& account,
                                      const Strings& strings);
  QToolButton* clearButton() const { return clear_; }

 private:
  void showChanges();
  QCoro::Task<void> clear();

  std::shared_ptr<TelegramAccount> account_;
  ContactChangeLog* log_ = nullptr;
  QToolButton* clear_ = nullptr;
  Subscription revision_;
};

// ---- online contacts ----------------------------------------------------------------------------

// The names of users as a list shows and sorts them, kept per user object: a rebuild after a
// status update builds the texts of the users that changed only.
class ContactNames {
 public:
  struct Names {
    QString shown;  // TelegramAccount::userName
    QString key;    // the same in lower case
  };
  const Names& of(const std::shared_ptr<const td_api::User>& user, const TelegramAccount& account);

 private:
  std::unordered_map<std::int64_t, std::pair<std::shared_ptr<const td_api::User>, Names>> kept_;
};

// The contacts of `ids` whose status is online with an expiry after `nowSeconds`, sorted by
// their names in lower case; users the account does not know are left out. `names` keeps the
// names between calls (none: they are built for this call).
std::vector<std::shared_ptr<const td_api::User>> onlineContactsOf(const std::vector<std::int64_t>& ids,
                                                                  const TelegramAccount& account,
                                                                  std::int64_t nowSeconds,
                                                                  ContactNames* names = nullptr);

// The contacts that are online now, following the account's users; each listed contact goes
// when its online status expires, even when no update says so (one timer at the earliest
// expiry, on the account's clock).
class OnlineContactsScreen final : public ToolListPage {
 public:
  OnlineContactsScreen(ProviderContainer& container, const QWidget* context);
  // Whether the expiry timer is set.
  bool expiryPending() const { return static_cast<bool>(expiry_); }

 private:
  void showContacts();

  AsyncValue<std::vector<std::int64_t>> contacts_;
  ContactNames names_;
  Clock::TimerHandle expiry_;
};

// Registers the four tool pages of the settings home under their names.
void addToolDestinations(DestinationTable& table);

}  // namespace norvel
