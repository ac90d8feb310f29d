#include "app/core/tdlib/td_client.h"
#include "app/widgets/emoji_loader.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel {
namespace {

namespace si = stand_in;
using si::Json;

// The request path of a real client of the stand-in library.
QCoro::Task<td_api::TdObjectPtr> sendOn(TdClient* client, td_api::TdFunctionPtr request) {
  // The request is a parameter of the coroutine, so it lives in its frame until the answer has
  // arrived.
  auto answer = client->send(*request);
  co_return co_await answer;
}

// The function keeps only a reference, so the client has to outlive the loader that uses it; the
// tests declare the client first for that reason.
TdSend sendThrough(TdClient& client) {
  return [&client](td_api::TdFunctionPtr request) { return sendOn(&client, std::move(request)); };
}

Json customEmojiSticker(std::int64_t emojiId) {
  // The sticker's id is ten times its emoji id, so a test can tell the two apart: emoji 4 comes
  // back as sticker 40.
  return {{"@type", "sticker"},
          {"id", std::to_string(emojiId * 10)},
          {"set_id", "1"},
          {"width", 100},
          {"height", 100},
          {"emoji", "x"},
          {"format", {{"@type", "stickerFormatTgs"}}},
          {"full_type",
           {{"@type", "stickerFullTypeCustomEmoji"},
            {"custom_emoji_id", std::to_string(emojiId)},
            {"needs_repainting", false}}},
          {"sticker", si::file({.id = static_cast<std::int32_t>(emojiId)})}};
}

TEST(EmojiLoaderWithTdlib, OneRequestPerTurnWithTheIdsInTheOrderAsked) {
  auto& standIn = si::TdStandIn::instance();
  standIn.reset();
  // TDLib answers with the stickers of the even ids only.
  standIn.handle("getCustomEmojiStickers", [](int, const Json& request) -> std::optional<Json> {
    Json stickers = Json::array();
    for (const auto& id : request["custom_emoji_ids"]) {
      const std::int64_t value = std::stoll(id.get<std::string>());
      if (value % 2 == 0) stickers.push_back(customEmojiSticker(value));
    }
    return Json{{"@type", "stickers"}, {"stickers", stickers}};
  });
  auto client = TdClient::create();
  EmojiLoader loader(sendThrough(*client));
  std::map<std::int64_t, td_api::TdObjectPtr> got;
  int done = 0;
  auto ask = [&](std::int64_t id) {
    // The coroutine lambda captures nothing: captures would die with the temporary lambda at the
    // first suspension, while parameters are kept in the coroutine's frame.
    [](EmojiLoader& l, std::int64_t i, std::map<std::int64_t, td_api::TdObjectPtr>& g, int& d) -> QCoro::Task<void> {
      auto sticker = l.load(i);
      g[i] = co_await sticker;
      ++d;
    }(loader, id, got, done);
  };
  // The repeated 9 makes five waiting loads but four distinct ids, so the single request lists 9,
  // 4, 2, 7.
  for (const std::int64_t id : {9, 4, 9, 2, 7}) ask(id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return done == 5; }, 5000));
  const auto sent = standIn.requests(client->clientId(), "getCustomEmojiStickers");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["custom_emoji_ids"], Json::parse(R"(["9","4","2","7"])"));
  // A missing key would read as null too; it is `done` reaching 5 that proves these nulls were
  // really answered.
  EXPECT_EQ(got[9], nullptr);
  EXPECT_EQ(got[7], nullptr);
  ASSERT_NE(got[4], nullptr);
  EXPECT_EQ(dynamic_cast<const td_api::Sticker&>(*got[4]).id, 40);
  EXPECT_EQ(dynamic_cast<const td_api::Sticker&>(*got[2]).id, 20);
}

TEST(EmojiLoaderWithTdlib, ATdlibErrorFailsTheWholeBatch) {
  auto& standIn = si::TdStandIn::instance();
  standIn.reset();
  standIn.on("getCustomEmojiStickers").fail(400, "CUSTOM_EMOJI_INVALID");
  auto client = TdClient::create();
  EmojiLoader loader(sendThrough(*client));
  int failures = 0;
  for (const std::int64_t id : {1, 2}) {
    [](EmojiLoader& l, std::int64_t i, int& f) -> QCoro::Task<void> {
      try {
        auto sticker = l.load(i);
        co_await sticker;
      } catch (const TdException& e) {
        // Each load has to fail with the server's own message; any other would leave the count
        // short of 2.
        if (e.message() == "CUSTOM_EMOJI_INVALID") ++f;
      }
    }(loader, id, failures);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return failures == 2; }, 5000));
}

}  // namespace
}  // namespace norvel
