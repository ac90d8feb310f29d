#include "app/features/stories/stories_destinations.h"

#include "app/features/stories/chat_stories_screen.h"
#include "app/features/stories/found_stories_screen.h"
#include "app/features/stories/stories_bar.h"
#include "app/features/stories/story_posting.h"
#include "app/routes/home.h"
#include "app/routes/profile.h"
#include "app/routes/search.h"
#include "app/routes/stories.h"

namespace norvel {

void addStoryDestinations(DestinationTable& table) {
  Destination bar;
  bar.build = [](const DestinationRequest& request) -> QWidget* {
    return new StoriesBarSlot(request.container, request.from);
  };
  table.add(routes::home::kStoriesBar, bar);
  Destination stack;
  stack.build = [](const DestinationRequest& request) -> QWidget* {
    return new StoriesStack(request.container, request.from);
  };
  table.add(routes::home::kStoriesStack, stack);
  // The global search's row of a hashtag or cashtag.
  Destination byTag;
  byTag.run = [](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
    openStoriesByTag(request.from, request.params.value(QStringLiteral("tag")).toString());
    co_return std::nullopt;
  };
  table.add(routes::search::kStoriesByTag, byTag);
  // The profile's "stories" row and the own profile tab's "my_stories".
  Destination chatStories;
  chatStories.build = [](const DestinationRequest& request) -> QWidget* {
    return new ChatStoriesScreen(request.container, request.params.value(QStringLiteral("chat_id")).toLongLong(),
                                 request.params.value(QStringLiteral("may_manage")).toBool());
  };
  table.add(routes::profile::kStories, chatStories);
  // The home drawer's add-story entry and the stories bar's add tile and own tile.
  Destination posting;
  posting.run = [](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
    auto flow = postStoryFlow(request.from);
    co_await flow;
    co_return std::nullopt;
  };
  table.add(routes::stories::kPost, posting);
}

}  // namespace norvel
