// Decoding TDLib's JSON into typed objects against parsing alone: simdjson's DOM (the
// receive path's parser) and nlohmann. The corpus is built here: chats, users, files and
// messages of several content kinds, shaped like TDLib's answers. "Ratios" times the three
// on the same corpus in the same run and reports typed/nlohmann and typed/simdjson.
#include "app/core/async/clock.h"
#include "tdlib_ex/extensions/convert_extensions.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using td_api::Json;

// A file whose download state follows from `id`: a multiple of 3 has a path, the completed flag
// and both downloaded sizes equal to `size`; the others have an empty path and zeros. So file(21,
// 40000) is on disk and file(22, 60000) is not. `id * 7919` is int arithmetic and holds for ids up
// to 271181; the largest in the corpus is 91398.
Json file(int id, int size) {
  return {
      {"@type", "file"},
      {"id", id},
      {"size", size},
      {"expected_size", size},
      {"local",
       {{"@type", "localFile"},
        {"path",
         id % 3 == 0 ? "/home/u/.local/share/norvel/tdlib/account_1/files/photos/" + std::to_string(id) + ".jpg" : ""},
        {"can_be_downloaded", true},
        {"can_be_deleted", id % 3 == 0},
        {"is_downloading_active", false},
        {"is_downloading_completed", id % 3 == 0},
        {"download_offset", 0},
        {"downloaded_prefix_size", id % 3 == 0 ? size : 0},
        {"downloaded_size", id % 3 == 0 ? size : 0}}},
      {"remote",
       {{"@type", "remoteFile"},
        {"id", "AgACAgIAAxkBAAIBZ2V" + std::to_string(id * 7919) + "QAAkrGMRs5uRlIGdQAAQADAgADeQADMwQ"},
        {"unique_id", "AQADrMYxGzm5GUh" + std::to_string(id)},
        {"is_uploading_active", false},
        {"is_uploading_completed", true},
        {"uploaded_size", size}}}};
}

// Entities are laid out by position, whatever the text says: number i covers 3 units from offset 4
// * i, so four of them take 0 to 2, 4 to 6, 8 to 10 and 12 to 14. To hold them all, `text` needs a
// length of at least 4 * entities - 1.
Json formatted(const std::string& text, int entities) {
  // Starts as an array so that no entities dump as [] and not as null, which a default Json would
  // give.
  Json list = Json::array();
  for (int i = 0; i < entities; ++i) {
    const char* kinds[] = {"textEntityTypeBold", "textEntityTypeUrl", "textEntityTypeMention", "textEntityTypeItalic"};
    list.push_back({{"@type", "textEntity"}, {"offset", i * 4}, {"length", 3}, {"type", {{"@type", kinds[i % 4]}}}});
  }
  return {{"@type", "formattedText"}, {"text", text}, {"entities", list}};
}

