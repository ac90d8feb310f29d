#pragma once

#include "app/features/settings/privacy_lists.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <vector>

class QToolButton;

namespace norvel {

// The account's close friends, chosen by ticking contacts. On opening it reads the contacts and
// then the current close friends (one failure shows its error and leaves the page loading, with
// "done" off); the rows are the contacts in TDLib's order, ticked when chosen. A tick changes
// only the page's choice; "done" sends the whole choice in the order it was made (close
// friends who are no contacts stay in it) and closes the page once the network took it.
// Leaving by the back button sends nothing. Pushed on a navigator; UI thread only.
class CloseFriendsScreen final : public PrivacyListPage {
 public:
  static constexpr std::int64_t kHintRow = -1;

  CloseFriendsScreen(ProviderContainer& container, const QWidget* context);

  QToolButton* doneButton() const { return done_; }
  const std::vector<std::int64_t>& chosen() const { return chosen_; }
  bool loaded() const { return contacts_.has_value(); }
  void toggle(std::int64_t userId);

  QCoro::Task<void> _load();
  QCoro::Task<void> _save();

 private:
  void showContacts();

  QToolButton* done_ = nullptr;
  std::optional<std::vector<std::int64_t>> contacts_;
  std::vector<std::int64_t> chosen_;  // in the order chosen, each id once
};

}  // namespace norvel
