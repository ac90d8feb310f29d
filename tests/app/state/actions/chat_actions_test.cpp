/*
 * Checks what chat actions send to TDLib and what they leave behind in the account. The first
 * tests compare complete requests for sends, edits, drafts and message operations, using JSON
 * builders that mirror TDLib's objects with their default fields. Later ones put chats, groups and
 * secret chats into the account through updates, because there the requests chosen depend on that
 * state. The last group runs with the real message archive and controls the order of a request,
 * TDLib's deletion update and the answer, since the archive has to tell the user's own deletions
 * from those made by others.
 */
#include "app/state/actions/chat_actions.h"

#include "app/state/actions/text_conversion.h"
#include "app/state/history/journals.h"
#include "app/state/history/message_archive.h"
#include "family_test_support.h"

namespace norvel {
namespace {

using namespace testing;

// The full set of send options, with defaults that stand for a normal send: notification on, and a
// null scheduling state for sending at once. An action that leaves out a field or changes a
// default fails the comparison.
Json sendOptionsJson(bool silent = false, Json scheduling = nullptr) {
  return {{"@type", "messageSendOptions"},
          {"suggested_post_info", nullptr},
          {"disable_notification", silent},
          {"from_background", false},
          {"protect_content", nullptr},
          {"allow_paid_broadcast", nullptr},
          {"paid_message_star_count", 0},
          {"update_order_of_installed_sticker_sets", false},
          {"scheduling_state", scheduling},
          {"effect_id", "0"},
          {"sending_id", 0},
          {"only_preview", false}};
}

// The date is Unix time in seconds, and repeat_period 0 makes it a single send.
Json atDate(std::int64_t date) {
  return {{"@type", "messageSchedulingStateSendAtDate"}, {"send_date", date}, {"repeat_period", 0}};
}

// A null quote is a reply to the whole message. The field is still present in the request, like
// the zero task id and the empty poll option.
Json replyJson(std::int64_t id, Json quote = nullptr) {
  return {{"@type", "inputMessageReplyToMessage"},
          {"message_id", id},
          {"quote", quote},
          {"checklist_task_id", 0},
          {"poll_option_id", ""}};
}

// Expected sendMessage request. The topic comes last here although it stands second in the JSON,
// so a row that only sets a topic has to pass a null reply and default options first.
Json sendMessage(std::int64_t chatId, Json content, Json replyTo = nullptr, Json options = sendOptionsJson(),
                 Json topic = nullptr) {
  return req("sendMessage", {{"chat_id", chatId},
                             {"topic_id", topic},
                             {"reply_to", replyTo},
                             {"options", options},
                             {"reply_markup", nullptr},
                             {"input_message_content", content}});
}

// clearDraft is true by default because sending a text also clears the chat's draft. Edits use the
// same content type but pass false, so that editing an old message leaves a draft alone.
Json textContent(Json text, Json preview = nullptr, bool clearDraft = true) {
  return {
      {"@type", "inputMessageText"}, {"text", text}, {"link_preview_options", preview}, {"clear_draft", clearDraft}};
}

// Forum topics and message threads are different TDLib types with different id fields, so the rows
// use one of each to show that the given topic is passed on unchanged.
MessageTopicPtr forumTopic(std::int64_t id) { return std::make_shared<td_api::MessageTopicForum>(id); }
MessageTopicPtr threadTopic(std::int64_t id) { return std::make_shared<td_api::MessageTopicThread>(id); }

class ChatActionsTest : public FamilyTest {
 protected:
  // Sender 5 is someone other than the account. Without content the message is the text "hi"; the
  // edit row for a photo passes its own content to get another kind.
  std::shared_ptr<const td_api::Message> message(std::int64_t chatId, std::int64_t id, Json content = nullptr) {
    return decode<td_api::Message>(
        si::message({.id = id, .chatId = chatId, .senderUserId = 5, .text = "hi", .content = std::move(content)}));
  }
  std::shared_ptr<const td_api::Message> pending(std::int64_t chatId) {
    return decode<td_api::Message>(si::message({.id = 1, .chatId = chatId, .text = "x"}));
  }
  void answerSends() {
    for (const char* type : {"sendMessage", "editMessageText", "editMessageCaption", "editMessageMedia"}) {
      standIn().on(type).answer(si::message({.id = 1, .chatId = 10, .text = "x"}));
    }
  }
};

TEST_F(ChatActionsTest, SendsCarryTheirContentReplyAndOptions) {
  // The stand-in plays TDLib's Markdown parser for the one text that has markup.
  standIn()
      .on("parseMarkdown")
      .forClient(-1)
      .answer(
          {{"@type", "formattedText"},
           {"text", "hi"},
           {"entities",
            {{{"@type", "textEntity"}, {"offset", 0}, {"length", 2}, {"type", {{"@type", "textEntityTypeBold"}}}}}}});
  // The expected JSON for the topics that forumTopic(7) and threadTopic(8) build.
  const Json forum = {{"@type", "messageTopicForum"}, {"forum_topic_id", 7}};
  const Json thread = {{"@type", "messageTopicThread"}, {"message_thread_id", 8}};
  const Json sent = si::message({.id = 1, .chatId = 10, .text = "x"});
  const std::map<std::string, Json> answers{{"sendMessage", sent}};
  // Turning the preview off sends a whole options object with is_disabled set. Rows that do not
  // ask for it expect null there, which leaves the choice to TDLib.
  const Json previewOff = {{"@type", "linkPreviewOptions"}, {"is_disabled", true},        {"url", ""},
                           {"force_small_media", false},    {"force_large_media", false}, {"show_above_text", false}};
  // Some values in these rows come from the action and not from the call. The video note call
  // passes 4 and 8, the duration and the message replied to, while the length of 480 is added. For
  // a location, the extra argument 900 switches the content from a plain to a live location and
  // becomes its live_period.
  const std::vector<RequestRow> rows{
      {"sendText plain",
       [](auto& a) { test::awaitTask(ChatActions::sendText(a, 20, nullptr, "hello")); },
       {sendMessage(20, textContent(plain("hello")))},
       answers},
      {"sendText in the given thread",
       [](auto& a) { test::awaitTask(ChatActions::sendText(a, 20, threadTopic(8), "hello")); },
       {sendMessage(20, textContent(plain("hello")), nullptr, sendOptionsJson(), thread)},
       answers},
      {"sendText in the given topic, preview off, silent",
       [](auto& a) {
         // The markup leaves the text and returns as an entity: "**hi**" is sent as "hi" with bold
         // over offset 0 and length 2. The silent option ends up as disable_notification.
         test::awaitTask(
             ChatActions::sendText(a, 10, forumTopic(7), "**hi**", {.disablePreview = true, .silent = true}));
       },
       {sendMessage(10,
                    textContent({{"@type", "formattedText"},
                                 {"text", "hi"},
                                 {"entities",
                                  {{{"@type", "textEntity"},
                                    {"offset", 0},
                                    {"length", 2},
                                    {"type", {{"@type", "textEntityTypeBold"}}}}}}},
                                previewOff),
                    nullptr, sendOptionsJson(true), forum)},
       answers},
      {"sendText scheduled reply",
       [](auto& a) {
         // The reply and the schedule travel in different parts of the request: 55 goes to
         // reply_to, and the time goes into the scheduling state inside the options.
         test::awaitTask(ChatActions::sendText(a, 20, nullptr, "x", {.replyTo = 55, .scheduleAt = 1800000000}));
       },
       {sendMessage(20, textContent(plain("x")), replyJson(55), sendOptionsJson(false, atDate(1800000000)))},
       answers},
      {"sendDocument",
       [](auto& a) {
         // The reply is the separate argument 9 here, while the caption and the silent flag come
         // from the options struct.
         test::awaitTask(ChatActions::sendDocument(a, 20, nullptr, "/d.pdf", 9, {.caption = "c", .silent = true}));
       },
       {sendMessage(20,
                    {{"@type", "inputMessageDocument"},
                     {"document",
                      {{"@type", "inputDocument"},
                       {"document", localFile("/d.pdf")},
                       {"thumbnail", nullptr},
                       {"disable_content_type_detection", false}}},
                     {"caption", plain("c")}},
                    replyJson(9), sendOptionsJson(true))},
       answers},
      {"sendVoice",
       [](auto& a) {
         // The levels 31, 0 and 31 are not sent as three bytes. At five bits each they need 15
         // bits, so the expected waveform is two bytes in base64. The empty optional means there
         // is no reply.
         test::awaitTask(ChatActions::sendVoice(a, 20, nullptr, "/v.ogg", 3, std::nullopt, {31, 0, 31}));
       },
       {sendMessage(
           20,
           {{"@type", "inputMessageVoiceNote"},
            {"voice_note",
             {{"@type", "inputVoiceNote"}, {"voice_note", localFile("/v.ogg")}, {"duration", 3}, {"waveform", "H3w="}}},
            {"caption", nullptr},
            {"self_destruct_type", nullptr}})},
       answers},
      {"sendVideoNote",
       [](auto& a) { test::awaitTask(ChatActions::sendVideoNote(a, 20, nullptr, "/n.mp4", 4, 8)); },
       {sendMessage(20,
                    {{"@type", "inputMessageVideoNote"},
                     {"video_note",
                      {{"@type", "inputVideoNote"},
                       {"video_note", localFile("/n.mp4")},
                       {"thumbnail", nullptr},
                       {"duration", 4},
                       {"length", 480}}},
                     {"self_destruct_type", nullptr}},
                    replyJson(8))},
       answers},
      {"sendLocation",
       [](auto& a) { test::awaitTask(ChatActions::sendLocation(a, 20, nullptr, 1.5, -2.25)); },
       {sendMessage(
           20, {{"@type", "inputMessageLocation"},
                {"location",
                 {{"@type", "location"}, {"latitude", 1.5}, {"longitude", -2.25}, {"horizontal_accuracy", 0.0}}}})},
       answers},
      {"sendLocation live, in the given topic",
       [](auto& a) { test::awaitTask(ChatActions::sendLocation(a, 20, forumTopic(7), 1.5, -2.25, 900)); },
       {sendMessage(20,
                    {{"@type", "inputMessageLiveLocation"},
                     {"location",
                      {{"@type", "liveLocation"},
                       {"location",
                        {{"@type", "location"}, {"latitude", 1.5}, {"longitude", -2.25}, {"horizontal_accuracy", 0.0}}},
                       {"live_period", 900},
                       {"heading", 0},
                       {"proximity_alert_radius", 0}}}},
                    nullptr, sendOptionsJson(), forum)},
       answers},
      {"sendContactCard",
       [this](auto& a) {
         // The contact is filled from the user object. Its id goes along with the phone number,
         // and the vcard stays empty.
         test::awaitTask(ChatActions::sendContactCard(
             a, 20, nullptr,
             decode<td_api::User>(si::user({.id = 42, .firstName = "Ann", .lastName = "Lee", .phoneNumber = "123"}))));
       },
       {sendMessage(20, {{"@type", "inputMessageContact"},
                         {"contact",
                          {{"@type", "contact"},
                           {"phone_number", "123"},
                           {"first_name", "Ann"},
                           {"last_name", "Lee"},
                           {"vcard", ""},
                           {"user_id", 42}}}})},
       answers},
  };
  check(rows);
}

// A reply target holds a message id and possibly a quote. The same target has to give the same
// reply_to in a sent message and in a saved draft, so both are compared with replyJson.
TEST_F(ChatActionsTest, RepliesCarryTheQuoteTheyAreGiven) {
  // Position 3 is where the quoted part starts in the original message. It has to reach the
  // request with the text, as quoteJson spells out.
  auto quote = std::make_shared<td_api::InputTextQuote>(plainText("part"), 3);
  const Json quoteJson = {{"@type", "inputTextQuote"}, {"text", plain("part")}, {"position", 3}};
  const std::map<std::string, Json> sent{{"sendMessage", si::message({.id = 1, .chatId = 20, .text = "x"})}};
  const std::vector<RequestRow> rows{
      {"quoted reply",
       [&](auto& a) {
         // Builds the target explicitly to attach the quote. The next row assigns the plain id 57
         // to the same option, which converts to a target without one.
         test::awaitTask(ChatActions::sendText(a, 20, nullptr, "x", {.replyTo = ReplyTarget(55, quote)}));
       },
       {sendMessage(20, textContent(plain("x")), replyJson(55, quoteJson))},
       sent},
      {"a reply without a quote",
       [](auto& a) { test::awaitTask(ChatActions::sendText(a, 20, nullptr, "x", {.replyTo = 57})); },
       {sendMessage(20, textContent(plain("x")), replyJson(57))},
       sent},
      {"draft reply in a topic",
       [&](auto& a) {
         // The draft keeps its outer spaces, so " keep  " is saved exactly as typed. Only a text
         // made up entirely of whitespace counts as empty; the row after this one expects a null
         // draft_message for it, which clears the draft.
         test::awaitTask(ChatActions::saveDraft(a, 20, forumTopic(7), " keep  ", ReplyTarget(55, quote)));
       },
       {req("setChatDraftMessage",
            {{"chat_id", 20},
             {"topic_id", {{"@type", "messageTopicForum"}, {"forum_topic_id", 7}}},
             {"draft_message",
              {{"@type", "draftMessage"},
               {"reply_to", replyJson(55, quoteJson)},
               {"date", 0},
               {"content",
                {{"@type", "draftMessageContentText"}, {"text", plain(" keep  ")}, {"link_preview_options", nullptr}}},
               {"effect_id", "0"},
               {"suggested_post_info", nullptr}}}})}},
      {"blank draft clears",
       [](auto& a) { test::awaitTask(ChatActions::saveDraft(a, 20, nullptr, " \n\t ")); },
       {req("setChatDraftMessage", {{"chat_id", 20}, {"topic_id", nullptr}, {"draft_message", nullptr}})}},
  };
  check(rows);
}

TEST_F(ChatActionsTest, MessageOperationsSendTheirFixedParameters) {
  // The same kind of edit is tried on a text and on a photo, because the message's content decides
  // which request is sent: editMessageText for the first, editMessageCaption for the second.
  const auto text = message(10, 5);
  const auto photo = message(
      10, 6,
      {{"@type", "messagePhoto"},
       {"photo", {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", Json::array()}}},
       {"video", nullptr},
       {"caption", plain("")},
       {"show_caption_above_media", false},
       {"has_spoiler", false},
       {"is_secret", false}});
  const Json sentMessage = si::message({.id = 5, .chatId = 10, .text = "x"});
  const Json ids = {{"chat_id", 10}, {"message_id", 5}};
  // Adds fields to the chat and message id shared by most rows. It always means message 5, so the
  // photo row, whose message is 6, writes its ids out in full.
  auto with = [&](Json fields) {
    Json merged = ids;
    merged.update(fields);
    return merged;
  };
  // The whole photo content expected from replaceMedia, of which the call supplies only the path
  // and the caption. Width and height are sent as 0 because the caller passes no dimensions.
  const Json caption = {{"@type", "inputMessagePhoto"},
                        {"photo",
                         {{"@type", "inputPhoto"},
                          {"photo", localFile("/p.jpg")},
                          {"thumbnail", nullptr},
                          {"video", nullptr},
                          {"added_sticker_file_ids", Json::array()},
                          {"width", 0},
                          {"height", 0}}},
                        {"caption", plain("cap")},
                        {"show_caption_above_media", false},
                        {"self_destruct_type", nullptr},
                        {"has_spoiler", false}};
  // The counterpart for a video. The last argument of replaceMedia chooses between the two, and
  // the video is also marked as supporting streaming.
  const Json video = {{"@type", "inputMessageVideo"},
                      {"video",
                       {{"@type", "inputVideo"},
                        {"video", localFile("/v.mp4")},
                        {"thumbnail", nullptr},
                        {"cover", nullptr},
                        {"start_timestamp", 0},
                        {"added_sticker_file_ids", Json::array()},
                        {"duration", 0},
                        {"width", 0},
                        {"height", 0},
                        {"supports_streaming", true}}},
                      {"caption", plain("cap")},
                      {"show_caption_above_media", false},
                      {"self_destruct_type", nullptr},
                      {"has_spoiler", false}};
  const Json link = {{"@type", "messageLink"}, {"link", "https://t.me/c/1/5"}, {"is_public", false}};
  const Json translated = plain("Hallo");
  // Several actions pick a request or a field from a flag. setPinned sends either pinChatMessage
  // or unpinChatMessage; markChecklistTask puts task 3 in the done or the not done list and leaves
  // the other an empty array; sending a scheduled message now is a reschedule with a null state.
  // Translating typed text sends "**Hi**" with its asterisks, without parsing the markup first.
  const std::vector<RequestRow> rows{
      {"editText of a text",
       [=](auto& a) { test::awaitTask(ChatActions::editText(a, text, "new")); },
       {req("editMessageText",
            with({{"reply_markup", nullptr}, {"input_message_content", textContent(plain("new"), nullptr, false)}}))},
       {{"editMessageText", sentMessage}}},
      {"editText of a photo",
       [=](auto& a) { test::awaitTask(ChatActions::editText(a, photo, "new")); },
       {req("editMessageCaption", {{"chat_id", 10},
                                   {"message_id", 6},
                                   {"reply_markup", nullptr},
                                   {"caption", plain("new")},
                                   {"show_caption_above_media", false}})},
       {{"editMessageCaption", sentMessage}}},
      {"deleteMessages",
       [](auto& a) {
         // The last argument becomes revoke, which decides whether the messages also go away for
         // the other side.
         test::awaitTask(ChatActions::deleteMessages(a, 10, {5, 6}, true));
       },
       {req("deleteMessages", {{"chat_id", 10}, {"message_ids", {5, 6}}, {"revoke", true}})}},
      {"resend",
       [=](auto& a) { test::awaitTask(ChatActions::resend(a, text)); },
       {req("resendMessages",
            {{"chat_id", 10}, {"message_ids", {5}}, {"quote", nullptr}, {"paid_message_star_count", 0}})},
       {{"resendMessages", si::messages({})}}},
      {"pin",
       [=](auto& a) { test::awaitTask(ChatActions::setPinned(a, text, true)); },
       {req("pinChatMessage", with({{"disable_notification", false}, {"only_for_self", false}}))}},
      {"unpin",
       [=](auto& a) { test::awaitTask(ChatActions::setPinned(a, text, false)); },
       {req("unpinChatMessage", ids)}},
      {"messageLink",
       [=](auto& a) { EXPECT_EQ(test::awaitTask(ChatActions::messageLink(a, text)), "https://t.me/c/1/5"); },
       {req("getMessageLink", with({{"media_timestamp", 0},
                                    {"checklist_task_id", 0},
                                    {"poll_option_id", ""},
                                    {"for_album", false},
                                    {"in_message_thread", false}}))},
       {{"getMessageLink", link}}},
      {"stopPoll",
       [=](auto& a) { test::awaitTask(ChatActions::stopPoll(a, text)); },
       {req("stopPoll", with({{"reply_markup", nullptr}}))}},
      {"vote",
       [=](auto& a) {
         // The options are positions in the poll, sent together in one request, since
         // setPollAnswer replaces the whole answer.
         test::awaitTask(ChatActions::vote(a, text, {0, 2}));
       },
       {req("setPollAnswer", with({{"option_ids", {0, 2}}}))}},
      {"task done",
       [=](auto& a) { test::awaitTask(ChatActions::markChecklistTask(a, text, 3, true)); },
       {req("markChecklistTasksAsDone",
            with({{"marked_as_done_task_ids", {3}}, {"marked_as_not_done_task_ids", Json::array()}}))}},
      {"task not done",
       [=](auto& a) { test::awaitTask(ChatActions::markChecklistTask(a, text, 3, false)); },
       {req("markChecklistTasksAsDone",
            with({{"marked_as_done_task_ids", Json::array()}, {"marked_as_not_done_task_ids", {3}}}))}},
      {"recognizeSpeech",
       [=](auto& a) { test::awaitTask(ChatActions::recognizeSpeech(a, text)); },
       {req("recognizeSpeech", ids)}},
      {"replace with photo",
       [=](auto& a) { test::awaitTask(ChatActions::replaceMedia(a, text, "/p.jpg", "cap", false)); },
       {req("editMessageMedia", with({{"reply_markup", nullptr}, {"input_message_content", caption}}))},
       {{"editMessageMedia", sentMessage}}},
      {"replace with video",
       [=](auto& a) { test::awaitTask(ChatActions::replaceMedia(a, text, "/v.mp4", "cap", true)); },
       {req("editMessageMedia", with({{"reply_markup", nullptr}, {"input_message_content", video}}))},
       {{"editMessageMedia", sentMessage}}},
      {"summarize",
       [=](auto& a) { EXPECT_EQ(test::awaitTask(ChatActions::summarize(a, text, "de")), "Hallo"); },
       {req("summarizeMessage", with({{"translate_to_language_code", "de"}, {"tone", ""}}))},
       {{"summarizeMessage", translated}}},
      {"translateMessage",
       [=](auto& a) { EXPECT_EQ(test::awaitTask(ChatActions::translateMessage(a, text, "de")), "Hallo"); },
       {req("translateMessageText", with({{"to_language_code", "de"}, {"tone", ""}}))},
       {{"translateMessageText", translated}}},
      {"translate text",
       [](auto& a) { EXPECT_EQ(test::awaitTask(ChatActions::translate(a, "**Hi**", "de")), "Hallo"); },
       {req("translateText", {{"text", plain("**Hi**")}, {"to_language_code", "de"}, {"tone", ""}})},
       {{"translateText", translated}}},
      {"composeWithAi",
       [](auto& a) { test::awaitTask(ChatActions::composeWithAi(a, "x", {.addEmojis = true, .styleName = "s"})); },
       {req("composeTextWithAi",
            {{"text", plain("x")}, {"translate_to_language_code", ""}, {"style_name", "s"}, {"add_emojis", true}})},
       {{"composeTextWithAi", translated}}},
      {"fixWithAi",
       [](auto& a) { EXPECT_EQ(test::awaitTask(ChatActions::fixWithAi(a, "x")), "Hallo"); },
       {req("fixTextWithAi", {{"text", plain("x")}})},
       {{"fixTextWithAi",
         {{"@type", "fixedText"},
          {"text", translated},
          {"diff_text", {{"@type", "diffText"}, {"text", "Hallo"}, {"entities", Json::array()}}}}}}},
      {"reschedule",
       [=](auto& a) { test::awaitTask(ScheduledActions::reschedule(a, text, 1900000000)); },
       {req("editMessageSchedulingState", with({{"scheduling_state", atDate(1900000000)}}))}},
      {"send scheduled now",
       [=](auto& a) { test::awaitTask(ScheduledActions::sendScheduledNow(a, text)); },
       {req("editMessageSchedulingState", with({{"scheduling_state", nullptr}}))}},
      {"scheduledMessages",
       [](auto& a) { EXPECT_EQ(test::awaitTask(ScheduledActions::scheduledMessages(a, 10)).size(), 1u); },
       {req("getChatScheduledMessages", {{"chat_id", 10}})},
       {{"getChatScheduledMessages", si::messages({si::message({.id = 9, .chatId = 10, .text = "later"})})}}},
      {"saveGif",
       [this](auto& a) {
         // Only the file inside the animation matters: the request refers to file 31 by its id and
         // carries none of the other fields filled in here.
         test::awaitTask(ChatActions::saveGif(a, decode<td_api::Animation>({{"@type", "animation"},
                                                                            {"duration", 1},
                                                                            {"width", 2},
                                                                            {"height", 3},
                                                                            {"file_name", ""},
                                                                            {"mime_type", ""},
                                                                            {"has_stickers", false},
                                                                            {"minithumbnail", nullptr},
                                                                            {"thumbnail", nullptr},
                                                                            {"animation", si::file({.id = 31})}})));
       },
       {req("addSavedAnimation", {{"animation", fileId(31)}})}},
  };
  check(rows);
}

TEST_F(ChatActionsTest, ReactionsAreToggledByTheChosenEmojiOnly) {
  // Starts from a plain message and adds the interaction info. A message without it is a case of
  // its own, covered by the first row, because then there is no reaction list to look through.
  const auto withReactions = [&](Json reactions) {
    Json json = si::message({.id = 5, .chatId = 10, .text = "x"});
    json["interaction_info"] = {{"@type", "messageInteractionInfo"},
                                {"view_count", 0},
                                {"forward_count", 0},
                                {"reply_info", nullptr},
                                {"reactions",
                                 {{"@type", "messageReactions"},
                                  {"reactions", reactions},
                                  {"are_tags", false},
                                  {"paid_reactors", Json::array()},
                                  {"can_get_added_reactions", false}}}};
    return decode<td_api::Message>(json);
  };
  // Only the type and is_chosen vary, as these are what decides between adding and removing.
  const auto reaction = [](Json type, bool chosen) {
    return Json{{"@type", "messageReaction"}, {"type", type},
                {"total_count", 1},           {"is_chosen", chosen},
                {"used_sender_id", nullptr},  {"recent_sender_ids", Json::array()}};
  };
  const Json heart = {{"@type", "reactionTypeEmoji"}, {"emoji", "❤"}};
  const Json custom = {{"@type", "reactionTypeCustomEmoji"}, {"custom_emoji_id", "9"}};
  const Json paid = {{"@type", "reactionTypePaid"}};
  const Json ids = {{"chat_id", 10}, {"message_id", 5}, {"reaction_type", heart}};
  // Both requests share the chat, the message and the emoji. Adding needs two more fields, which
  // are set on this copy so that the removal below stays without them.
  Json add = req("addMessageReaction", ids);
  add["is_big"] = false;
  add["update_recent_reactions"] = true;
  const Json remove = req("removeMessageReaction", ids);
  // The reaction is removed only if this very emoji is already chosen by the account. In the
  // second row a custom emoji and a paid reaction are chosen but the heart is not, so the heart is
  // added and the other two are left alone.
  const std::vector<RequestRow> rows{
      {"no interaction info",
       [&](auto& a) { test::awaitTask(ChatActions::toggleReaction(a, message(10, 5), "❤")); },
       {add}},
      {"only custom and paid chosen",
       [&](auto& a) {
         test::awaitTask(ChatActions::toggleReaction(
             a, withReactions({reaction(custom, true), reaction(paid, true), reaction(heart, false)}), "❤"));
       },
       {add}},
      {"the emoji chosen",
       [&](auto& a) { test::awaitTask(ChatActions::toggleReaction(a, withReactions({reaction(heart, true)}), "❤")); },
       {remove}},
  };
  check(rows);
}

TEST_F(ChatActionsTest, ChatOperationsFollowTheChatAsCached) {
  // Chat 10 has something to act on: a place in the main list where it is pinned, a last message
  // and unread mentions. Chat 11 has none of these, so each decision is tried both ways.
  apply(si::updateNewChat(si::chat({.id = 10,
                                    .type = si::chatTypeBasicGroup(3),
                                    .title = "G",
                                    .order = 5,
                                    .isPinned = true,
                                    .lastMessage = si::message({.id = 77, .chatId = 10, .text = "x"}),
                                    .unreadMentionCount = 2,
                                    .muteFor = 0})));
  apply(si::updateNewChat(si::chat({.id = 11, .type = si::chatTypeBasicGroup(4), .title = "H"})));
  endTurn();
  auto busy = account->chats.value(10);
  const auto quiet = account->chats.value(11);
  {
    // The remaining unread marks are patched into a copy of the cached chat through its JSON. The
    // account's own entry stays as it was, which means the rows rely on the action reading the
    // chat it is handed.
    Json json = td_api::Json::parse(busy->toJson().dump());
    json["is_marked_as_unread"] = true;
    json["unread_reaction_count"] = 1;
    json["unread_poll_vote_count"] = 4;
    busy = decode<td_api::Chat>(json);
  }
  // TDLib takes the notification settings as one object, so muting has to send all current values
  // back with two changed. Without use_default_mute_for set to false, the 3600 seconds would be
  // ignored in favour of the default.
  Json muted = busy->notificationSettings->toJson();
  muted["use_default_mute_for"] = false;
  muted["mute_for"] = 3600;
  const Json main = si::chatListMain();
  // markRead sends one request for each kind of unread state the chat has, in the order listed,
  // and nothing at all for chat 11. Pinning is a toggle: chat 10 is pinned and gets is_pinned
  // false, while chat 11 has no position in the list, counts as not pinned and gets true. Leaving
  // the archive means being added to the main list.
  const std::vector<RequestRow> rows{
      {"markRead everything",
       [&](auto& a) { test::awaitTask(ChatActions::markRead(a, busy)); },
       {req("viewMessages", {{"chat_id", 10}, {"message_ids", {77}}, {"source", nullptr}, {"force_read", true}}),
        req("toggleChatIsMarkedAsUnread", {{"chat_id", 10}, {"is_marked_as_unread", false}}),
        req("readAllChatMentions", {{"chat_id", 10}}), req("readAllChatReactions", {{"chat_id", 10}}),
        req("readAllChatPollVotes", {{"chat_id", 10}})}},
      {"markRead nothing to read", [&](auto& a) { test::awaitTask(ChatActions::markRead(a, quiet)); }, {}},
      {"markUnread",
       [&](auto& a) { test::awaitTask(ChatActions::markUnread(a, quiet)); },
       {req("toggleChatIsMarkedAsUnread", {{"chat_id", 11}, {"is_marked_as_unread", true}})}},
      {"archive",
       [&](auto& a) { test::awaitTask(ChatActions::setArchived(a, quiet, true)); },
       {req("addChatToList", {{"chat_id", 11}, {"chat_list", si::chatListArchive()}})}},
      {"unarchive",
       [&](auto& a) { test::awaitTask(ChatActions::setArchived(a, quiet, false)); },
       {req("addChatToList", {{"chat_id", 11}, {"chat_list", main}})}},
      {"unpin a pinned chat",
       [&](auto& a) { test::awaitTask(ChatActions::togglePinned(a, busy, td_api::ChatListMain::instance())); },
       {req("toggleChatIsPinned", {{"chat_list", main}, {"chat_id", 10}, {"is_pinned", false}})}},
      {"pin a chat without a position",
       [&](auto& a) { test::awaitTask(ChatActions::togglePinned(a, quiet, td_api::ChatListMain::instance())); },
       {req("toggleChatIsPinned", {{"chat_list", main}, {"chat_id", 11}, {"is_pinned", true}})}},
      {"mute",
       [&](auto& a) { test::awaitTask(ChatActions::setMuted(a, busy, 3600)); },
       {req("setChatNotificationSettings", {{"chat_id", 10}, {"notification_settings", muted}})}},
      {"clearHistory",
       [&](auto& a) { test::awaitTask(ChatActions::clearHistory(a, quiet)); },
       {req("deleteChatHistory", {{"chat_id", 11}, {"remove_from_chat_list", false}, {"revoke", false}})}},
      {"typing",
       [&](auto& a) {
         // The action object is passed on as given. The chat has no topic or business connection
         // here, and both are sent as null.
         test::awaitTask(ChatActions::sendTyping(a, 11, nullptr, std::make_shared<td_api::ChatActionTyping>()));
       },
       {req("sendChatAction", {{"chat_id", 11},
                               {"topic_id", nullptr},
                               {"business_connection_id", nullptr},
                               {"action", {{"@type", "chatActionTyping"}}}})}},
      {"savedMessages",
       [](auto& a) { test::awaitTask(ChatActions::savedMessages(a)); },
       {req("createPrivateChat", {{"user_id", 1000}, {"force", false}})},
       {{"createPrivateChat", si::chat({.id = 1000, .type = si::chatTypePrivate(1000)})}}},
  };
  check(rows);
  // Whether a chat is archived comes from its position in the archive list. The setArchived row
  // above only sent a request, so the answer is still no until TDLib reports a position.
  EXPECT_FALSE(ChatActions::isArchived(*account, *quiet));
  apply(si::updateChatPosition(11, si::chatPosition(si::chatListArchive(), 9)));
  // Fetches the chat again after the update, as the variable above was read from the account
  // before it.
  EXPECT_TRUE(ChatActions::isArchived(*account, *account->chats.value(11)));
}

// Deleting goes by the chat's kind and TDLib's flags, never by what the caches hold: TDLib
// refuses to delete the history of a supergroup the account is still in, takes a left one out
// of the lists itself, and an open secret chat is closed before its history goes.
TEST_F(ChatActionsTest, DeletingAChatFollowsItsKind) {
  // Sets up the membership side first: basic groups 3 and 4 as member and left, channel 30 and
  // supergroup 31 as member, and channels 32 and 33 as left. The chats added below refer to these
  // ids.
  apply(Json{{"@type", "updateBasicGroup"}, {"basic_group", basicGroup(3, status("chatMemberStatusMember"))}});
  apply(Json{{"@type", "updateBasicGroup"}, {"basic_group", basicGroup(4, status("chatMemberStatusLeft"))}});
  apply(Json{{"@type", "updateSupergroup"}, {"supergroup", supergroup(30, true, status("chatMemberStatusMember"))}});
  apply(Json{{"@type", "updateSupergroup"}, {"supergroup", supergroup(31, false, status("chatMemberStatusMember"))}});
  apply(Json{{"@type", "updateSupergroup"}, {"supergroup", supergroup(32, true, status("chatMemberStatusLeft"))}});
  apply(Json{{"@type", "updateSupergroup"}, {"supergroup", supergroup(33, true, status("chatMemberStatusLeft"))}});
  // Only the id and the state matter for the deletion; the other fields are there to make the
  // update complete.
  const auto secretChat = [](std::int32_t id, const char* state) {
    return Json{{"@type", "updateSecretChat"},
                {"secret_chat",
                 {{"@type", "secretChat"},
                  {"id", id},
                  {"user_id", 5},
                  {"state", {{"@type", state}}},
                  {"is_outbound", true},
                  {"key_hash", ""},
                  {"layer", 144}}}};
  };
  // Secret chats 2, 3 and 4 are announced in three different states. Number 1 is left out on
  // purpose, so that chat 12 refers to a secret chat the account does not know.
  apply(secretChat(2, "secretChatStateReady"));
  apply(secretChat(3, "secretChatStateClosed"));
  apply(secretChat(4, "secretChatStatePending"));
  const auto secretType = [](std::int32_t id) {
    return Json{{"@type", "chatTypeSecret"}, {"secret_chat_id", id}, {"user_id", 5}};
  };
  // Same as the left channel 22, except that TDLib says it cannot be deleted for the account
  // alone. That flag has to win: the expected result is no request at all.
  Json leftPreview = si::chat({.id = 23, .type = si::chatTypeSupergroup(33, true)});
  leftPreview["can_be_deleted_only_for_self"] = false;
  for (const auto& chat : {si::chat({.id = 10, .type = si::chatTypeBasicGroup(3)}),
                           si::chat({.id = 11, .type = si::chatTypeBasicGroup(4)}),
                           si::chat({.id = 12, .type = secretType(1)}), si::chat({.id = 13, .type = secretType(2)}),
                           si::chat({.id = 14, .type = secretType(3)}), si::chat({.id = 15, .type = secretType(4)}),
                           si::chat({.id = 16, .type = si::chatTypePrivate(6)}),  // user 6 is not cached
                           si::chat({.id = 1000, .type = si::chatTypePrivate(1000)}),
                           si::chat({.id = 20, .type = si::chatTypeSupergroup(30, true)}),
                           si::chat({.id = 21, .type = si::chatTypeSupergroup(31, false)}),
                           si::chat({.id = 22, .type = si::chatTypeSupergroup(32, true)}), leftPreview}) {
    apply(si::updateNewChat(chat));
  }
  endTurn();
  // Deleting removes the chat from the list, unlike clearHistory, which keeps it there. In both
  // cases revoke is false, so the other side keeps its messages.
  const auto history = [](std::int64_t id) {
    return req("deleteChatHistory", {{"chat_id", id}, {"remove_from_chat_list", true}, {"revoke", false}});
  };
  const auto close = [](std::int32_t id) { return req("closeSecretChat", {{"secret_chat_id", id}}); };
  const auto leave = [](std::int64_t id) { return req("leaveChat", {{"chat_id", id}}); };
  const auto deleting = [](std::int64_t id) {
    // The id is captured by value because the returned function outlives this call. The chat is
    // looked up when the row runs, so it is the one the account holds at that time.
    return [id](TelegramAccount& a) { test::awaitTask(ChatActions::deleteChat(a, a.chats.value(id))); };
  };
  // The order inside a row is part of the rule: leaving or closing comes before the history goes.
  // A secret chat counts as open unless it is known to be closed, so the unknown chat 12 and the
  // pending chat 15 are closed first, while chat 14 is not closed again. For a supergroup or
  // channel the account belongs to, leaving is the only step.
  const std::vector<RequestRow> rows{
      {"member basic group", deleting(10), {leave(10), history(10)}},
      {"left basic group", deleting(11), {history(11)}},
      {"secret chat not cached", deleting(12), {close(1), history(12)}},
      {"ready secret chat", deleting(13), {close(2), history(13)}},
      {"closed secret chat", deleting(14), {history(14)}},
      {"pending secret chat", deleting(15), {close(4), history(15)}},
      {"private chat, user not cached", deleting(16), {history(16)}},
      {"Saved Messages", deleting(1000), {history(1000)}},
      {"channel member", deleting(20), {leave(20)}},
      {"supergroup member", deleting(21), {leave(21)}},
      {"left channel", deleting(22), {history(22)}},
      {"left channel TDLib keeps for everyone", deleting(23), {}},
  };
  check(rows);
}

// A failing step ends the deletion there, with the failure for the caller.
TEST_F(ChatActionsTest, DeletingStopsAtAFailedStep) {
  // A basic group the account is a member of needs two steps, leaving and then deleting the
  // history, so a failure of the first shows whether the second is held back.
  apply(Json{{"@type", "updateBasicGroup"}, {"basic_group", basicGroup(3, status("chatMemberStatusMember"))}});
  apply(si::updateNewChat(si::chat({.id = 10, .type = si::chatTypeBasicGroup(3)})));
  endTurn();
  standIn().on("leaveChat").fail(400, "CHANNEL_PRIVATE");
  // Counts from here, so that requests sent during the setup do not mix with those of the
  // deletion.
  const std::size_t before = sentCount();
  EXPECT_THROW(test::awaitTask(ChatActions::deleteChat(*account, account->chats.value(10))), TdException);
  // Gives a wrongly sent second request time to show up; without this wait the count below could
  // pass too early.
  settle();
  const auto sent = sentSince(before);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("@type", ""), "leaveChat");
}

// Ghost reading: only the unread mark goes out; the unread messages stop counting locally.
TEST_F(ChatActionsTest, ReadingQuietlySendsNoReceipt) {
  // This chat has an unread mark, unread messages and unread mentions, so a normal markRead would
  // send several requests for it. The one below has unread messages but no mark.
  Json marked = si::chat({.id = 10,
                          .type = si::chatTypePrivate(5),
                          .order = 5,
                          .lastMessage = si::message({.id = 77, .chatId = 10, .senderUserId = 5, .text = "x"}),
                          .unreadCount = 4,
                          .unreadMentionCount = 2});
  marked["is_marked_as_unread"] = true;
  Json unmarked = si::chat({.id = 11,
                            .type = si::chatTypePrivate(6),
                            .order = 4,
                            .lastMessage = si::message({.id = 78, .chatId = 11, .senderUserId = 6, .text = "x"}),
                            .unreadCount = 5});
  apply(si::updateNewChat(marked));
  apply(si::updateNewChat(unmarked));
  endTurn();
  // The one request allowed is the removal of the mark, and only for the chat that has it. The two
  // mentions of chat 10 cause no request either.
  const std::vector<RequestRow> rows{
      {"marked",
       [](auto& a) { test::awaitTask(ChatActions::markReadQuietly(a, a.chats.value(10))); },
       {req("toggleChatIsMarkedAsUnread", {{"chat_id", 10}, {"is_marked_as_unread", false}})}},
      {"unread, not marked", [](auto& a) { test::awaitTask(ChatActions::markReadQuietly(a, a.chats.value(11))); }, {}},
  };
  check(rows);
  // TDLib still counts 4 and 5 unread messages and has sent no update to change that. The zeros
  // come from the account's own bookkeeping, so they have to be read through unreadFor, after the
  // rows have run.
  EXPECT_EQ(account->unreadFor(*account->chats.value(10)), 0);
  EXPECT_EQ(account->unreadFor(*account->chats.value(11)), 0);
}

// Typing notices, drafts and the pinned message are side matters, and a failure there must not
// disturb the caller; a failed lookup of the pinned message gives null. A deletion is something
// the user asked for, so its failure has to arrive as an exception.
TEST_F(ChatActionsTest, SwallowingOperationsNeverFailAndOthersPassFailuresOn) {
  for (const char* type : {"sendChatAction", "setChatDraftMessage", "getChatPinnedMessage", "deleteMessages"}) {
    standIn().on(type).fail(400, "CHAT_INVALID");
  }
  EXPECT_NO_THROW(
      test::awaitTask(ChatActions::sendTyping(*account, 1, nullptr, std::make_shared<td_api::ChatActionTyping>())));
  EXPECT_NO_THROW(test::awaitTask(ChatActions::saveDraft(*account, 1, nullptr, "x")));
  EXPECT_EQ(test::awaitTask(ChatActions::pinnedMessage(*account, 1)), nullptr);
  EXPECT_THROW(test::awaitTask(ChatActions::deleteMessages(*account, 1, {2}, false)), TdException);
}

// The account keeps the real archive: the user's own deletions and clears must be marked
// before TDLib's deletion updates, which can come before the answer.
class ChatActionsArchiveTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // The journals go into the environment before the account is started, so that the account
    // picks up the real archive. The cast in `archive()` depends on it and throws if another
    // implementation is in place.
    installJournals(environment);
    si::ScriptedAccount script;
    script.me = si::user({.id = 1000, .firstName = "Me"});
    startSignedIn(script);
    apply(si::updateNewChat(si::chat({.id = 10, .type = si::chatTypePrivate(5), .title = "P"})));
    // Three messages from user 5 arrive as updates before a test begins, so the archive has seen
    // each of them by the time a deletion is reported.
    for (std::int64_t id : {5, 6, 7}) {
      apply(si::updateNewMessage(si::message({.id = id, .chatId = 10, .senderUserId = 5, .text = "m"})));
    }
    endTurn();
  }
  // Gives the tests access to isDeleted and forget on the concrete class.
  MessageArchive& archive() { return dynamic_cast<MessageArchive&>(account->archive()); }

