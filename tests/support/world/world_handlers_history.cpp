// History put into a chat quietly, as TDLib's database holds what earlier sessions received:
// older than anything a client was told of, so no update announces it (World::putHistory).

#include "world/world_state.h"

#include "td_stand_in/td_json_builders.h"

#include <array>
#include <string>
#include <string_view>

namespace norvel::world {

namespace si = stand_in;

namespace {

constexpr std::int64_t kServerStep = std::int64_t{1} << 20;
// Minutes of the world's dates between two messages put in.
constexpr std::int32_t kSpacing = 7 * 60;

// Texts of the lengths people write: a word, a line, a few lines.
constexpr std::array<std::string_view, 8> kTexts{
    "Ha",
    "Ertaga soat nechada uchrashamiz?",
    "Rasmlarni yubordim, ko'rib chiq",
    "Yaxshi, kelishdik. Men kechroq qo'ng'iroq qilaman, hozir yo'ldaman",
    "Rahmat!",
    "Bugungi yig'ilish ko'chirildi: payshanba kuni, xuddi shu xonada. Hujjatlarni oldindan o'qib chiqing, "
    "savollar bo'lsa shu yerga yozing",
    "Kitobni tugatdim, juda yoqdi. Keyingisini sen tanla",
    "Ok 👍",
};

std::string typeOf(const Json& object) { return object.is_object() ? object.value("@type", "") : std::string(); }

}  // namespace

int World::State::putHistory(std::int64_t chatId, int count) {
  Json* chat = chatOf(chatId, lastClient);
  if (chat == nullptr || count <= 0) return 0;
  std::map<std::int64_t, Json>& held = messagesOf(chatId, lastClient);
  if (held.empty()) return 0;  // an empty chat's first message would be news to a client
  const Json& oldest = held.begin()->second;
  const std::int64_t oldestId = held.begin()->first;
  const std::int32_t oldestDate = oldest.value("date", 0);
  const std::string chatType = typeOf((*chat)["type"]);
  const bool channel = chatType == "chatTypeSupergroup" && (*chat)["type"].value("is_channel", false);
  // The other side: the oldest message's sender when it is someone else, else the private
  // chat's user; groups without one hear from the account alone.
  std::int64_t other = 0;
  const Json& sender = oldest["sender_id"];
  if (typeOf(sender) == "messageSenderUser" && si::int64Of(sender["user_id"]) != myId) {
    other = si::int64Of(sender["user_id"]);
  } else if (chatType == "chatTypePrivate") {
    other = si::int64Of((*chat)["type"]["user_id"]);
  }
  int put = 0;
  for (int k = 1; k <= count; ++k) {
    const std::int64_t id = (oldestId / kServerStep - k) * kServerStep;
    if (id <= 0) break;
    const bool mine = !channel && (other == 0 || k % 3 == 0);
    held.emplace(id, si::message({.id = id,
                                  .chatId = chatId,
                                  .senderUserId = mine ? myId : other,
                                  .senderChatId = channel ? chatId : 0,
                                  .date = oldestDate - k * kSpacing,
                                  .isOutgoing = mine,
                                  .isChannelPost = channel,
                                  .text = std::string(kTexts[static_cast<std::size_t>(k) % kTexts.size()])}));
    ++put;
  }
  // The chat's reads come from the world's history from now, the messages put in among them.
  if (put > 0) rewrote(chatId);
  return put;
}

int World::putHistory(std::int64_t chatId, int count) {
  std::lock_guard lock(state_->mutex);
  return state_->putHistory(chatId, count);
}

}  // namespace norvel::world
