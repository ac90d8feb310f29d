#include "app/features/stories/stories_destinations.h"

#include "app/features/stories/chat_stories_screen.h"
#include "app/features/stories/found_stories_screen.h"
#include "app/features/stories/stories_bar.h"
#include "app/features/stories/story_posting.h"
#include "app/routes/home.h"
#include "app/routes/profile.h"
#include "app/routes/search.h"
#include "app/routes/stories.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addStoryDestinations(DestinationTable& table) {
  table.add<routes::home::StoriesBar>([](const RouteRequest<routes::home::StoriesBar>& request) -> QWidget* {
    return new StoriesBarSlot(request.container, request.from);
  });
  table.add<routes::home::StoriesStack>([](const RouteRequest<routes::home::StoriesStack>& request) -> QWidget* {
    return new StoriesStack(request.container, request.from);
  });
  // The global search's row of a hashtag or cashtag.
  table.add<routes::search::StoriesByTag>([](RouteRequest<routes::search::StoriesByTag> request) -> QCoro::Task<void> {
    openStoriesByTag(request.from, request.route.tag);
    co_return;
  });
  // The profile's "stories" row and the own profile tab's "my_stories".
  table.add<routes::profile::Stories>([](const RouteRequest<routes::profile::Stories>& request) -> QWidget* {
    return new ChatStoriesScreen(request.container, request.route.chat.value(), request.route.mayManage);
  });
  // The home drawer's add-story entry and the stories bar's add tile and own tile.
  table.add<routes::stories::Post>([](RouteRequest<routes::stories::Post> request) -> QCoro::Task<void> {
    auto flow = postStoryFlow(request.from);
    co_await flow;
  });
}

}  // namespace norvel