  // Starts `operation` with `type` held, applies TDLib's deletion of `deleted` before the
  // answer, then answers with `answer`.
  template <typename Start>
  void deletionBeforeAnswer(const std::string& type, Start start, std::vector<std::int64_t> deleted, Json answer) {
    // Holding the answer opens the gap that matters: the request is out, but the action is not
    // finished. An action that marks its deletions only after the answer would be too late for the
    // update applied below.
    standIn().on(type).hold();
    bool done = false;
    // A failure is reported with its text and still sets `done`, so the wait at the end stops at
    // once and does not run into its timeout.
    whenDone(
        start(), nullptr, [&](auto&&...) { done = true; },
        [&](std::exception_ptr failure) {
          try {
            std::rethrow_exception(failure);
          } catch (const std::exception& error) {
            ADD_FAILURE() << type << " failed: " << error.what();
          }
          done = true;
        });
    settle();
    const auto held = sent(type);
    // Expects exactly one request of this type in the whole test, so a test can call this helper
    // only once for each request type.
    ASSERT_EQ(held.size(), 1u);
    // The update has to come before the reply on the next line; the other way round, the test
    // would no longer show that the mark is set early enough.
    apply(si::updateDeleteMessages(10, deleted));
    standIn().reply(held[0], answer);
    // Runs the event loop until the task ends, for at most five seconds. The callbacks above write
    // to a local variable, so the helper must not return while they can still fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
  }
};

TEST_F(ChatActionsArchiveTest, OwnDeletionsAreNotArchived) {
  // The request names only message 5, but the update reports 5 and 7 together. The archive has to
  // judge each message by itself and not the update as a whole.
  deletionBeforeAnswer(
      "deleteMessages", [&] { return ChatActions::deleteMessages(*account, 10, {5}, true); }, {5, 7}, si::ok());
  EXPECT_FALSE(archive().isDeleted(ChatId(10), MessageId(5))) << "the user's own deletion";
  EXPECT_TRUE(archive().isDeleted(ChatId(10), MessageId(7))) << "a deletion by someone else is still kept";
}

// Deleting all of a spammer's messages, then TDLib's deletions of them (before and after the
// answer): none is kept as deleted by others; a message of someone else still is. Blocking from
// the replies chat with its deletions marks the same way.
TEST_F(ChatActionsArchiveTest, ASpammersDeletedMessagesAreNotArchived) {
  // Adds a message from user 6 beside the three from user 5, to show that the mark covers one
  // sender and not the whole chat.
  apply(si::updateNewMessage(si::message({.id = 8, .chatId = 10, .senderUserId = 6, .text = "other"})));
  endTurn();
  const auto spammer = decode<td_api::MessageSender>(si::messageSenderUser(5));
  deletionBeforeAnswer(
      "deleteChatMessagesBySender", [&] { return ChatActions::deleteAllFromSender(*account, 10, spammer); }, {5, 6, 8},
      si::ok());
  // `this->` is needed because the new variable has the same name as the method and would hide it
  // in its own initializer.
  const auto sent = this->sent("deleteChatMessagesBySender");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["sender_id"].value("user_id", 0), 5);
  // Message 7 was not in the first update and is reported only now, after the answer. The mark
  // must therefore outlast the request.
  apply(si::updateDeleteMessages(10, {7}));
  for (const std::int64_t id : {5, 6, 7}) EXPECT_FALSE(archive().isDeleted(ChatId(10), MessageId(id))) << id;
  EXPECT_TRUE(archive().isDeleted(ChatId(10), MessageId(8))) << "another sender's message";

