#pragma once

#include "app/state/holder_container.h"
#include "app/state/session/account_holders.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace norvel {

class BusySpinner;
class ProviderContainer;
class SettingsPage;
class TelegramAccount;

// Adds `widget` at the end of a settings page's column, above the stretch that closes it.
void appendToPage(QVBoxLayout* body, QWidget* widget);

// The ready account of `container`, or null while there is none.
std::shared_ptr<TelegramAccount> readyAccount(ProviderContainer& container);

template <typename T>
QCoro::Task<T> readFromAccount(Ref ref, QCoro::Task<T> (*read)(TelegramAccount&)) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  auto reading = read(*account);
  co_return co_await reading;
}

// What `read` answers for the signed-in account, as a holder of its own: asked when a view
// first watches it and again after each invalidation, dropped when no view watches it.
//
//   const AsyncProvider<std::shared_ptr<const td_api::Sessions>> sessionsProvider =
//       accountReading("sessionsProvider", &PrivacyActions::sessions);
template <typename T>
AsyncProvider<T> accountReading(const char* name, QCoro::Task<T> (*read)(TelegramAccount&)) {
  return AsyncProvider<T>(name, [read](Ref ref) { return readFromAccount<T>(std::move(ref), read); },
                          {.autoDispose = true});
}

// What a settings page shows in place of its groups until its holder has a value: a centred
// progress indicator while it loads, the failure's text in the hint colour when it failed,
// nothing (no size) once the page shows its value. UI thread.
class LoadStateView final : public QWidget {
 public:
  explicit LoadStateView(const QWidget* context, QWidget* parent = nullptr);
  void showLoading();
  void showError(const QString& text);
  void showNothing();
  bool isLoading() const;
  QLabel* errorLabel() const { return error_; }

 private:
  BusySpinner* spinner_ = nullptr;
  QLabel* error_ = nullptr;
};

// What a list page shows in place of its scrolling column, in the stack's order: a centred
// progress indicator, the failure's text centred in the hint colour (object name
// `<name>_error`), `empty`, and the list of painted cards (`<name>_list`) on the grouped
// background: no frame, no selection, scrolled by the pixel, hover tracked, 6 above the first
// card so that every row keeps its height.
struct CardListStack {
  enum Page { Loading = 0, Error = 1, Empty = 2, List = 3 };
  QStackedWidget* stack = nullptr;
  QLabel* error = nullptr;
  QListView* view = nullptr;
};
CardListStack addCardListStack(SettingsPage* page, QWidget* empty, const QString& name);

}  // namespace norvel
