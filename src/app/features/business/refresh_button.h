#pragma once

#include <functional>

class QToolButton;

namespace norvel {

class SettingsPage;

// A refresh button at the end of `page`'s bar that calls `reload` when clicked, its tooltip the
// "retry" text in the page's language. The page draws its icon. UI thread; `page` owns the button.
QToolButton* addRefreshButton(SettingsPage& page, std::function<void()> reload);

}  // namespace norvel
