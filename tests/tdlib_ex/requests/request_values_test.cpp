/*
 * Checks td_api requests as plain values, without sending one: how they compare and hash, what
 * JSON they write and which class their answers decode to. EqualityAndHash and GoldenJson run on
 * tables of builders, so a request is created only inside the loop that checks it, and each
 * builder call gives a new instance. The last test goes the other way: it decodes a sample answer
 * through ConvertExtensions and asks whether the result is the request's ReturnType. The tests
 * share constants and helper functions but no changing state, so they can run in any order.
 */
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace td_api;

using Build = std::function<TdFunctionPtr()>;

// The arguments are deduced by value, not from R's constructor. A braced list cannot be deduced,
// hence the spelled-out std::vector types in the tables, while a pointer to a concrete kind is
// accepted and converted only when R is constructed.
template <class R, class... Args>
Build make(Args... args) {
  // The lambda owns copies of the arguments, so it can run after the temporaries of its table row
  // are gone. Each call allocates a new request, but pointers are copied as pointers: two calls of
  // one builder would hand R the same sub-object. Rows that need sub-objects built apart therefore
  // use two make calls. The result converts to TdFunctionPtr, which lets one table mix request
  // classes.
  return [=] { return std::make_shared<const R>(args...); };
}

// Fifteen of the sixteen flags are constant, so permissions(true) and permissions(false) differ in
// the fifteenth argument alone. Each call returns a new object, so two equal results can be
// matched only by their fields, not by address.
std::shared_ptr<const ChatPermissions> permissions(bool canPinMessages) {
  return std::make_shared<const ChatPermissions>(true, true, true, true, true, true, true, true, true, true, true,
                                                 false, false, true, canPinMessages, false);
}

// Gives both sides of the JoinGroupCall row equal values for the second argument, so the expected
// inequality can come only from the InputGroupCall argument.
std::shared_ptr<const GroupCallJoinParameters> joinParameters() {
  return std::make_shared<const GroupCallJoinParameters>(-5, "payload", true, false);
}

// From 2^53 = 9007199254740992 on, a double can no longer hold every integer: k2p53 + 1 =
// 9007199254740993 would round to 9007199254740992. Rows using these values fail if an int64
// passes through a double on its way into a comparison or into JSON.
constexpr std::int64_t k2p53 = std::int64_t{1} << 53;
// NaN is unequal to everything, itself included, so a bare field-by-field comparison would find a
// request holding it unequal to itself.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of the equality table. It holds builders instead of finished requests, so the loop
// creates a and b as distinct instances even when their arguments are the same.
struct ValueCase {
  const char* what;
  Build a;
  Build b;
  // Expected result of the comparison in both directions. True also demands equal hashes; false
  // says nothing about them.
  bool equal;
};

