#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <cstdint>

// Questions about TDLib objects that several screens ask, answered by the objects' class
// numbers. Each takes the object as the account's caches hold it and answers false or null
// for a missing part.
namespace norvel {

// Whether the chat is a channel (a supergroup of broadcasts).
bool isChannel(const td_api::Chat& chat);
// The caption of a photo, video, document, audio, animation or voice note; null for every
// other content and for null.
const td_api::FormattedText* captionOf(const td_api::MessageContent* content);
// Whether the content is a picture the device's gallery takes: a photo, a video, a round video
// note or an animation; false for null.
bool isGalleryMedia(const td_api::MessageContent* content);
// A sender as one number, as chat actions and message grouping compare senders: a user's id or a
// chat's id; 0 for null.
std::int64_t senderIdOf(const td_api::MessageSender* sender);

}  // namespace norvel
