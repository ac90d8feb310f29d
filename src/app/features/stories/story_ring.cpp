/*
 * Picks the chats and stories that can be played and paints the ring of a story avatar. Both
 * unread helpers compare story ids with maxReadStoryId and skip null stories, while
 * playableEntries rejects an entry that contains one, so code given its result can read stories by
 * index.
 */
#include "app/features/stories/story_ring.h"

#include "tdlib_ex/td_api.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

namespace norvel {

namespace {

// The two fixed stops of the unread ring between the primary colour at both ends.
constexpr QRgb kRingTeal = 0xFF34C3A8;
constexpr QRgb kRingGreen = 0xFF7CD957;

}  // namespace

bool hasUnreadStories(const td_api::ChatActiveStories& entry) {
  for (const auto& story : entry.stories) {
    if (story && story->storyId > entry.maxReadStoryId) return true;
  }
  return false;
}

int firstUnreadStoryIndex(const td_api::ChatActiveStories& entry) {
  for (std::size_t i = 0; i < entry.stories.size(); ++i) {
    if (entry.stories[i] && entry.stories[i]->storyId > entry.maxReadStoryId) return static_cast<int>(i);
  }
  return 0;
}

std::vector<ActiveStoriesPtr> playableEntries(const std::vector<ActiveStoriesPtr>& entries, int& index) {
  std::vector<ActiveStoriesPtr> kept;
  int moved = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ActiveStoriesPtr& entry = entries[i];
    bool playable = entry != nullptr && !entry->stories.empty();
    if (playable) {
      for (const auto& story : entry->stories) playable = playable && story != nullptr;
    }
    if (!playable) continue;
    // The first kept entry at or after the asked position gives the new index. For A, an empty
    // entry and B with index 1, B is reached when one entry is kept, so index stays 1 and now
    // names B.
    if (moved < 0 && static_cast<int>(i) >= index) moved = static_cast<int>(kept.size());
    kept.push_back(entry);
  }
  if (moved < 0 && !kept.empty()) moved = static_cast<int>(kept.size()) - 1;
  index = moved;
  return kept;
}

void paintStoryRing(QPainter& painter, const QRectF& box, bool unread, double width, const Theme& theme) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath ring;
  ring.addEllipse(box);
  // The odd-even rule leaves the inner ellipse unfilled. A box 40 wide with width 2 has an inner
  // ellipse of 36.
  ring.addEllipse(box.adjusted(width, width, -width, -width));
  ring.setFillRule(Qt::OddEvenFill);
  if (unread) {
    QConicalGradient sweep(box.center(), 90);
    sweep.setColorAt(0, theme.scheme.primary);
    sweep.setColorAt(1.0 / 3, QColor::fromRgba(kRingTeal));
    sweep.setColorAt(2.0 / 3, QColor::fromRgba(kRingGreen));
    sweep.setColorAt(1, theme.scheme.primary);
    painter.fillPath(ring, sweep);
  } else {
    painter.fillPath(ring, theme.divider.color);
  }
  painter.restore();
}

}  // namespace norvel
