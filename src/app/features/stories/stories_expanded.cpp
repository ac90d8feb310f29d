/*
 * Keeps the shared expanded flag; setting the value it already has calls no setState.
 */
#include "app/features/stories/stories_expanded.h"

namespace norvel {

void StoriesExpandedNotifier::set(bool expanded) {
  if (state() == expanded) return;
  setState(expanded);
}

const NotifierProvider<StoriesExpandedNotifier> storiesExpandedProvider("storiesExpandedProvider");

}  // namespace norvel
