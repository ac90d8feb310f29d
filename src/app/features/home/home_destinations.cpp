/*
 * Fills the destination table with the home's routes, so that callers open them by route type
 * without knowing the widgets behind them. Opening a chat is a flow without a page of its own; the
 * others build a widget or run a menu.
 */
#include "app/features/home/home_destinations.h"

#include "app/features/home/chat_actions_menu.h"
#include "app/features/home/ghost_mode_button.h"
#include "app/features/home/home_drawer.h"
#include "app/features/home/home_piece.h"
#include "app/features/home/open_chat.h"
#include "app/features/home/shared_profile_sync.h"
#include "app/features/home/suggested_action_banner.h"
#include "app/routes/home.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/ui_theme.h"

namespace norvel {

// The widget has no parent, so it belongs to the caller until it is placed.
QWidget* emptyHomePiece() {
  auto* box = new QWidget;
  box->setFixedSize(0, 0);
  return box;
}

void addHomeDestinations(DestinationTable& table) {
  // The body never suspends: openChat() is called and the task is already finished when it
  // returns.
  table.add<routes::home::OpenChat>([](RouteRequest<routes::home::OpenChat> request) -> QCoro::Task<void> {
    openChat(request.from, request.route.chat, request.route.message);
    co_return;
  });
  table.add<routes::home::ChatActions>(runChatActions);
  table.add<routes::home::SuggestedActionBanner>(screenPage<SuggestedActionBanner>());
  table.add<routes::home::GhostButton>([](const RouteRequest<routes::home::GhostButton>& request) -> QWidget* {
    if (request.route.disc) {
      return new GhostModeButton(
          request.container, [](const QWidget* w) { return brandHeaderInk(themeOf(w)); }, GhostModeButton::Style::Disc);
    }
    return new GhostModeButton(
        request.container, [](const QWidget* w) { return themeOf(w).hint; }, GhostModeButton::Style::Plain);
  });
  addDrawerDestinations(table);
}

// The function given here does nothing, so callers can call it without testing it for empty.
const Provider<SharedProfileSync> sharedProfileSyncProvider("sharedProfileSyncProvider", [](Ref&) -> SharedProfileSync {
  return [](ProviderContainer&, const td_api::User&) {};
});

}  // namespace norvel
