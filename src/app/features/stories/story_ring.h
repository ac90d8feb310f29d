#pragma once

#include "app/features/stories/story_types.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QRectF>

#include <memory>
#include <vector>

class QPainter;

namespace norvel {

// Whether any story of the chat is newer than the last one the user read.
bool hasUnreadStories(const td_api::ChatActiveStories& entry);
// The index of the first story newer than the last read one, else 0.
int firstUnreadStoryIndex(const td_api::ChatActiveStories& entry);
// The entries that hold at least one story, in their order: the viewer never has to look at an
// empty entry. `index` (an index into `entries`) is moved to the same entry in the result, or
// to the next kept one after it, else to the last kept one; -1 when nothing is kept.
std::vector<ActiveStoriesPtr> playableEntries(const std::vector<ActiveStoriesPtr>& entries, int& index);

// The ring drawn round a story avatar inside `box`, `width` wide: unread, a sweep of the
// theme's primary colour through two fixed greens and back; read, the divider colour.
void paintStoryRing(QPainter& painter, const QRectF& box, bool unread, double width, const Theme& theme);

}  // namespace norvel