// The kind goes by i % 5, which makes two fifths of the messages text. Chats take every fourth i,
// and as 4 and 5 share no factor, their last messages still run through all the kinds: i = 0, 4,
// 8, 12, 16 leave 0, 4, 3, 2, 1.
Json content(int i) {
  // Latin, an emoji and Cyrillic together give the parsers one-, four- and two-byte UTF-8, since
  // dump() by default writes such characters as they are and not as escapes.
  const std::string text =
      "Salom! Bugun uchrashuvimiz soat 18:00 da bo'ladi, manzil: https://example.org/map?id=" + std::to_string(i) +
      " \xf0\x9f\x98\x80 Привет, встреча сегодня в 18:00.";
  switch (i % 5) {
    case 0:
    case 1:
      return {{"@type", "messageText"}, {"text", formatted(text, i % 4 + 1)}};
    case 2: {
      Json sizes = Json::array();
      // The sizes get three neighbouring file ids, of which exactly one is a multiple of 3, so
      // each photo has one downloaded size: for i = 2 the ids are 20, 21 and 22, and 21 is on
      // disk.
      for (int k = 0; k < 3; ++k) {
        sizes.push_back({{"@type", "photoSize"},
                         {"type", std::string(1, "smx"[k])},
                         {"photo", file(i * 10 + k, 20000 * (k + 1))},
                         {"width", 320 * (k + 1)},
                         {"height", 240 * (k + 1)},
                         {"progressive_sizes", k == 2 ? Json::array({5000, 12000, 30000}) : Json::array()}});
      }
      return {{"@type", "messagePhoto"},
              {"photo",
               {{"@type", "photo"},
                {"has_stickers", false},
                {"minithumbnail",
                 {{"@type", "minithumbnail"},
                  {"width", 40},
                  {"height", 30},
                  {"data",
                   "/9j/4AAQSkZJRgABAQAAAQABAAD/"
                   "2wBDABsSFBcUERsXFhceHBsgKEIrKCUlKFE6PTBCYFVlZF9VXVtqeJmBanGQc1tdhbWGkJ6jq62rZ4C8ybqmx5moq6T/"}}},
                {"sizes", sizes}}},
              {"caption", formatted("Photo " + std::to_string(i), 1)},
              {"show_caption_above_media", false},
              {"has_spoiler", false},
              {"is_secret", false}};
    }
    case 3:
      // The file ids end in 5 and 6, clear of the 0 to 2 that photos use. At most one of the two
      // is downloaded: i = 3 gives 35 and 36, with 36 on disk; i = 8 gives 85 and 86, with
      // neither.
      return {{"@type", "messageDocument"},
              {"document",
               {{"@type", "document"},
                {"file_name", "report-" + std::to_string(i) + ".pdf"},
                {"mime_type", "application/pdf"},
                {"minithumbnail", nullptr},
                {"thumbnail",
                 {{"@type", "thumbnail"},
                  {"format", {{"@type", "thumbnailFormatJpeg"}}},
                  {"width", 90},
                  {"height", 90},
                  {"file", file(i * 10 + 5, 3000)}}},
                {"document", file(i * 10 + 6, 482133)}}},
              {"caption", formatted("", 0)}};
    default:
      return {
          {"@type", "messageLocation"},
          {"location",
           {{"@type", "location"}, {"latitude", 41.311081}, {"longitude", 69.240562}, {"horizontal_accuracy", 12.5}}}};
  }
}

// Optional parts come and go by different remainders of i, so that messages differ in shape and
// not just in values. i = 21 has interaction info (21 % 3 is 0), a reply (21 % 4 is 1) and a
// signature (21 % 7 is 0), but no edit date (21 % 6 is 3). Outgoing messages have i % 4 equal to
// 0, so none of them is a reply.
Json message(int i) {
  // Both arms of a ?: here have to be a Json, and the absent one is written Json(nullptr) with
  // parentheses because braces around nullptr can make an array holding a null. The LL on the
  // message id's factor keeps the product in 64 bits; in int it would overflow from i = 1048.
  return {{"@type", "message"},
          {"id", 1048576LL * (1000 + i)},
          {"sender_id", {{"@type", "messageSenderUser"}, {"user_id", 5000000000LL + i % 17}}},
          {"chat_id", -1001234567890LL - i % 23},
          {"is_outgoing", i % 4 == 0},
          {"is_pinned", false},
          {"can_be_saved", true},
          {"is_channel_post", i % 7 == 0},
          {"date", 1734250000 + i * 13},
          {"edit_date", i % 6 == 0 ? 1734250100 + i : 0},
          {"interaction_info",
           i % 3 == 0 ? Json{{"@type", "messageInteractionInfo"},
                             {"view_count", 1532 + i},
                             {"forward_count", 12},
                             {"reply_info", nullptr},
                             {"reactions",
                              {{"@type", "messageReactions"},
                               {"reactions",
                                {{{"@type", "messageReaction"},
                                  {"type", {{"@type", "reactionTypeEmoji"}, {"emoji", "\xf0\x9f\x91\x8d"}}},
                                  {"total_count", 41},
                                  {"is_chosen", false},
                                  {"recent_sender_ids", Json::array()}}}},
                               {"are_tags", false},
                               {"paid_reactors", Json::array()},
                               {"can_get_added_reactions", true}}}}
                      : Json(nullptr)},
          {"unread_reactions", Json::array()},
          {"reply_to", i % 4 == 1 ? Json{{"@type", "messageReplyToMessage"},
                                         {"chat_id", -1001234567890LL},
                                         {"message_id", 1048576LL * (999 + i)},
                                         {"quote", nullptr},
                                         {"origin", nullptr},
                                         {"content", nullptr}}
                                  : Json(nullptr)},
          {"self_destruct_in", 0.0},
          {"auto_delete_in", 0.0},
          {"via_bot_user_id", 0},
          {"sender_boost_count", 0},
          {"sender_tag", ""},
          {"author_signature", i % 7 == 0 ? Json("Editor") : Json(nullptr)},
          {"media_album_id", "0"},
          {"effect_id", "0"},
          {"summary_language_code", ""},
          {"content", content(i)},
          {"reply_markup", nullptr}};
}

