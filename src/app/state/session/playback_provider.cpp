/*
 * Gives the provider a null player as its default value.
 */
#include "app/state/session/playback_provider.h"

namespace norvel {

const Provider<Playback*> homePlaybackProvider("homePlaybackProvider", [](Ref&) -> Playback* { return nullptr; });

}  // namespace norvel
