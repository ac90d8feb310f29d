#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <memory>

namespace norvel {

// A story and a chat's active stories as the stories' screens pass them: shared, immutable
// objects of TDLib's answers and updates.
using StoryPtr = std::shared_ptr<const td_api::Story>;
using ActiveStoriesPtr = std::shared_ptr<const td_api::ChatActiveStories>;

}  // namespace norvel