  // A new message from user 9, whom the marks set so far do not cover, so the result below depends
  // on the block alone.
  apply(si::updateNewMessage(si::message({.id = 20, .chatId = 10, .senderUserId = 9, .text = "reply"})));
  endTurn();
  const auto reply = decode<td_api::Message>(si::message({.id = 20, .chatId = 10, .senderUserId = 9, .text = "reply"}));
  ASSERT_NE(reply, nullptr);
  // Only the first of the three flags is set, and that is enough for message 20 to count as
  // deleted by the user.
  deletionBeforeAnswer(
      "blockMessageSenderFromReplies",
      [&] { return ChatActions::blockFromReplies(*account, reply, true, false, false); }, {20}, si::ok());
  EXPECT_FALSE(archive().isDeleted(ChatId(10), MessageId(20)));
}

// Clearing names no message ids, so the mark has to cover the chat: message 6 is reported as
// deleted before the answer and still must not be kept.
TEST_F(ChatActionsArchiveTest, AClearedChatKeepsNoDeletions) {
  deletionBeforeAnswer(
      "deleteChatHistory", [&] { return ChatActions::clearHistory(*account, account->chats.value(10)); }, {6},
      si::ok());
  EXPECT_FALSE(archive().isDeleted(ChatId(10), MessageId(6)));
}