// Requests are compared by class and every parameter in order; fixed parameters left to their
// first value never tell two requests apart. Equal requests hash alike.
TEST(RequestValues, EqualityAndHash) {
  // Rows that expect false keep the two sides close, so a failure points at one rule: {1, 2}
  // against {1, 2, 3} agrees on the common prefix and differs only in length, {1, 2} against {2,
  // 1} holds the same numbers, and DeleteChat(4) against LeaveChat(4) differs only in class. An
  // absent object is not the same as an empty one: a null FormattedText must be unequal to one
  // with empty text and no entities.
  const std::vector<ValueCase> cases = {
      {"fixed forward_limit takes no part", make<AddChatMember>(1, 2), make<AddChatMember>(1, 2), true},
      {"another user", make<AddChatMember>(1, 2), make<AddChatMember>(1, 3), false},
      {"same parameters, other class", make<DeleteChat>(4), make<LeaveChat>(4), false},
      {"int64 beyond 2^53 compared as 64-bit", make<SetSupergroupStickerSet>(1, k2p53),
       make<SetSupergroupStickerSet>(1, k2p53 + 1), false},
      {"int64 beyond 2^53, same value", make<SetSupergroupStickerSet>(1, k2p53 + 1),
       make<SetSupergroupStickerSet>(1, k2p53 + 1), true},
      {"lists built apart, same order", make<ViewMessages>(7, std::vector<std::int64_t>{1, 2}, true),
       make<ViewMessages>(7, std::vector<std::int64_t>{1, 2}, true), true},
      {"list in another order", make<ViewMessages>(7, std::vector<std::int64_t>{1, 2}, true),
       make<ViewMessages>(7, std::vector<std::int64_t>{2, 1}, true), false},
      {"longer list", make<ViewMessages>(7, std::vector<std::int64_t>{1, 2}, true),
       make<ViewMessages>(7, std::vector<std::int64_t>{1, 2, 3}, true), false},
      {"empty list against a one-element list", make<ViewMessages>(7, std::vector<std::int64_t>{}, false),
       make<ViewMessages>(7, std::vector<std::int64_t>{0}, false), false},
      {"text lists",
       make<SetPinnedGifts>(std::make_shared<const MessageSenderUser>(9), std::vector<std::string>{"a", "b"}),
       make<SetPinnedGifts>(std::make_shared<const MessageSenderUser>(9), std::vector<std::string>{"a", "b"}), true},
      {"texts are case-sensitive", make<SearchPublicChat>(std::string("Norvel")),
       make<SearchPublicChat>(std::string("norvel")), false},
      {"filter present against absent",
       make<SearchChatMessages>(
           3, std::string("q"), 0, 0, 50,
           std::shared_ptr<const SearchMessagesFilter>(SearchMessagesFilterPhotoAndVideo::instance())),
       make<SearchChatMessages>(3, std::string("q"), 0, 0, 50, std::shared_ptr<const SearchMessagesFilter>()), false},
      {"filter absent on both sides",
       make<SearchChatMessages>(3, std::string("q"), 0, 0, 50, std::shared_ptr<const SearchMessagesFilter>()),
       make<SearchChatMessages>(3, std::string("q"), 0, 0, 50, std::shared_ptr<const SearchMessagesFilter>()), true},
      {"optional object absent on both sides", make<SetMessageFactCheck>(1, 2, std::shared_ptr<const FormattedText>()),
       make<SetMessageFactCheck>(1, 2, std::shared_ptr<const FormattedText>()), true},
      {"optional object absent against present",
       make<SetMessageFactCheck>(1, 2, std::shared_ptr<const FormattedText>()),
       make<SetMessageFactCheck>(
           1, 2, std::make_shared<const FormattedText>("", std::vector<std::shared_ptr<const TextEntity>>{})),
       false},
      {"objects built apart, equal fields", make<SetChatPermissions>(5, permissions(true)),
       make<SetChatPermissions>(5, permissions(true)), true},
      {"objects with one flag apart", make<SetChatPermissions>(5, permissions(true)),
       make<SetChatPermissions>(5, permissions(false)), false},
      {"abstract parameter of two kinds",
       make<JoinGroupCall>(std::shared_ptr<const InputGroupCall>(std::make_shared<const InputGroupCallMessage>(1, 2)),
                           joinParameters()),
       make<JoinGroupCall>(std::shared_ptr<const InputGroupCall>(std::make_shared<const InputGroupCallLink>("t.me/x")),
                           joinParameters()),
       false},
      {"doubles by value", make<EditStoryCover>(1, 2, 1.5), make<EditStoryCover>(1, 2, 1.5), true},
      {"NaN equals no other instance", make<EditStoryCover>(1, 2, kNaN), make<EditStoryCover>(1, 2, kNaN), false},
      {"without parameters", make<GetSavedAnimations>(), make<GetSavedAnimations>(), true},
      {"without parameters, other class", make<LogOut>(), make<Close>(), false},
      {"every parameter fixed", make<GetStarSubscriptions>(), make<GetStarSubscriptions>(), true},
      {"only parameter fixed", make<SetLogVerbosityLevel>(), make<SetLogVerbosityLevel>(), true},
      {"fixed text and nullable null take no part",
       make<GetReceivedGifts>(std::make_shared<const MessageSenderUser>(9), 0),
       make<GetReceivedGifts>(std::make_shared<const MessageSenderUser>(9), 0), true},
      {"collection apart", make<GetReceivedGifts>(std::make_shared<const MessageSenderUser>(9), 0),
       make<GetReceivedGifts>(std::make_shared<const MessageSenderUser>(9), 1), false},
  };
  // The rows share one test, and the checks are EXPECT, so a failing row is reported under its
  // name and the rows after it still run.
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Two builder calls make two instances, so a == b cannot be settled by identity and has to
    // look at class and values.
    const TdFunctionPtr a = c.a();
    const TdFunctionPtr b = c.b();
    // This has to hold for the NaN row too, where a and b get the same arguments and are still
    // unequal.
    EXPECT_TRUE(*a == *a);
    // Both directions are checked because the operands can be of different classes, and a
    // comparison led by the left operand could answer differently once they are swapped.
    EXPECT_EQ(*a == *b, c.equal);
    EXPECT_EQ(*b == *a, c.equal);
    // Equal values must share a hash to work as keys in hashed containers. Unequal ones are left
    // out, since two different requests may happen to hash alike.
    if (c.equal) {
      EXPECT_EQ(a->hashCode(), b->hashCode());
    }
    EXPECT_EQ(a->hashCode(), a->hashCode());  // recomputed, never cached: stable anyway
  }
}