// The photo's file ids start at 90000 and 91000, those of chat() at 80000 and 81000, so the four
// ranges stay apart while i is below 1000. The user id is a number and the photo id is text, so
// the decoder meets both forms of a 64-bit integer.
Json user(int i) {
  return {{"@type", "user"},
          {"id", 5000000000LL + i},
          {"first_name", "Dilnoza"},
          {"last_name", "Karimova " + std::to_string(i)},
          {"usernames",
           {{"@type", "usernames"},
            {"active_usernames", {"dilnoza_" + std::to_string(i)}},
            {"disabled_usernames", Json::array()},
            {"editable_username", "dilnoza_" + std::to_string(i)},
            {"collectible_usernames", Json::array()}}},
          {"phone_number", i % 2 ? "998901234567" : ""},
          {"status", i % 3 ? Json{{"@type", "userStatusOffline"}, {"was_online", 1734240000 + i}}
                           : Json{{"@type", "userStatusRecently"}, {"by_my_privacy_settings", false}}},
          {"profile_photo",
           {{"@type", "profilePhoto"},
            {"id", std::to_string(6100000000000000000LL + i)},
            {"small", file(90000 + i, 11000)},
            {"big", file(91000 + i, 48000)},
            {"minithumbnail", nullptr},
            {"has_animation", false},
            {"is_personal", false}}},
          {"accent_color_id", i % 7},
          {"background_custom_emoji_id", "0"},
          {"profile_accent_color_id", -1},
          {"profile_background_custom_emoji_id", "0"},
          {"is_contact", i % 2 == 0},
          {"is_mutual_contact", i % 4 == 0},
          {"is_premium", i % 5 == 0},
          {"have_access", true},
          {"type", {{"@type", "userTypeRegular"}}},
          {"language_code", "uz"},
          {"added_to_attachment_menu", false}};
}

