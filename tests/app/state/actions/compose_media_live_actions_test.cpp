#include "app/state/actions/compose_actions.h"
#include "family_test_support.h"

namespace norvel {
namespace {

using namespace testing;

// The send options expected when a caller asks for nothing special. Each call builds a fresh
// object, so a test can alter its own copy, as the album test does for silent sending. effect_id
// is a string because TDLib's JSON form carries 64-bit integers as strings, while sending_id is a
// plain number.
Json defaultOptions() {
  return {{"@type", "messageSendOptions"},
          {"suggested_post_info", nullptr},
          {"disable_notification", false},
          {"from_background", false},
          {"protect_content", nullptr},
          {"allow_paid_broadcast", nullptr},
          {"paid_message_star_count", 0},
          {"update_order_of_installed_sticker_sets", false},
          {"scheduling_state", nullptr},
          {"effect_id", "0"},
          {"sending_id", 0},
          {"only_preview", false}};
}

// The reply_to value expected when an action is given a message id to reply to. Actions given
// std::nullopt are expected to send null in its place, not this object with a zero id.
Json reply(std::int64_t id) {
  return {{"@type", "inputMessageReplyToMessage"},
          {"message_id", id},
          {"quote", nullptr},
          {"checklist_task_id", 0},
          {"poll_option_id", ""}};
}

// Builds one sticker set entry in which just the id and the viewed flag vary, since those are what
// the tests tell sets apart by. The id becomes a string here, so setInfo(2, false) yields "2" in
// the JSON, yet decodes to the number 2.
Json setInfo(std::int64_t id, bool viewed) {
  return {{"@type", "stickerSetInfo"},
          {"id", std::to_string(id)},
          {"title", "S"},
          {"name", "s"},
          {"thumbnail", nullptr},
          {"thumbnail_outline", nullptr},
          {"is_owned", false},
          {"is_installed", true},
          {"is_archived", false},
          {"is_official", false},
          {"sticker_type", {{"@type", "stickerTypeRegular"}}},
          {"needs_repainting", false},
          {"is_allowed_as_chat_emoji_status", false},
          {"is_viewed", viewed},
          {"size", 1},
          {"covers", Json::array()}};
}

// Wraps entries as a sticker set answer and takes total_count from the list, so the two cannot
// disagree. An empty list gives a valid answer with no sets.
Json sets(std::vector<Json> list) { return {{"@type", "stickerSets"}, {"total_count", list.size()}, {"sets", list}}; }

// Kept at namespace scope so that row lambdas and expected requests can use it without a capture.
const Json kRegular = {{"@type", "stickerTypeRegular"}};

// Supplies decoded TDLib objects to pass into actions. The builders are members, so row lambdas
// that need them capture this and must run while the test object is alive.
class ComposeActionsTest : public FamilyTest {
 protected:
  // File id 41 and the 512 by 256 size must stay in step with the expected inputSticker, because
  // the actions turn this object into a request that refers to the file by id. The sticker's own
  // id 5 appears in none of the expected requests.
  std::shared_ptr<const td_api::Sticker> sticker() {
    return decode<td_api::Sticker>(
        {{"@type", "sticker"},
         {"id", "5"},
         {"set_id", "6"},
         {"width", 512},
         {"height", 256},
         {"emoji", "🙂"},
         {"format", {{"@type", "stickerFormatWebp"}}},
         {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
         {"thumbnail", nullptr},
         {"sticker", si::file({.id = 41})}});
  }
  // File id 42, duration 3 and the 320 by 240 size reappear in the expected inputAnimation, so
  // changing them here means changing them there too.
  std::shared_ptr<const td_api::Animation> animation() {
    return decode<td_api::Animation>({{"@type", "animation"},
                                      {"duration", 3},
                                      {"width", 320},
                                      {"height", 240},
                                      {"file_name", ""},
                                      {"mime_type", ""},
                                      {"has_stickers", false},
                                      {"minithumbnail", nullptr},
                                      {"thumbnail", nullptr},
                                      {"animation", si::file({.id = 42})}});
  }
  // Every message gets id 5 in chat 10, the pair that the addToDownloads row expects in its
  // request. Passing null as content gives the plain text message that the media lookup test
  // relies on.
  std::shared_ptr<const td_api::Message> message(Json content) {
    return decode<td_api::Message>(si::message({.id = 5, .chatId = 10, .text = "x", .content = std::move(content)}));
  }
};

// Runs one row per action. Sticker and animation actions must name the file by its id, and the
// sticker set listings must ask for the regular type.
TEST_F(ComposeActionsTest, StickerAndGifRequestsUseRegularSetsAndFileIds) {
  const Json sent = si::message({.id = 1, .chatId = 10, .text = "x"});
  const Json stickers = {{"@type", "stickers"}, {"stickers", Json::array()}};
  // What sendSticker should make of sticker(): the file id, size and emoji are carried over, and
  // the thumbnail is null.
  const Json inputSticker = {
      {"@type", "inputMessageSticker"},
      {"sticker",
       {{"@type", "inputSticker"}, {"sticker", fileId(41)}, {"thumbnail", nullptr}, {"width", 512}, {"height", 256}}},
      {"emoji", "🙂"}};
  // What sendAnimation should make of animation(): duration and size are copied from it, while the
  // caption is null and the spoiler flag is off.
  const Json inputAnimation = {{"@type", "inputMessageAnimation"},
                               {"animation",
                                {{"@type", "inputAnimation"},
                                 {"animation", fileId(42)},
                                 {"thumbnail", nullptr},
                                 {"added_sticker_file_ids", Json::array()},
                                 {"duration", 3},
                                 {"width", 320},
                                 {"height", 240}}},
                               {"caption", nullptr},
                               {"show_caption_above_media", false},
                               {"has_spoiler", false}};
  // The sticker and animation rows differ just in content and reply, so the rest of the request is
  // fixed here. A null replyTo stands for a message that answers nothing.
  const auto sendMessage = [&](Json content, Json replyTo) {
    return req("sendMessage", {{"chat_id", 10},
                               {"topic_id", nullptr},
                               {"reply_to", replyTo},
                               {"options", defaultOptions()},
                               {"reply_markup", nullptr},
                               {"input_message_content", content}});
  };
  // Ids passed as numbers come out in two forms. Chat 10 and bot 7 stay numbers, but set 6 and
  // inline query 99 are 64-bit fields and are expected as "6" and "99". Rows without a fourth
  // entry name no answer of their own. Rows that read a result supply one that decodes, such as an
  // empty list.
  const std::vector<RequestRow> rows{
      {"inlineResults",
       [](auto& a) { test::awaitTask(ComposeActions::inlineResults(a, 7, 10, "cats")); },
       {req("getInlineQueryResults",
            {{"bot_user_id", 7}, {"chat_id", 10}, {"user_location", nullptr}, {"query", "cats"}, {"offset", ""}})},
       {{"getInlineQueryResults",
         {{"@type", "inlineQueryResults"},
          {"inline_query_id", "1"},
          {"button", nullptr},
          {"results", Json::array()},
          {"next_offset", ""}}}}},
      {"mentionCandidates",
       [](auto& a) { test::awaitTask(ComposeActions::mentionCandidates(a, 10, nullptr, "an")); },
       {req("searchChatMembers", {{"chat_id", 10},
                                  {"query", "an"},
                                  {"limit", 20},
                                  {"filter", {{"@type", "chatMembersFilterMention"}, {"topic_id", nullptr}}}})},
       {{"searchChatMembers", {{"@type", "chatMembers"}, {"total_count", 0}, {"members", Json::array()}}}}},
      {"recentStickers",
       [](auto& a) { test::awaitTask(ComposeActions::recentStickers(a)); },
       {req("getRecentStickers", {{"is_attached", false}})},
       {{"getRecentStickers", stickers}}},
      {"clearRecentStickers",
       [](auto& a) { test::awaitTask(ComposeActions::clearRecentStickers(a)); },
       {req("clearRecentStickers", {{"is_attached", false}})}},
      {"removeRecentSticker",
       [this](auto& a) { test::awaitTask(ComposeActions::removeRecentSticker(a, sticker())); },
       {req("removeRecentSticker", {{"is_attached", false}, {"sticker", fileId(41)}})}},
      {"favourite",
       [this](auto& a) { test::awaitTask(ComposeActions::setFavoriteSticker(a, sticker(), true)); },
       {req("addFavoriteSticker", {{"sticker", fileId(41)}})}},
      {"unfavourite",
       [this](auto& a) { test::awaitTask(ComposeActions::setFavoriteSticker(a, sticker(), false)); },
       {req("removeFavoriteSticker", {{"sticker", fileId(41)}})}},
      {"installed",
       [](auto& a) { test::awaitTask(ComposeActions::installedStickerSets(a)); },
       {req("getInstalledStickerSets", {{"sticker_type", kRegular}})},
       {{"getInstalledStickerSets", sets({})}}},
      {"archived",
       [](auto& a) { test::awaitTask(ComposeActions::archivedStickerSets(a)); },
       {req("getArchivedStickerSets", {{"sticker_type", kRegular}, {"offset_sticker_set_id", "0"}, {"limit", 100}})},
       {{"getArchivedStickerSets", sets({})}}},
      {"stickerSetByName",
       [](auto& a) { test::awaitTask(ComposeActions::stickerSetByName(a, "cats")); },
       {req("searchStickerSet", {{"name", "cats"}, {"ignore_cache", false}})},
       {{"searchStickerSet", nullptr}}},
      {"setStickerSetState",
       [](auto& a) { test::awaitTask(ComposeActions::setStickerSetState(a, 6, true)); },
       {req("changeStickerSet", {{"set_id", "6"}, {"is_installed", true}, {"is_archived", false}})}},
      {"reorder",
       [](auto& a) {
         // The order is the payload of this request, so {3, 1} must arrive as "3", "1" and not
         // sorted.
         test::awaitTask(ComposeActions::reorderStickerSets(a, {3, 1}));
       },
       {req("reorderInstalledStickerSets", {{"sticker_type", kRegular}, {"sticker_set_ids", {"3", "1"}}})}},
      {"removeSavedGif",
       [this](auto& a) { test::awaitTask(ComposeActions::removeSavedGif(a, animation())); },
       {req("removeSavedAnimation", {{"animation", fileId(42)}})}},
      {"sendSticker",
       [this](auto& a) { test::awaitTask(ComposeActions::sendSticker(a, 10, nullptr, sticker(), 4)); },
       {sendMessage(inputSticker, reply(4))},
       {{"sendMessage", sent}}},
      {"sendAnimation",
       [this](auto& a) { test::awaitTask(ComposeActions::sendAnimation(a, 10, nullptr, animation(), std::nullopt)); },
       {sendMessage(inputAnimation, nullptr)},
       {{"sendMessage", sent}}},
      {"sendInlineResult",
       [](auto& a) { test::awaitTask(ComposeActions::sendInlineResult(a, 10, nullptr, 99, "r1", 4)); },
       {req("sendInlineQueryResultMessage", {{"chat_id", 10},
                                             {"topic_id", nullptr},
                                             {"reply_to", reply(4)},
                                             {"options", defaultOptions()},
                                             {"query_id", "99"},
                                             {"result_id", "r1"},
                                             {"hide_via_bot", false}})},
       {{"sendInlineQueryResultMessage", sent}}},
  };
  // A sticker set answer needs its whole object; the request is what this row checks.
  standIn().on("searchStickerSet").fail(404, "STICKERSET_INVALID");
  // Collects the rows that go through the common check, which is every one except
  // stickerSetByName.
  std::vector<RequestRow> checked;
  for (const auto& row : rows) {
    // This row is taken out by name because its call is made to fail, so it needs an expected
    // exception around it. Renaming the row without changing this string would send it down the
    // common path.
    if (row.name == "stickerSetByName") {
      // Taken before the call, so that sentSince returns just what this call sent and not requests
      // from earlier work.
      const std::size_t before = sentCount();
      // The scripted 404 must reach the caller as an exception rather than become an empty result.
      EXPECT_THROW(row.run(*account), TdException);
      const auto list = sentSince(before);
      // Stops the test here if the count is off, since the next line indexes the list.
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(unordered(list[0]), unordered(row.requests[0]));
    } else {
      checked.push_back(row);
    }
  }
  check(checked);
}

// Fetching trending sets has a side effect: sets not yet viewed are reported as viewed. The cases
// cover some new sets, none new, and a failure of the report itself.
TEST_F(ComposeActionsTest, TrendingSetsAreMarkedViewedOnlyWhenSomeAreNew) {
  // Set 1 is already viewed while 2 and 3 are new, so a correct filter reports exactly those two.
  const Json trending = {{"@type", "trendingStickerSets"},
                         {"total_count", 3},
                         {"sets", {setInfo(1, true), setInfo(2, false), setInfo(3, false)}},
                         {"is_premium", false}};
  // With nothing new there are no ids to report, and the expected outcome is no view request at
  // all rather than one with an empty list.
  const Json allSeen = {
      {"@type", "trendingStickerSets"}, {"total_count", 1}, {"sets", {setInfo(1, true)}}, {"is_premium", false}};
  // Both rows expect this same first page, from offset 0 with a limit of 50.
  const Json getTrending = req("getTrendingStickerSets", {{"sticker_type", kRegular}, {"offset", 0}, {"limit", 50}});
  // The view request has to come second because its ids are taken from the first answer. The
  // caller still gets all 3 sets, including the one viewed before.
  check({{"new sets",
          [](auto& a) { EXPECT_EQ(test::awaitTask(ComposeActions::trendingStickerSets(a)).size(), 3u); },
          {getTrending, req("viewTrendingStickerSets", {{"sticker_set_ids", {"2", "3"}}})},
          {{"getTrendingStickerSets", trending}}}});
  check({{"all seen",
          [](auto& a) { test::awaitTask(ComposeActions::trendingStickerSets(a)); },
          {getTrending},
          {{"getTrendingStickerSets", allSeen}}}});
  // This case is scripted by hand because the call ends in an exception, which the lambdas in the
  // rows above do not catch.
  standIn().on("getTrendingStickerSets").answer(trending);
  standIn().on("viewTrendingStickerSets").fail(400, "NO");
  // The list itself arrived, yet the action still throws: a failed view request is passed on to
  // the caller, not swallowed.
  EXPECT_THROW(test::awaitTask(ComposeActions::trendingStickerSets(*account)), TdException);
}

// The search sends two requests and merges their answers. The test delivers the answers in the
// less convenient order to show that the merge does not depend on which arrives first.
TEST_F(ComposeActionsTest, SearchListsInstalledSetsFirstWhateverTheAnswerOrder) {
  // Holding both requests leaves them unanswered until the test replies, which puts the arrival
  // order under its control.
  standIn().on("searchInstalledStickerSets").hold();
  standIn().on("searchStickerSets").hold();
  // Stays empty until the search completes, which keeps an unfinished search distinct from one
  // that found nothing.
  std::optional<ComposeActions::SetInfos> result;
  // The callback writes to a local by reference, so the test has to wait for it before it reads
  // the result.
  whenDone(ComposeActions::searchStickerSets(*account, "cat"), nullptr,
           [&](ComposeActions::SetInfos sets) { result = sets; });
  // Lets the started task run far enough to send its requests before they are looked up.
  settle();
  const auto installed = sent("searchInstalledStickerSets");
  const auto general = sent("searchStickerSets");
  // Both counts are asserted, not just expected, because the code below uses element 0 of each
  // list.
  ASSERT_EQ(installed.size(), 1u);
  ASSERT_EQ(general.size(), 1u) << "both requests are under way together";
  EXPECT_EQ(installed[0].request["limit"], 20);
  EXPECT_EQ(installed[0].request["sticker_type"], kRegular);
  EXPECT_EQ(general[0].request["sticker_type"], kRegular);
  // The general answer goes first and contains set 1 as well, which the installed answer will also
  // contain.
  standIn().reply(general[0], sets({setInfo(7, true), setInfo(1, true)}));
  // Gives the general answer time to be handled before the installed one is sent. Without this
  // step the two could be processed together and the order would prove nothing.
  settle();
  standIn().reply(installed[0], sets({setInfo(1, true)}));
  // Waits up to five seconds and stops the test on a timeout, since the result is dereferenced
  // right after.
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
  std::vector<std::int64_t> ids;
  for (const auto& set : *result) ids.push_back(set->id);
  // The installed answer {1} comes first, followed by the general answer {7, 1} in its own order,
  // giving 1, 7, 1. No duplicates are removed, so callers must cope with a repeated id.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 7, 1})) << "a set both find is listed twice";
}

// A username resolves to an inline bot when the lookup gives a private chat and the user behind it
// has inline mode on. Other outcomes give null, including a failed lookup.
TEST_F(ComposeActionsTest, InlineBotsAreUsersWithInlineMode) {
  Json inlineBot = si::user({.id = 70, .firstName = "Bot", .isBot = true});
  // Set by hand on bot 70 and not on bot 71; the two lookups are otherwise alike, so this flag
  // decides between them.
  inlineBot["type"]["is_inline"] = true;
  const Json plainBot = si::user({.id = 71, .firstName = "Plain", .isBot = true});
  // Each answer is tied to one username, so the same method can reply differently to each lookup.
  // The private chat and its user share the id 70.
  standIn()
      .on("searchPublicChat")
      .where({{"username", "gif"}})
      .answer(si::chat({.id = 70, .type = si::chatTypePrivate(70)}));
  standIn()
      .on("searchPublicChat")
      .where({{"username", "plain"}})
      .answer(si::chat({.id = 71, .type = si::chatTypePrivate(71)}));
  // A supergroup chat has no single user behind it, so there is no bot to return.
  standIn()
      .on("searchPublicChat")
      .where({{"username", "news"}})
      .answer(si::chat({.id = -100, .type = si::chatTypeSupergroup(3, true)}));
  standIn().on("searchPublicChat").where({{"username", "nobody"}}).fail(400, "USERNAME_NOT_OCCUPIED");
  // The lookup answers with a chat, not a user, so the account must already know both users from
  // updates. Without these lines the gif case would have no user data to judge by.
  apply(si::updateUser(inlineBot));
  apply(si::updateUser(plainBot));
  const auto bot = test::awaitTask(ComposeActions::inlineBot(*account, "gif"));
  // Guards the dereference on the next line.
  ASSERT_TRUE(bot);
  EXPECT_EQ(bot->id, 70);
  // Covers three separate ways to get null: a bot without inline mode, a chat that is not private,
  // and a lookup error. The error is turned into null here, unlike in the sticker set lookup,
  // which throws.
  for (const char* name : {"plain", "news", "nobody"}) {
    EXPECT_EQ(test::awaitTask(ComposeActions::inlineBot(*account, name)), nullptr) << name;
  }
}

// Covers three related areas: how an album is sent depending on its size, the download list
// requests, and which file counts as the media of a message.
TEST_F(ComposeActionsTest, AlbumsDownloadsAndMediaFiles) {
  // Decoded into the action's input and also compared with what goes out, so the content must
  // survive the round trip unchanged.
  const Json photoContent = {{"@type", "inputMessageDocument"},
                             {"document",
                              {{"@type", "inputDocument"},
                               {"document", localFile("/a")},
                               {"thumbnail", nullptr},
                               {"disable_content_type_detection", false}}},
                             {"caption", plain("")}};
  const auto content = decode<td_api::InputMessageContent>(photoContent);
  // The last argument of sendAlbum asks for silence, which should show up as this single changed
  // option.
  Json silent = defaultOptions();
  silent["disable_notification"] = true;
  const Json sent = si::message({.id = 1, .chatId = 10, .text = "x"});
  // One item goes out through sendMessage with a single content object; two go through
  // sendMessageAlbum with an array. Removing or clearing downloads is also expected to delete the
  // cached files. Adding message 5 of chat 10 takes both ids from the message object, while the
  // file id 8 is passed separately.
  const std::vector<RequestRow> rows{
      {"album of one",
       [&](auto& a) { test::awaitTask(MediaActions::sendAlbum(a, 10, nullptr, {content}, 3, true)); },
       {req("sendMessage", {{"chat_id", 10},
                            {"topic_id", nullptr},
                            {"reply_to", reply(3)},
                            {"options", silent},
                            {"reply_markup", nullptr},
                            {"input_message_content", photoContent}})},
       {{"sendMessage", sent}}},
      {"album of two",
       [&](auto& a) {
         // The same decoded content is used twice, so two equal entries are expected. std::nullopt
         // for the reply becomes a null reply_to.
         test::awaitTask(MediaActions::sendAlbum(a, 10, nullptr, {content, content}, std::nullopt, true));
       },
       {req("sendMessageAlbum", {{"chat_id", 10},
                                 {"topic_id", nullptr},
                                 {"reply_to", nullptr},
                                 {"options", silent},
                                 {"input_message_contents", {photoContent, photoContent}}})},
       {{"sendMessageAlbum", si::messages({sent})}}},
      {"fileDownloads",
       [](auto& a) { test::awaitTask(MediaActions::fileDownloads(a)); },
       {req("searchFileDownloads",
            {{"query", ""}, {"only_active", false}, {"only_completed", false}, {"offset", ""}, {"limit", 100}})},
       {{"searchFileDownloads",
         {{"@type", "foundFileDownloads"},
          {"total_counts",
           {{"@type", "downloadedFileCounts"}, {"active_count", 0}, {"paused_count", 0}, {"completed_count", 0}}},
          {"files", Json::array()},
          {"next_offset", ""}}}}},
      {"pause",
       [](auto& a) { test::awaitTask(MediaActions::setDownloadPaused(a, 8, true)); },
       {req("toggleDownloadIsPaused", {{"file_id", 8}, {"is_paused", true}})}},
      {"remove",
       [](auto& a) { test::awaitTask(MediaActions::removeDownload(a, 8)); },
       {req("removeFileFromDownloads", {{"file_id", 8}, {"delete_from_cache", true}})}},
      {"clear",
       [](auto& a) { test::awaitTask(MediaActions::clearDownloads(a)); },
       {req("removeAllFilesFromDownloads",
            {{"only_active", false}, {"only_completed", false}, {"delete_from_cache", true}})}},
      {"addToDownloads",
       [this](auto& a) { test::awaitTask(MediaActions::addToDownloads(a, message(nullptr), 8)); },
       {req("addFileToDownloads", {{"file_id", 8}, {"chat_id", 10}, {"message_id", 5}, {"priority", 32}})},
       {{"addFileToDownloads", si::file({.id = 8, .size = 99})}}},
  };
  check(rows);
  // The file returned by the addToDownloads row must now be in the account's file store, so this
  // has to come after the check above. It is asserted because the next line dereferences the
  // entry.
  ASSERT_TRUE(account->files.find(8));
  EXPECT_EQ((*account->files.find(8))->size, 99);

  // Height is fixed at 1, so width is the one dimension that can rank the sizes.
  const auto size = [](std::int64_t id, std::int64_t width) {
    return Json{{"@type", "photoSize"}, {"type", "x"}, {"photo", si::file({.id = static_cast<std::int32_t>(id)})},
                {"width", width},       {"height", 1}, {"progressive_sizes", Json::array()}};
  };
  const auto photo = [&](Json sizes) {
    return Json{{"@type", "messagePhoto"},
                {"photo", {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", sizes}}},
                {"video", nullptr},
                {"caption", plain("")},
                {"show_caption_above_media", false},
                {"has_spoiler", false},
                {"is_secret", false}};
  };
  // Reduces the lookup to a file id, with -1 for no file, so that each case below fits in one
  // comparison.
  const auto fileOf = [&](Json content) {
    const auto file = MediaActions::mediaFileOf(*message(std::move(content)));
    return file ? file->id : -1;
  };
  // The widths are 90, 800, 800 and 320. Files 2 and 3 tie for the widest and the later one, 3, is
  // chosen. File 4 comes last but is narrower, which rules out simply taking the final entry.
  EXPECT_EQ(fileOf(photo({size(1, 90), size(2, 800), size(3, 800), size(4, 320)})), 3) << "the later of equal widths";
  // A photo without sizes yields no file instead of reading past an empty list.
  EXPECT_EQ(fileOf(photo(Json::array())), -1);
  EXPECT_EQ(fileOf(nullptr), -1) << "a text message";
  // Documents and voice notes keep their file under different keys, so each kind gets its own
  // case.
  EXPECT_EQ(fileOf({{"@type", "messageDocument"},
                    {"document",
                     {{"@type", "document"},
                      {"file_name", "a"},
                      {"mime_type", ""},
                      {"minithumbnail", nullptr},
                      {"thumbnail", nullptr},
                      {"document", si::file({.id = 12})}}},
                    {"caption", plain("")}}),
            12);
  EXPECT_EQ(fileOf({{"@type", "messageVoiceNote"},
                    {"voice_note",
                     {{"@type", "voiceNote"},
                      {"duration", 1},
                      {"waveform", ""},
                      {"mime_type", ""},
                      {"speech_recognition_result", nullptr},
                      {"voice", si::file({.id = 13})}}},
                    {"caption", plain("")},
                    {"is_listened", false}}),
            13);
}

// Covers posting, reacting and replying to stories, then moving and ending a live location.
TEST_F(ComposeActionsTest, StoriesAndLiveLocations) {
  // The two audiences differ just in @type, and both are expected with an empty exception list.
  const Json everyone = {{"@type", "storyPrivacySettingsEveryone"}, {"except_user_ids", Json::array()}};
  const Json contacts = {{"@type", "storyPrivacySettingsContacts"}, {"except_user_ids", Json::array()}};
  // Content and audience are the parts that vary between the posting rows. The active period of
  // 86400 is in seconds, which makes one day.
  const auto postStory = [](Json content, Json privacy) {
    return req("postStory", {{"chat_id", 10},
                             {"content", content},
                             {"areas", nullptr},
                             {"caption", plain("hi")},
                             {"privacy_settings", privacy},
                             {"album_ids", Json::array()},
                             {"active_period", 86400},
                             {"from_story_full_id", nullptr},
                             {"is_posted_to_chat_page", true},
                             {"protect_content", false}});
  };
  const Json heart = {{"@type", "reactionTypeEmoji"}, {"emoji", "❤"}};
  const Json sent = si::message({.id = 1, .chatId = 10, .text = "x"});
  // Leaving out an optional argument has a meaning in several rows: no emoji takes the reaction
  // back with a null reaction_type, and no coordinates end the live location with a null location.
  // A latitude without a longitude fits neither case, so it must raise StateError, and its empty
  // request list says that nothing may be sent.
  const std::vector<RequestRow> rows{
      {"post a video to contacts",
       [](auto& a) {
         // The row answers postStory with an error, so this exception is expected and dropped,
         // leaving the request to be compared. Other exception types still escape.
         try {
           // contactsOnly selects the contacts audience and isVideo the video content. No duration
           // is given, so 0.0 is expected for it and for the cover frame.
           test::awaitTask(LiveActions::postStory(a, {.path = "/v.mp4",
                                                      .activePeriod = 86400,
                                                      .caption = "hi",
                                                      .chatId = 10,
                                                      .contactsOnly = true,
                                                      .isVideo = true}));
         } catch (const TdException&) {
         }
       },
       {postStory({{"@type", "inputStoryContentVideo"},
                   {"video", localFile("/v.mp4")},
                   {"added_sticker_file_ids", Json::array()},
                   {"duration", 0.0},
                   {"cover_frame_timestamp", 0.0},
                   {"is_animation", false}},
                  contacts)},
       {{"postStory", si::error(400, "the request is what counts")}}},
      {"post a photo to everyone",
       [](auto& a) {
         try {
           // Both flags are left at their defaults here, which must give a photo shown to
           // everyone.
           test::awaitTask(
               LiveActions::postStory(a, {.path = "/p.jpg", .activePeriod = 86400, .caption = "hi", .chatId = 10}));
         } catch (const TdException&) {
         }
       },
       {postStory({{"@type", "inputStoryContentPhoto"},
                   {"photo", localFile("/p.jpg")},
                   {"added_sticker_file_ids", Json::array()}},
                  everyone)},
       {{"postStory", si::error(400, "the request is what counts")}}},
      {"react",
       [](auto& a) { test::awaitTask(LiveActions::reactToStory(a, 10, 4, "❤")); },
       {req("setStoryReaction", {{"story_poster_chat_id", 10},
                                 {"story_id", 4},
                                 {"reaction_type", heart},
                                 {"update_recent_reactions", true}})}},
      {"take the reaction back",
       [](auto& a) { test::awaitTask(LiveActions::reactToStory(a, 10, 4, std::nullopt)); },
       {req("setStoryReaction", {{"story_poster_chat_id", 10},
                                 {"story_id", 4},
                                 {"reaction_type", nullptr},
                                 {"update_recent_reactions", true}})}},
      {"replyToStory",
       [](auto& a) { test::awaitTask(LiveActions::replyToStory(a, 10, 4, "nice")); },
       {req("sendMessage",
            {{"chat_id", 10},
             {"topic_id", nullptr},
             {"reply_to", {{"@type", "inputMessageReplyToStory"}, {"story_poster_chat_id", 10}, {"story_id", 4}}},
             {"options", defaultOptions()},
             {"reply_markup", nullptr},
             {"input_message_content",
              {{"@type", "inputMessageText"},
               {"text", plain("nice")},
               {"link_preview_options", nullptr},
               {"clear_draft", false}}}})},
       {{"sendMessage", sent}}},
      {"move the live location",
       [](auto& a) { test::awaitTask(LiveActions::updateLiveLocation(a, 10, 5, 1.5, 2.5)); },
       {req("editMessageLiveLocation",
            {{"chat_id", 10},
             {"message_id", 5},
             {"reply_markup", nullptr},
             {"location",
              {{"@type", "liveLocation"},
               {"location",
                {{"@type", "location"}, {"latitude", 1.5}, {"longitude", 2.5}, {"horizontal_accuracy", 0.0}}},
               {"live_period", 0},
               {"heading", 0},
               {"proximity_alert_radius", 0}}}})},
       {{"editMessageLiveLocation", sent}}},
      {"end the live location",
       [](auto& a) { test::awaitTask(LiveActions::updateLiveLocation(a, 10, 5)); },
       {req("editMessageLiveLocation",
            {{"chat_id", 10}, {"message_id", 5}, {"reply_markup", nullptr}, {"location", nullptr}})},
       {{"editMessageLiveLocation", sent}}},
      {"half a coordinate sends nothing",
       [](auto& a) { EXPECT_THROW(test::awaitTask(LiveActions::updateLiveLocation(a, 10, 5, 1.5)), StateError); },
       {}},
  };
  check(rows);
}

}  // namespace
}  // namespace norvel
