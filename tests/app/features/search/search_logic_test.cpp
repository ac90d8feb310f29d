#include "app/features/search/search_logic.h"

#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using search::MessagePtr;

// Both sides of each pattern: ASCII word characters and digits only, lengths in UTF-16 units.
TEST(SearchPatterns, MatchAsEcmaScriptWithoutUnicode) {
  const struct {
    const char* query;
    const char* phone;   // the digits looked up, "" for none
    const char* prefix;  // the hashtag prefix asked for, "-" for none
    bool tag;
  } cases[] = {
      {"+998 (90) 123-45-67", "998901234567", "-", false},
      {"1234567", "1234567", "-", false},                  // 7 digits, the fewest
      {"123456", "", "-", false},                          // 6
      {"123456789012345", "123456789012345", "-", false},  // 15, the most
      {"1234567890123456", "", "-", false},                // 16
      {"12 34\t567", "1234567", "-", false},               // white space goes
      {"123.4567", "", "-", false},                        // a dot does not
      {"١٢٣٤٥٦٧", "", "-", false},                         // Arabic-Indic digits are no \d
      {"#", "", "", false},
      {"#abc", "", "abc", true},
      {"#abc_1", "", "abc_1", true},
      {"#ab c", "", "-", false},
      {"# abc", "", "-", false},
      {"$ABC", "", "-", true},
      {"$", "", "-", false},
      {"#привет", "", "-", false},
      {"#abcé", "", "-", false},
      {"abc", "", "-", false},
      {"##abc", "", "-", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const QString query = QString::fromUtf8(c.query);
    const auto phone = search::phoneDigits(query);
    EXPECT_EQ(phone.value_or(QString()), QString::fromLatin1(c.phone));
    const auto prefix = search::hashtagPrefix(query);
    EXPECT_EQ(prefix ? *prefix : QStringLiteral("-"), QString::fromUtf8(c.prefix));
    EXPECT_EQ(search::isTagQuery(query), c.tag);
  }
}

TEST(SearchMerge, IdsKeepFirstPlaceAndLeaveOutTheExcluded) {
  EXPECT_EQ(search::mergeIds({3, 1, 3}, {1, 2, 4}), (std::vector<std::int64_t>{3, 1, 2, 4}));
  EXPECT_EQ(search::mergeIds({9}, {5, 7, 5}, {7, 1}), (std::vector<std::int64_t>{9, 5}));
  EXPECT_TRUE(search::mergeIds({1}, {}, {1}).empty());
}

MessagePtr message(std::int64_t chatId, std::int64_t id) {
  auto m = std::make_shared<td_api::Message>();
  m->chatId = chatId;
  m->id = id;
  return m;
}

// A message is the pair (chat, id): the same id in another chat is another message.
TEST(SearchMerge, TaggedMessagesFollowWithoutThoseAlreadyFound) {
  const MessagePtr a = message(1, 10);
  const MessagePtr b = message(2, 10);
  const MessagePtr again = message(1, 10);
  const MessagePtr c = message(1, 11);
  const auto merged = search::appendUnseen({a, b}, {again, c, b});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0], a);
  EXPECT_EQ(merged[1], b);
  EXPECT_EQ(merged[2], c);
}

TEST(SearchMerge, SuggestionsLeaveOutTheQuerysOwnTag) {
  EXPECT_EQ(search::suggestionsFor({"abc", "abcd"}, QStringLiteral("#abc")), QStringList{QStringLiteral("abcd")});
  EXPECT_EQ(search::suggestionsFor({"abc", "abcd"}, QStringLiteral("#")),
            (QStringList{QStringLiteral("abc"), QStringLiteral("abcd")}));
}

// Pages of a query that cost nothing go with the next edit; a paid page stays with its query
// and comes back with it; a query with a request running keeps what it has.
TEST(PostPages, PaidPagesStayWithTheirQuery) {
  search::PostPages pages;
  const MessagePtr p1 = message(5, 1);
  const MessagePtr p2 = message(5, 2);
  ASSERT_TRUE(pages.begin(QStringLiteral("tea")));
  EXPECT_FALSE(pages.begin(QStringLiteral("tea")));  // one page of a query at a time
  pages.add(QStringLiteral("tea"), {p1}, QStringLiteral("next"), false);
  EXPECT_EQ(pages.edited(QStringLiteral("coffee")), nullptr);
  EXPECT_EQ(pages.find(QStringLiteral("tea")), nullptr);  // free: forgotten

  ASSERT_TRUE(pages.begin(QStringLiteral("tea")));
  pages.add(QStringLiteral("tea"), {p1}, QStringLiteral("next"), false);
  ASSERT_TRUE(pages.begin(QStringLiteral("tea")));
  EXPECT_EQ(pages.edited(QStringLiteral("coffee")), nullptr);
  ASSERT_NE(pages.find(QStringLiteral("tea")), nullptr);  // running: kept
  pages.add(QStringLiteral("tea"), {p2}, QString(), true);
  EXPECT_EQ(pages.edited(QStringLiteral("coffe")), nullptr);
  const auto* back = pages.edited(QStringLiteral("tea"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->posts, (std::vector<MessagePtr>{p1, p2}));
  EXPECT_TRUE(back->nextOffset.isEmpty());
  EXPECT_TRUE(back->paid);
}

}  // namespace
}  // namespace norvel::testing