// Clearing by date marks the range in the archive before the request: a deletion TDLib reports
// before its answer is dropped for a message dated in the range and kept for one outside it;
// when TDLib refuses the clear, the mark goes and a peer's deletions after it are both kept.
TEST_F(ChatActionsArchiveTest, AClearByDateKeepsOnlyDeletionsOutsideItsRange) {
  // Dated 1'800'000'000, far behind the end of the cleared range, which runs from 1'699'999'990 to
  // 1'700'000'010. Messages 6 and 7 keep the default date of the builder, which has to lie inside
  // that range.
  apply(si::updateNewMessage(
      si::message({.id = 8, .chatId = 10, .senderUserId = 5, .date = 1'800'000'000, .text = "later"})));
  endTurn();
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "succeeds" : "refused");
    // Each round needs a message inside the range that has not been deleted yet, so the first uses
    // 6 and the second 7.
    const std::int64_t inside = succeeds ? 6 : 7;
    standIn().on("deleteChatMessagesByDate").hold();
    bool done = false;
    bool failed = false;
    // Does not use the shared helper, because here a failure is expected in the second round and
    // the order of answer and update changes between the rounds.
    whenDone(
        ChatActions::clearHistoryByDate(*account, account->chats.value(10), 1'699'999'990, 1'700'000'010), nullptr,
        [&](auto&&...) { done = true; }, [&](std::exception_ptr) { failed = done = true; });
    settle();
    // Requests of both rounds are listed here, so the current one is the last; the checks and
    // replies below use `back()` for that reason.
    const auto held = sent("deleteChatMessagesByDate");
    ASSERT_FALSE(held.empty());
    // The defaults given to `value` are wrong on purpose: a missing date reads as 0 and a missing
    // revoke as true, so leaving out a field fails the check.
    EXPECT_EQ(held.back().request.value("min_date", 0), 1'699'999'990);
    EXPECT_EQ(held.back().request.value("max_date", 0), 1'700'000'010);
    EXPECT_FALSE(held.back().request.value("revoke", true));
    // On success the update comes first, while the answer is still held, to prove that the mark
    // already exists. On refusal the answer comes first, since the mark is only dropped once the
    // refusal is known; the deletion after it can then only be someone else's.
    if (succeeds) {
      apply(si::updateDeleteMessages(10, {inside, 8}));
      standIn().reply(held.back(), si::ok());
      ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    } else {
      standIn().reply(held.back(), si::error(400, "CHAT_INVALID"));
      ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
      apply(si::updateDeleteMessages(10, {inside, 8}));
    }
    // Guards the rest of the round: the outcome must match the answer given, or the archive checks
    // would test the wrong case.
    EXPECT_EQ(failed, !succeeds);
    EXPECT_TRUE(archive().isDeleted(ChatId(10), MessageId(8))) << "outside the range";
    // For message 6 in the first round the expected value is false, because the user cleared it.
    // For message 7 in the second it is true, because the clear never took effect.
    EXPECT_EQ(archive().isDeleted(ChatId(10), MessageId(inside)), !succeeds) << "inside the range";
    // The next round starts after this clear's 30 s, with the message outside seen again.
    clock.advance(std::chrono::seconds(31));
    apply(si::updateNewMessage(
        si::message({.id = 8, .chatId = 10, .senderUserId = 5, .date = 1'800'000'000, .text = "later"})));
    // Drops the deletion recorded for message 8 in this round. Otherwise the check in the next
    // round would be met by the old record, even if the new deletion was not kept.
    archive().forget(ChatId(10), MessageId(8));
    endTurn();
  }
}

}  // namespace
}  // namespace norvel
