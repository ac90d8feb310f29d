#include "app/core/ids.h"

#include <QHash>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace norvel {
namespace ids_test {

// A place that takes a chat and a message of it, as routes and requests will.
struct MessagePlace {
  MessagePlace(ChatId chat, MessageId message) : chat(chat), message(message) {}
  ChatId chat;
  MessageId message;
};

static_assert(std::is_constructible_v<MessagePlace, ChatId, MessageId>);
static_assert(!std::is_constructible_v<MessagePlace, MessageId, ChatId>);
static_assert(!std::is_constructible_v<MessagePlace, ChatId, ChatId>);
static_assert(!std::is_constructible_v<MessagePlace, std::int64_t, std::int64_t>);
static_assert(!std::is_constructible_v<MessagePlace, ChatId, std::int64_t>);

template <class A, class B>
concept Comparable = requires(A a, B b) {
  a == b;
  a < b;
};
static_assert(Comparable<ChatId, ChatId>);
static_assert(!Comparable<ChatId, MessageId> && !Comparable<ChatId, std::int64_t> && !Comparable<FileId, int>);

static_assert(std::is_same_v<FileId::Value, std::int32_t> && std::is_same_v<ChatId::Value, std::int64_t>);
static_assert(ChatId(-1001234567890).value() == -1001234567890 && ChatId().value() == 0);
static_assert(ChatId(-5) < ChatId(3) && MessageId(2097152) > MessageId(1048576) && UserId(7) == UserId(7) &&
              FileId(7) != FileId(8));

// A file id read from the object model's wider field keeps its number, negative ones included.
static_assert(fileIdOf(std::int64_t{77}) == FileId(77) && fileIdOf(std::int64_t{-1}) == FileId(-1) &&
              fileIdOf(std::int64_t{2147483647}) == FileId(2147483647));

constexpr std::int64_t largestInt53 = (std::int64_t{1} << 53) - 1;

// Ids compare as their numbers do, negative chat ids (groups and channels) and TDLib's largest
// int53 included.
TEST(Ids, CompareAsTheirNumbers) {
  const std::vector<std::int64_t> numbers = {-largestInt53, -1001234567890, -1, 0, 1, 1048576, largestInt53};
  for (const std::int64_t a : numbers) {
    for (const std::int64_t b : numbers) {
      EXPECT_EQ(ChatId(a) == ChatId(b), a == b) << a << " " << b;
      EXPECT_EQ(ChatId(a) <=> ChatId(b), a <=> b) << a << " " << b;
      EXPECT_EQ(MessageId(a) < MessageId(b), a < b) << a << " " << b;
    }
  }
}

// As keys: a lookup finds the entry of an equal id and no other, in each kind of map.
TEST(Ids, KeysOfMapsAndHashes) {
  const std::vector<ChatId> chats = {ChatId(-1001234567890), ChatId(-1), ChatId(0), ChatId(1), ChatId(largestInt53)};
  std::map<ChatId, int> ordered;
  std::unordered_map<ChatId, int> unordered;
  QHash<ChatId, int> hashed;
  for (int i = 0; i < int(chats.size()); ++i) {
    ordered.emplace(chats[i], i);
    unordered.emplace(chats[i], i);
    hashed.insert(chats[i], i);
  }
  for (int i = 0; i < int(chats.size()); ++i) {
    const ChatId equal(chats[i].value());
    EXPECT_EQ(ordered.at(equal), i);
    EXPECT_EQ(unordered.at(equal), i);
    EXPECT_EQ(hashed.value(equal, -1), i);
  }
  EXPECT_FALSE(ordered.contains(ChatId(2)));
  EXPECT_FALSE(unordered.contains(ChatId(2)));
  EXPECT_FALSE(hashed.contains(ChatId(2)));

  std::vector<std::int64_t> inOrder, ascending;
  for (const auto& [chat, index] : ordered) {
    inOrder.push_back(chat.value());
  }
  for (const ChatId chat : chats) {
    ascending.push_back(chat.value());
  }
  EXPECT_EQ(inOrder, ascending);

  QHash<FileId, int> files{{FileId(1), 10}, {FileId(-1), 20}, {FileId(2147483647), 30}};
  EXPECT_EQ(files.value(FileId(1)), 10);
  EXPECT_EQ(files.value(FileId(-1)), 20);
  EXPECT_EQ(files.value(FileId(2147483647)), 30);
  EXPECT_EQ(files.size(), 3);
}

}  // namespace ids_test
}  // namespace norvel
