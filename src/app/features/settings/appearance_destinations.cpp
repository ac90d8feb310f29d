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

std::optional<std::int64_t> chatIdOf(const DestinationRequest& request) {
  const QVariant id = request.params.value(QStringLiteral("chat_id"));
  if (!id.isValid() || id.toLongLong() == 0) return std::nullopt;
  return id.toLongLong();
}

template <typename Screen>
Destination page() {
  Destination destination;
  destination.build = [](const DestinationRequest& request) -> QWidget* {
    return new Screen(request.container, request.from);
  };
  return destination;
}

template <typename Screen>
Destination chatPage() {
  Destination destination;
  destination.build = [](const DestinationRequest& request) -> QWidget* {
    return new Screen(request.container, request.from, chatIdOf(request));
  };
  return destination;
}

}  // namespace

void addAppearanceDestinations(DestinationTable& table) {
  const auto name = [](const char* n) { return QString::fromLatin1(n); };
  table.add<routes::settings::Appearance>(page<AppearanceScreen>())
      .add<routes::settings::PowerSaving>(page<PowerSavingScreen>())
      .add<routes::settings::Wallpaper>(chatPage<WallpaperScreen>())
      .add<routes::chat::Wallpaper>(chatPage<WallpaperScreen>())
      .add<routes::settings::ProfileColours>(chatPage<ProfileColorsScreen>());
}

}  // namespace norvel