// Nests a whole message(i), content included, so a chat's text repeats a message that the corpus
// also holds by itself.
Json chat(int i) {
  // Brace depth decides between object and array: nlohmann makes an object of a list whose items
  // are all pairs that start with a string. One more pair of braces around such a list gives an
  // array of one object, as in `chat_lists` and `positions`; dropping it would still compile but
  // change the JSON's shape.
  return {{"@type", "chat"},
          {"id", -1001234567890LL - i},
          {"type", {{"@type", "chatTypeSupergroup"}, {"supergroup_id", 1234567890LL + i}, {"is_channel", i % 3 == 0}}},
          {"title", "Toshkent dasturchilari #" + std::to_string(i)},
          {"photo",
           {{"@type", "chatPhotoInfo"},
            {"small", file(80000 + i, 9000)},
            {"big", file(81000 + i, 40000)},
            {"minithumbnail", nullptr},
            {"has_animation", false},
            {"is_personal", false}}},
          {"accent_color_id", 3},
          {"background_custom_emoji_id", "0"},
          {"profile_accent_color_id", -1},
          {"profile_background_custom_emoji_id", "0"},
          {"permissions",
           {{"@type", "chatPermissions"},
            {"can_send_basic_messages", true},
            {"can_send_audios", true},
            {"can_send_documents", true},
            {"can_send_photos", true},
            {"can_send_videos", true},
            {"can_send_video_notes", true},
            {"can_send_voice_notes", true},
            {"can_send_polls", true},
            {"can_send_other_messages", true},
            {"can_add_link_previews", true},
            {"can_react_to_messages", true},
            {"can_change_info", false},
            {"can_invite_users", true},
            {"can_pin_messages", false},
            {"can_create_topics", false}}},
          {"last_message", message(i)},
          {"positions",
           {{{"@type", "chatPosition"},
             {"list", {{"@type", "chatListMain"}}},
             {"order", std::to_string(7449000000000000000LL + i)},
             {"is_pinned", false},
             {"source", nullptr}}}},
          {"chat_lists", {{{"@type", "chatListMain"}}}},
          {"has_protected_content", false},
          {"can_be_deleted_only_for_self", true},
          {"can_be_reported", true},
          {"unread_count", i % 9},
          {"last_read_inbox_message_id", 1048576LL * (990 + i)},
          {"last_read_outbox_message_id", 1048576LL * (990 + i)},
          {"notification_settings",
           {{"@type", "chatNotificationSettings"},
            {"use_default_mute_for", true},
            {"mute_for", 0},
            {"use_default_sound", true},
            {"sound_id", "0"},
            {"use_default_show_preview", true},
            {"show_preview", false},
            {"use_default_mute_stories", true},
            {"mute_stories", false},
            {"use_default_story_sound", true},
            {"story_sound_id", "0"},
            {"use_default_show_story_poster", true},
            {"show_story_poster", false},
            {"use_default_disable_pinned_message_notifications", true},
            {"disable_pinned_message_notifications", false},
            {"use_default_disable_mention_notifications", true},
            {"disable_mention_notifications", false}}},
          {"available_reactions",
           {{"@type", "chatAvailableReactionsSome"},
            {"reactions",
             {{{"@type", "reactionTypeEmoji"}, {"emoji", "\xf0\x9f\x91\x8d"}},
              {{"@type", "reactionTypeEmoji"}, {"emoji", "\xe2\x9d\xa4"}}}},
            {"max_reaction_count", 11}}},
          {"message_auto_delete_time", 0},
          {"video_chat",
           {{"@type", "videoChat"},
            {"group_call_id", 0},
            {"has_participants", false},
            {"default_participant_id", nullptr}}},
          {"reply_markup_message_id", 0},
          {"client_data", ""}};
}

struct Corpus {
  std::vector<std::string> texts;
  // The summed length of `texts`; the throughput figures are computed from it, so the two have to
  // change together.
  std::size_t bytes = 0;
};

// Built on the first call and kept until the program ends, so the reference stays valid. The
// benchmarks call it before their timed loops, which keeps building and dumping the JSON out of
// the figures.
const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    // Gives 400 messages, 200 users, 100 chats and 50 files, 750 texts in all, mixed and not
    // grouped by type: i = 0 adds one of each, i = 1 a message, i = 2 a message and a user, i = 4
    // those two and a chat.
    for (int i = 0; i < 400; ++i) {
      out.texts.push_back(message(i).dump());
      if (i % 2 == 0) out.texts.push_back(user(i).dump());
      if (i % 4 == 0) out.texts.push_back(chat(i).dump());
      if (i % 8 == 0) out.texts.push_back(file(i, 1000 + i).dump());
    }
    for (const std::string& t : out.texts) out.bytes += t.size();
    return out;
  }();
  return c;
}

// Json::parse throws on malformed text, so no check is needed. Each tree is a temporary, so
// freeing it is timed along with building it.
void runNlohmann(const Corpus& c) {
  for (const std::string& text : c.texts) benchmark::DoNotOptimize(Json::parse(text));
}

