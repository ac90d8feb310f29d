#include "app/features/settings/appearance_destinations.h"

#include "app/features/chat/chat_menu.h"
#include "app/features/settings/appearance_screen.h"
#include "app/features/settings/power_saving_screen.h"
#include "app/features/settings/profile_colors_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/wallpaper_screen.h"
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
  namespace d = settings_destinations;
  const auto name = [](const char* n) { return QString::fromLatin1(n); };
  table.add(name(d::kAppearance), page<AppearanceScreen>())
      .add(name(d::kPowerSaving), page<PowerSavingScreen>())
      .add(name(d::kWallpaper), chatPage<WallpaperScreen>())
      .add(chat_destination::wallpaper, chatPage<WallpaperScreen>())
      .add(name(d::kProfileColours), chatPage<ProfileColorsScreen>());
}

}  // namespace norvel
