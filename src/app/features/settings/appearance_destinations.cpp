/*
 * Maps the routes of the appearance settings to their pages. Pages that know no chat are made by
 * screenPage; the wallpaper and colour pages go through chatPage, which turns the route's chat
 * into one optional id for the screen's constructor.
 */
#include "app/features/settings/appearance_destinations.h"

#include "app/features/chat/chat_menu.h"
#include "app/features/settings/appearance_screen.h"
#include "app/features/settings/power_saving_screen.h"
#include "app/features/settings/profile_colors_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/wallpaper_screen.h"
#include "app/routes/chat.h"
#include "app/routes/settings.h"
#include "app/widgets/destinations.h"

#include <optional>

namespace norvel {

namespace {

// A page of `chat`'s setting, else of the app-wide one; a chat of id 0 is none.
template <typename Screen>
auto chatPage() {
  return [](const auto& request) -> QWidget* {
    std::optional<std::int64_t> chatId;
    // Chosen at compile time: a chat that offers has_value() is an optional and is tested before
    // its id is read, any other is read directly. Either way an id of 42 is passed on as 42, and 0
    // leaves chatId empty.
    if constexpr (requires { request.route.chat.value(); request.route.chat.has_value(); }) {
      if (request.route.chat && request.route.chat->value() != 0) chatId = request.route.chat->value();
    } else if (request.route.chat.value() != 0) {
      chatId = request.route.chat.value();
    }
    return new Screen(request.container, request.from, chatId);
  };
}

}  // namespace

void addAppearanceDestinations(DestinationTable& table) {
  table.add<routes::settings::Appearance>(screenPage<AppearanceScreen>())
      .add<routes::settings::PowerSaving>(screenPage<PowerSavingScreen>())
      .add<routes::settings::Wallpaper>(chatPage<WallpaperScreen>())
      .add<routes::chat::Wallpaper>(chatPage<WallpaperScreen>())
      .add<routes::settings::ProfileColours>(chatPage<ProfileColorsScreen>());
}

}  // namespace norvel