// A request holding NaN is still equal to itself: identity comes before the values.
TEST(RequestValues, NaNRequestEqualsItself) {
  // The pointer keeps its concrete type here, whereas the table compares through TdFunctionPtr.
  // Together with the NaN row this fixes the rule from both sides: (1, 2, NaN) equals itself, but
  // not a second instance built from the same arguments.
  const auto cover = std::make_shared<const EditStoryCover>(1, 2, kNaN);
  EXPECT_TRUE(*cover == *cover);
}

struct JsonCase {
  const char* what;
  Build request;
  // The exact compact output of dump(). Long texts are split into adjacent raw literals that the
  // compiler joins, so the comma between two keys must stand inside one of the pieces.
  const char* json;
};

// The JSON forms of requests with fixed parameters: keys in TDLib's order, "@type" last,
// fixed values written whatever the builder holds, int64 as decimal text.
TEST(RequestValues, GoldenJson) {
  // GetChatEventLog shows how fixed values get in: the builder passes two arguments, yet six keys
  // are written besides "@type". The written form of a number follows the parameter, not the C++
  // type: both list rows pass std::vector<std::int64_t>, but BanGroupCallParticipants writes
  // ["9007199254740993","-2"] and ReorderGiftCollections writes [2,1].
  const std::vector<JsonCase> cases = {
      {"default send options, int64 beyond 2^53",
       make<SendInlineQueryResultMessage>(5, std::shared_ptr<const MessageTopic>(),
                                          std::shared_ptr<const InputMessageReplyToMessage>(), k2p53 + 1,
                                          std::string("r1")),
       R"({"chat_id":5,"topic_id":null,"reply_to":null,"options":{"suggested_post_info":null,)"
       R"("disable_notification":false,"from_background":false,"protect_content":null,"allow_paid_broadcast":null,)"
       R"("paid_message_star_count":0,"update_order_of_installed_sticker_sets":false,"scheduling_state":null,)"
       R"("effect_id":"0","sending_id":0,"only_preview":false,"@type":"messageSendOptions"},)"
       R"("query_id":"9007199254740993","result_id":"r1","hide_via_bot":false,"@type":"sendInlineQueryResultMessage"})"},
      {"fixed int64 zero, null and empty list", make<GetChatEventLog>(-100, std::string("ban")),
       R"({"chat_id":-100,"query":"ban","from_event_id":"0","limit":100,"filters":null,"user_ids":[],)"
       R"("@type":"getChatEventLog"})"},
      {"always-null parameters keep their keys", make<SearchChats>(std::string("")),
       R"({"query":"","type_filter":null,"limit":30,"@type":"searchChats"})"},
      {"fixed text with spaces", make<DeleteAccount>(std::string("pw")),
       R"({"reason":"Deleted from NORVEL","password":"pw","@type":"deleteAccount"})"},
      {"fixed call protocol", make<CreateCall>(7, false),
       R"({"user_id":7,"protocol":{"udp_p2p":true,"udp_reflector":true,"min_layer":65,"max_layer":92,)"
       R"("library_versions":["10.0.0"],"@type":"callProtocol"},"is_video":false,"@type":"createCall"})"},
      {"nullable text fixed as null, narrowed call",
       make<SendCallRating>(std::make_shared<const InputCallDiscarded>(5), 4),
       R"({"call_id":{"call_id":5,"@type":"inputCallDiscarded"},"rating":4,"comment":null,"problems":[],)"
       R"("@type":"sendCallRating"})"},
      {"fixed business connection first", make<GetReceivedGifts>(std::make_shared<const MessageSenderUser>(9), 0),
       R"({"business_connection_id":null,"owner_id":{"user_id":9,"@type":"messageSenderUser"},"collection_id":0,)"
       R"("exclude_unsaved":false,"exclude_saved":false,"exclude_unlimited":false,"exclude_upgradable":false,)"
       R"("exclude_non_upgradable":false,"exclude_upgraded":false,"exclude_without_colors":false,)"
       R"("exclude_hosted":false,"sort_by_price":false,"offset":"","limit":100,"@type":"getReceivedGifts"})"},
      {"int64 list as texts", make<BanGroupCallParticipants>(3, std::vector<std::int64_t>{k2p53 + 1, -2}),
       R"({"group_call_id":3,"user_ids":["9007199254740993","-2"],"@type":"banGroupCallParticipants"})"},
      {"int32 list as numbers",
       make<ReorderGiftCollections>(std::make_shared<const MessageSenderUser>(9), std::vector<std::int64_t>{2, 1}),
       R"({"owner_id":{"user_id":9,"@type":"messageSenderUser"},"collection_ids":[2,1],)"
       R"("@type":"reorderGiftCollections"})"},
      {"every parameter fixed", make<LoadActiveStories>(),
       R"({"story_list":{"@type":"storyListMain"},"@type":"loadActiveStories"})"},
      {"without parameters", make<GetMe>(), R"({"@type":"getMe"})"},
      // Parameters that take every kind TDLib takes, not only the commonest one.
      {"a custom emoji reaction",
       make<AddMessageReaction>(1, 2, std::make_shared<const ReactionTypeCustomEmoji>(k2p53 + 1)),
       R"({"chat_id":1,"message_id":2,"reaction_type":{"custom_emoji_id":"9007199254740993",)"
       R"("@type":"reactionTypeCustomEmoji"},"is_big":false,"update_recent_reactions":true,)"
       R"("@type":"addMessageReaction"})"},
      {"a custom emoji reaction taken back",
       make<RemoveMessageReaction>(1, 2, std::make_shared<const ReactionTypeCustomEmoji>(5)),
       R"({"chat_id":1,"message_id":2,"reaction_type":{"custom_emoji_id":"5","@type":"reactionTypeCustomEmoji"},)"
       R"("@type":"removeMessageReaction"})"},
      {"a paid reaction as the default", make<SetDefaultReactionType>(std::make_shared<const ReactionTypePaid>()),
       R"({"reaction_type":{"@type":"reactionTypePaid"},"@type":"setDefaultReactionType"})"},
      {"a channel banned from a group", make<BanChatMember>(-100, std::make_shared<const MessageSenderChat>(-200)),
       R"({"chat_id":-100,"member_id":{"chat_id":-200,"@type":"messageSenderChat"},"banned_until_date":0,)"
       R"("revoke_messages":false,"@type":"banChatMember"})"},
      {"a channel's status set",
       make<SetChatMemberStatus>(-100, std::make_shared<const MessageSenderChat>(-200),
                                 std::shared_ptr<const ChatMemberStatus>(ChatMemberStatusLeft::instance())),
       R"({"chat_id":-100,"member_id":{"chat_id":-200,"@type":"messageSenderChat"},)"
       R"("status":{"@type":"chatMemberStatusLeft"},"@type":"setChatMemberStatus"})"},
      {"an album in reply to a story",
       make<SendMessageAlbum>(
           5, std::shared_ptr<const MessageTopic>(), std::make_shared<const InputMessageReplyToStory>(7, 8),
           std::make_shared<const MessageSendOptions>(), std::vector<std::shared_ptr<const InputMessageContent>>{}),
       R"({"chat_id":5,"topic_id":null,"reply_to":{"story_poster_chat_id":7,"story_id":8,)"
       R"("@type":"inputMessageReplyToStory"},"options":{"suggested_post_info":null,"disable_notification":false,)"
       R"("from_background":false,"protect_content":null,"allow_paid_broadcast":null,"paid_message_star_count":0,)"
       R"("update_order_of_installed_sticker_sets":false,"scheduling_state":null,"effect_id":"0","sending_id":0,)"
       R"("only_preview":false,"@type":"messageSendOptions"},"input_message_contents":[],"@type":"sendMessageAlbum"})"},
  };
  for (const JsonCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing text instead of parsed values makes key order and the difference between 5 and "5"
    // part of the check. dump() yields a string object, so the contents are compared and not the
    // address of the literal.
    EXPECT_EQ(c.request()->toJson().dump(), c.json);
  }
}

}  // namespace

