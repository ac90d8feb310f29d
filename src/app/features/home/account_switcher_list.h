#pragma once

#include "app/state/holder_container.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace norvel {

class SettingsGroup;

// The account slots in one untitled group: a row per slot (initials of its label or id, the
// label or "account" and the id, a check mark on the active one) and, while fewer than five
// exist, "add_account". A tap first closes the surface showing the list (`closeSurface`: the
// drawer or the sheet), then switches to the slot or adds one. Follows the slots.
class AccountSwitcherList final : public QWidget {
 public:
  AccountSwitcherList(ProviderContainer& container, std::function<void()> closeSurface, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();

  ProviderContainer& container_;
  std::function<void()> closeSurface_;
  QVBoxLayout* column_;
  SettingsGroup* group_ = nullptr;
  bool shown_ = false;
};

// The account switcher as a bottom sheet, for the home shell's profile item.
QWidget* buildAccountSwitcherSheet(ProviderContainer& container);

}  // namespace norvel