// One parser serves all the texts and so reuses its buffers. `root` refers to memory of the parser
// and holds only until the next parse.
void runSimdjson(const Corpus& c, simdjson::dom::parser& parser) {
  for (const std::string& text : c.texts) {
    simdjson::dom::element root;
    // Ends the process on a failed parse, as skipping the text would still count its bytes as work
    // done.
    if (parser.parse(text).get(root) != simdjson::SUCCESS) std::abort();
    benchmark::DoNotOptimize(root);
  }
}

// Does the same parse as runSimdjson and then the conversion, so the gap between the two is the
// cost of making typed objects. The conversion has to read `root` before the parser takes the next
// text.
void runTyped(const Corpus& c, simdjson::dom::parser& parser) {
  for (const std::string& text : c.texts) {
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS) std::abort();
    auto object = td_api::ConvertExtensions::toTdObject(root);
    if (!object) std::abort();
    benchmark::DoNotOptimize(object);
  }
}

void BM_NlohmannParse(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) runNlohmann(c);
  // An iteration is one pass over the whole corpus, so the product is the JSON text read, not the
  // size of what was built from it. The count is taken after the loop, when it is complete.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}

void BM_SimdjsonParse(benchmark::State& state) {
  const Corpus& c = corpus();
  simdjson::dom::parser parser;
  for (auto _ : state) runSimdjson(c, parser);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}

void BM_TypedDecode(benchmark::State& state) {
  const Corpus& c = corpus();
  simdjson::dom::parser parser;
  for (auto _ : state) runTyped(c, parser);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}

// Repeats `run`, which must go over the whole of `c` once, until at least 700 ms have passed, and
// returns millions of bytes a second. The clock is read only between passes, so a pass is never
// cut short: passes of 300 ms stop after the third, at 900 ms, and a corpus of 1.2 MB would then
// give 1.2 * 3 / 0.9 = 4 MB/s.
template <class F>
double megabytesPerSecond(const Corpus& c, F&& run) {
  using Clock = std::chrono::steady_clock;
  int rounds = 0;
  const auto start = Clock::now();
  auto now = start;
  while (now - start < std::chrono::milliseconds(700)) {
    run();
    ++rounds;
    now = Clock::now();
  }
  // `now` is the end of the last full pass, so the span matches `rounds`, and it is at least 0.7
  // s, so the division below cannot be by zero.
  const double seconds = std::chrono::duration<double>(now - start).count();
  return static_cast<double>(c.bytes) * rounds / seconds / 1e6;
}

// The three, interleaved in one run, as MB/s and the two ratios of the typed decoder.
void BM_Ratios(benchmark::State& state) {
  const Corpus& c = corpus();
  simdjson::dom::parser parser;
  double nl = 0, sj = 0, typed = 0;
  for (auto _ : state) {
    // The results are assigned and not summed, so with more than one iteration only the last one's
    // figures would be reported.
    nl = megabytesPerSecond(c, [&] { runNlohmann(c); });
    sj = megabytesPerSecond(c, [&] { runSimdjson(c, parser); });
    // Shares the parser with the simdjson run before it, so its buffers have already grown to the
    // corpus's largest text.
    typed = megabytesPerSecond(c, [&] { runTyped(c, parser); });
  }
  state.counters["nlohmann_MBps"] = nl;
  state.counters["simdjson_MBps"] = sj;
  state.counters["typed_MBps"] = typed;
  // Ratios of speeds, so above 1 means that the typed decoder is the faster one.
  state.counters["typed_vs_nlohmann"] = typed / nl;
  // As the typed run contains the simdjson parse, this shows the parse's share of its time: 500
  // MB/s against 2000 gives 0.25, a quarter for parsing and the rest for conversion.
  state.counters["typed_vs_simdjson"] = typed / sj;
  state.counters["corpus_kB"] = static_cast<double>(c.bytes) / 1e3;
}

BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedDecode)->Unit(benchmark::kMillisecond);
// Fixed at one iteration because megabytesPerSecond already repeats the work for long enough; that
// one iteration takes at least 2.1 s, three spans of 700 ms.
BENCHMARK(BM_Ratios)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
