#pragma once

namespace norvel {

class DestinationTable;

// Registers the chat settings (routes::settings::Appearance), power saving (kPowerSaving),
// the chat background (kWallpaper; "chat_id" optional: that chat's background, else the app-wide
// one; also under the chat menu's routes::chat::Wallpaper) and the profile colours (kProfileColours;
// "chat_id" optional: that chat's colours, else the user's own). Called after
// addSettingsDestinations, whose placeholders these replace.
void addAppearanceDestinations(DestinationTable& table);

}  // namespace norvel
