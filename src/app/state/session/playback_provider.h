#pragma once

#include "app/state/holder_container.h"

namespace norvel {

class Playback;

// The program's one audio player: the bars above the home's lists and the chat's, and the voice
// and music rows of messages, follow it. None (no bar, rows that never show a current item)
// unless the program overrides it with its player.
extern const Provider<Playback*> homePlaybackProvider;

}  // namespace norvel
