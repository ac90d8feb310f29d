// What the classes of links, page blocks, rich text, users and gifts add to the general rules:
// nesting that only the decoder's depth bound stops, a nullable identifier and wide user ids.
#include "decode_support.h"

#include <gtest/gtest.h>

#include <string>

namespace td_api {
namespace {

using testing::decodeBoth;
using testing::decodeWithNlohmann;

std::string nestedQuotes(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"@type":"pageBlockBlockQuote","blocks":[)";
  text += R"({"@type":"pageBlockAnchor","name":"a"})";
  for (int i = 0; i < depth; ++i) text += R"(],"credit":null})";
  return text;
}

std::string nestedBold(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"@type":"richTextBold","text":)";
  text += R"({"@type":"richTextPlain","text":"x"})";
  for (int i = 0; i < depth; ++i) text += "}";
  return text;
}

TEST(PageBlockNesting, ModerateDepthRoundTrips) {
  for (const std::string& text : {nestedQuotes(40), nestedBold(80)}) {
    testing::Decoded d = decodeBoth(text);
    ASSERT_FALSE(d.failed) << d.error;
    ASSERT_TRUE(d.object);
    testing::Decoded again = decodeBoth(d.object->toJson().dump());
    ASSERT_TRUE(again.object);
    EXPECT_TRUE(again.object->equals(*d.object));
  }
}

TEST(PageBlockNesting, TooDeepFailsAsDecodeError) {
  // Deeper than the decoder's bound but within simdjson's, so both paths get to decode it.
  for (const std::string& text : {nestedQuotes(450), nestedBold(900)}) {
    testing::Decoded d = decodeBoth(text);
    EXPECT_TRUE(d.failed);
    EXPECT_EQ(d.object, nullptr);
  }
  // Far deeper: only the nlohmann path parses it; it must still end in a DecodeError.
  testing::Decoded deep = decodeWithNlohmann(nestedBold(100000));
  EXPECT_TRUE(deep.failed);
}

std::string userFullInfo(const std::string& extra) {
  return std::string(R"({"@type":"userFullInfo","gift_settings":{"@type":"giftSettings",)"
                     R"("accepted_gift_types":{"@type":"acceptedGiftTypes"}})") +
         extra + "}";
}

TEST(UserFullInfoObject, CommunityIdIsNullable) {
  struct Case {
    const char* extra;
    bool present;
    std::int64_t value;
  } cases[] = {{"", false, 0},
               {R"(,"community_id":null)", false, 0},
               {R"(,"community_id":0)", true, 0},
               {R"(,"community_id":9007199254740991)", true, 9007199254740991}};
  for (const Case& c : cases) {
    testing::Decoded d = decodeBoth(userFullInfo(c.extra));
    ASSERT_FALSE(d.failed) << c.extra << d.error;
    auto info = std::dynamic_pointer_cast<const UserFullInfo>(d.object);
    ASSERT_TRUE(info) << c.extra;
    EXPECT_EQ(info->communityId.has_value(), c.present) << c.extra;
    if (c.present) {
      EXPECT_EQ(*info->communityId, c.value);
      EXPECT_EQ(info->toJson()["community_id"], c.value);
    } else {
      EXPECT_TRUE(info->toJson()["community_id"].is_null());
    }
  }
  // Absent and 0 are different values.
  auto absent = decodeBoth(userFullInfo("")).object;
  auto zero = decodeBoth(userFullInfo(R"(,"community_id":0)")).object;
  ASSERT_TRUE(absent && zero);
  EXPECT_FALSE(absent->equals(*zero));
}

TEST(OauthLinkInfoObject, BotUserIdKeepsIdsAbove32Bits) {
  testing::Decoded d = decodeBoth(R"({"@type":"oauthLinkInfo","user_id":5000000001,"bot_user_id":7000000002})");
  ASSERT_FALSE(d.failed) << d.error;
  auto info = std::dynamic_pointer_cast<const OauthLinkInfo>(d.object);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->botUserId, 7000000002);
  EXPECT_EQ(info->toJson()["bot_user_id"], 7000000002);
}

TEST(PageBlockTableObject, RowsKeepTheirShapeAndNullRowsReadEmpty) {
  const std::string cell = R"({"@type":"pageBlockTableCell","align":{"@type":"pageBlockHorizontalAlignmentLeft"},)"
                           R"("valign":{"@type":"pageBlockVerticalAlignmentTop"}})";
  testing::Decoded d =
      decodeBoth(R"({"@type":"pageBlockTable","cells":[[)" + cell + "," + cell + "],null,[" + cell + "]]}");
  ASSERT_FALSE(d.failed) << d.error;
  auto table = std::dynamic_pointer_cast<const PageBlockTable>(d.object);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->cells.size(), 3u);
  EXPECT_EQ(table->cells[0].size(), 2u);
  EXPECT_TRUE(table->cells[1].empty());
  EXPECT_EQ(table->cells[2].size(), 1u);
  EXPECT_EQ(table->caption, nullptr);
  // A cell without its alignment fails the table.
  EXPECT_TRUE(decodeBoth(R"({"@type":"pageBlockTable","cells":[[{"@type":"pageBlockTableCell"}]]})").failed);
}

// TDLib sends these blocks without their file when it has none; one such block must not cost
// the reader the whole page.
TEST(PageBlockMediaObject, AudioAndVoiceNoteBlocksMayComeWithoutTheirFile) {
  for (const std::string& text :
       {std::string(R"({"@type":"pageBlockAudio","audio":null})"), std::string(R"({"@type":"pageBlockVoiceNote"})")}) {
    testing::Decoded d = decodeBoth(R"({"@type":"pageBlockDetails","header":{"@type":"richTextPlain","text":"h"},)"
                                    R"("blocks":[)" +
                                    text + R"(],"is_open":true})");
    ASSERT_FALSE(d.failed) << text << ": " << d.error;
    auto details = std::dynamic_pointer_cast<const PageBlockDetails>(d.object);
    ASSERT_TRUE(details);
    ASSERT_EQ(details->blocks.size(), 1u);
    if (auto audio = std::dynamic_pointer_cast<const PageBlockAudio>(details->blocks[0])) {
      EXPECT_EQ(audio->audio, nullptr);
    } else {
      auto voice = std::dynamic_pointer_cast<const PageBlockVoiceNote>(details->blocks[0]);
      ASSERT_TRUE(voice);
      EXPECT_EQ(voice->voiceNote, nullptr);
    }
  }
}

}  // namespace
}  // namespace td_api
