#pragma once

#include <QString>

namespace norvel {

class DestinationTable;

// The story posting flow: the stories bar's add tile and own tile open it, and so does the home
// drawer's add-story entry (by the same name).
inline const QString kPostStory = QStringLiteral("stories.post");

// The stories bar above the main chat list and the stack in the home's app bar, in place of the
// home's empty boxes of those names.
void addStoryDestinations(DestinationTable& table);

}  // namespace norvel
