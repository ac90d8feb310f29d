#include "app/state/telegram/object_queries.h"

#include "tdlib_ex/td_api.h"

namespace norvel {

bool isChannel(const td_api::Chat& chat) {
  const auto* type = td_api::as<td_api::ChatTypeSupergroup>(chat.type.get());
  return type != nullptr && type->isChannel;
}

const td_api::FormattedText* captionOf(const td_api::MessageContent* content) {
  if (const auto* photo = td_api::as<td_api::MessagePhoto>(content)) return photo->caption.get();
  if (const auto* video = td_api::as<td_api::MessageVideo>(content)) return video->caption.get();
  if (const auto* document = td_api::as<td_api::MessageDocument>(content)) return document->caption.get();
  if (const auto* audio = td_api::as<td_api::MessageAudio>(content)) return audio->caption.get();
  if (const auto* animation = td_api::as<td_api::MessageAnimation>(content)) return animation->caption.get();
  if (const auto* voice = td_api::as<td_api::MessageVoiceNote>(content)) return voice->caption.get();
  return nullptr;
}

bool isGalleryMedia(const td_api::MessageContent* content) {
  return td_api::is<td_api::MessagePhoto>(content) || td_api::is<td_api::MessageVideo>(content) ||
         td_api::is<td_api::MessageVideoNote>(content) || td_api::is<td_api::MessageAnimation>(content);
}

std::int64_t senderIdOf(const td_api::MessageSender* sender) {
  if (const auto* user = td_api::as<td_api::MessageSenderUser>(sender)) return user->userId;
  if (const auto* chat = td_api::as<td_api::MessageSenderChat>(sender)) return chat->chatId;
  return 0;
}

}  // namespace norvel