namespace {

// What TDLib answers these requests with decodes as the class each request names for its
// answer, so a typed send of them does not report a failure after TDLib succeeded.
template <class Request>
bool takesTheAnswer(const char* answer) {
  // The decoder is given only the answer; Request plays no part until the next line. A wrong
  // ReturnType thus shows up as false and cannot influence what is decoded.
  const td_api::TdObjectPtr object = td_api::ConvertExtensions::toTdObject(td_api::Json::parse(answer));
  // ReturnType may have to accept more than one class: JoinChat is tried with
  // chatJoinResultSuccess and with chatJoinResultRequestSent. The raw pointer stays valid because
  // object owns the value until the function returns.
  return td_api::is<typename Request::ReturnType>(object.get());
}

TEST(RequestAnswers, EachRequestNamesTheClassTdlibAnswersWith) {
  using namespace td_api;
  // The takesTheAnswer calls run while this array is initialised, so an exception from decoding
  // one answer ends the test before the loop has reported a single row.
  const struct {
    // Only a label for the failure message. The class under test is the template argument in the
    // same row, so the two must be kept in step by hand.
    const char* request;
    bool taken;
  } cases[] = {
      {"joinChat", takesTheAnswer<JoinChat>(R"({"@type":"chatJoinResultSuccess","chat_id":-100})")},
      {"joinChat, a request sent", takesTheAnswer<JoinChat>(R"({"@type":"chatJoinResultRequestSent"})")},
      {"getChatFolderDefaultIconName",
       takesTheAnswer<GetChatFolderDefaultIconName>(R"({"@type":"chatFolderIcon","name":"Work"})")},
      {"editMessageChecklist",
       takesTheAnswer<EditMessageChecklist>(R"({"@type":"message","id":1,"chat_id":2,)"
                                            R"("sender_id":{"@type":"messageSenderUser","user_id":3},)"
                                            R"("content":{"@type":"messageUnsupported"}})")},
      {"editTextCompositionStyle",
       takesTheAnswer<EditTextCompositionStyle>(R"({"@type":"textCompositionStyle","name":"n","title":"t"})")},
      {"getWebAppLinkUrl", takesTheAnswer<GetWebAppLinkUrl>(R"({"@type":"webAppUrl","url":"https://a.example"})")},
      {"getGuardBotWebAppUrl",
       takesTheAnswer<GetGuardBotWebAppUrl>(R"({"@type":"webAppUrl","url":"https://a.example"})")},
      {"setProfilePhoto", takesTheAnswer<SetProfilePhoto>(R"({"@type":"ok"})")},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.taken) << c.request;
}

}  // namespace
