#include "app/core/tdlib/td_client.h"

#include "app/core/async/end_of_turn_queue.h"
#include "app/core/tdlib/td_native.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"
#include "td_test_support.h"
#include "tdlib_ex/runtime/class_info.h"
#include "tdlib_ex/td_api.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace norvel {
namespace {

namespace si = stand_in;
using si::Json;
using testing::LogCapture;
using testing::settleUntil;
using testing::track;

// Every test runs against the stand-in, loaded through TDJSON_PATH like the real library.
class TdClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the client exists, because creating one already sends the version
    // request, which the numbering test expects to find first in the record.
    standIn().reset();
    client = TdClient::create();
  }

  static si::TdStandIn& standIn() { return si::TdStandIn::instance(); }

  // Until every text the stand-in has queued has been dispatched on this thread.
  static void flush() {
    // The queued count is read again on each poll, so texts added while waiting are waited for as
    // well. A failed ASSERT here leaves only this function; the calling test runs on.
    ASSERT_TRUE(settleUntil([] { return TdReceiver::instance().dispatchedTexts() >= standIn().stats().queued; }));
    // One more pass over the event loop, for work that dispatching the last text may have posted.
    QCoreApplication::processEvents();
  }

  // Runs a request to its end on this thread. A time-out is a non-fatal failure, since ASSERT
  // cannot be used in a function that returns a value; callers therefore check value or failure
  // before they dereference it.
  template <typename T>
  static auto finish(QCoro::Task<T>&& task) {
    auto outcome = track(std::move(task));
    EXPECT_TRUE(settleUntil([&] { return outcome->done; }));
    return outcome;
  }

  // Updates held so far are delivered before listen returns, so they are in the returned copy.
  // Later ones reach only the member, which is what the tests read.
  std::vector<td_api::TdObjectPtr> subscribe() {
    subscription = client->updates().listen(
        [this](const td_api::TdObjectPtr& o) {
          if (!isStartUpTraffic(*o)) received.push_back(o);
        },
        [this] { streamEnded = true; });
    return received;
  }

  // What every new client receives unasked: the first authorization state and the answer to
  // the unnumbered version request. The tests look at what comes after it.
  static bool isStartUpTraffic(const td_api::TdObject& o) {
    // Drops every string option, not just the version, so a test that wants to see one needs a
    // listener without this filter.
    if (o.getConstructor() == "optionValueString") return true;
    if (o.getConstructor() != "updateAuthorizationState") return false;
    const auto state = o.toJson()["authorization_state"];
    // Only the wait for parameters is filtered out; the closed state has to get through for the
    // closing test. The object check comes first because value() throws on anything that is not an
    // object.
    return state.is_object() && state.value("@type", "") == "authorizationStateWaitTdlibParameters";
  }

  std::unique_ptr<TdClient> client;
  // Declared after the client so that it is destroyed before it: the listener is gone by the time
  // the fixture tears the client down.
  Subscription subscription;
  std::vector<td_api::TdObjectPtr> received;
  bool streamEnded = false;
};

Json userJson(std::int64_t id, const char* name) { return si::user({.id = id, .firstName = name}); }

TEST_F(TdClientTest, RequestsAreNumberedFromOneAfterTheUnnumberedVersionRequest) {
  si::TdStandIn::instance().on("getMe").answer(userJson(1, "Ann"));
  auto first = finish(client->sendJson<td_api::User>({{"@type", "getMe"}}));
  auto second = finish(client->sendJson<td_api::User>({{"@type", "getMe"}}));
  const auto sent = standIn().requests(client->clientId());
  // Two calls but three records: the version request sent at creation is the first.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].request.dump(), R"({"@type":"getOption","name":"version"})");
  // The whole text is compared, so this also fixes the order of the fields: the number is added
  // behind the request's own.
  EXPECT_EQ(sent[1].request.dump(), R"({"@type":"getMe","@extra":1})");
  EXPECT_EQ(sent[2].request["@extra"], 2);
  EXPECT_EQ(client->lastRequestNumber(), 2);
  ASSERT_TRUE(first->value);
  EXPECT_EQ((*first->value)->firstName, "Ann");
}

TEST_F(TdClientTest, AnswersAreCheckedAgainstTheExpectedClassAbstractOnesIncluded) {
  standIn().on("getMe").answer(userJson(1, "Ann"));
  // The answer is of a concrete class derived from the abstract one asked for, which has to pass
  // the check.
  standIn().on("getSender").answer(si::messageSenderChat(-100));
  standIn().on("logOut").answer(si::ok());

  auto concrete = finish(client->sendJson<td_api::User>({{"@type", "getMe"}}));
  auto abstract = finish(client->sendJson<td_api::MessageSender>({{"@type", "getSender"}}));
  auto anyObject = finish(client->sendJson({{"@type", "getMe"}}));
  // A well-formed answer of the wrong class is a StateError, not a TdException: TDLib reported no
  // error, the caller expected something else.
  auto wrong = finish(client->sendJson<td_api::User>({{"@type", "logOut"}}));

  EXPECT_TRUE(concrete->value);
  ASSERT_TRUE(abstract->value);
  EXPECT_NE(std::dynamic_pointer_cast<const td_api::MessageSenderChat>(*abstract->value), nullptr);
  EXPECT_TRUE(anyObject->value);
  const auto stateError = wrong->failureAs<StateError>();
  ASSERT_TRUE(stateError);
  EXPECT_STREQ(stateError->what(), "TDLib returned ok for logOut, expected User");
}

TEST_F(TdClientTest, TdlibErrorsBecomeTdExceptionsNamingTheRequest) {
  standIn().on("getMe").fail(429, "Too Many Requests: retry after 7");
  standIn().on("getChat").fail(400, "CHAT_NOT_FOUND");
  auto flood = finish(client->sendJson({{"@type", "getMe"}}));
  auto notFound = finish(client->sendJson({{"@type", "getChat"}, {"chat_id", 5}}));
  const auto f = flood->failureAs<TdException>();
  const auto n = notFound->failureAs<TdException>();
  ASSERT_TRUE(f && n);
  EXPECT_EQ(f->code(), 429);
  EXPECT_TRUE(f->isFloodWait());
  EXPECT_EQ(n->toString(), "TdException(400, CHAT_NOT_FOUND) for getChat");
  EXPECT_FALSE(n->isFloodWait());
}

// A gate that keeps back the requests it names: an ok for one, an error for another.
class NamingGate final : public TdSendGate {
 public:
  // A null result lets the request go to the library, and any other object becomes its answer. A
  // TdError takes the same path as an error from TDLib, so the caller gets a TdException naming
  // the request.
  td_api::TdObjectPtr intercept(std::string_view type, const td_api::Json& request) override {
    // Requests without a chat_id are noted with 0, which is why readChatList shows up as
    // "readChatList 0".
    seen.push_back(std::string(type) + " " + std::to_string(request.value("chat_id", 0)));
    if (type == "viewMessages") return std::make_shared<td_api::Ok>();
    if (type == "readChatList") return std::make_shared<td_api::TdError>(403, "KEPT_BACK");
    return nullptr;
  }
  std::vector<std::string> seen;
};

TEST_F(TdClientTest, AGateAnswersWhatItKeepsBackAndLetsTheRestGo) {
  NamingGate gate;
  client->setGate(&gate);
  standIn().on("getChat").answer(si::ok());
  auto viewed = finish(client->send(td_api::ViewMessages(5, {7}, true)));
  auto listed = finish(client->sendJson({{"@type", "readChatList"}, {"chat_list", si::chatListMain()}}));
  auto passed = finish(client->sendJson({{"@type", "getChat"}, {"chat_id", 6}}));
  ASSERT_TRUE(viewed->value);
  EXPECT_NE(std::dynamic_pointer_cast<const td_api::Ok>(*viewed->value), nullptr);
  const auto refused = listed->failureAs<TdException>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->toString(), "TdException(403, KEPT_BACK) for readChatList");
  EXPECT_TRUE(passed->value);
  EXPECT_EQ(gate.seen, (std::vector<std::string>{"viewMessages 5", "readChatList 0", "getChat 6"}));
  // Let the traffic settle first, so that the empty records below mean the requests were kept
  // back, not that they were still on their way.
  flush();
  EXPECT_TRUE(standIn().requests(client->clientId(), "viewMessages").empty());
  EXPECT_TRUE(standIn().requests(client->clientId(), "readChatList").empty());
  EXPECT_EQ(standIn().requests(client->clientId(), "getChat").size(), 1u);
  // A request answered by the gate must not leave an entry waiting for a reply that the library
  // will never send.
  EXPECT_EQ(client->pendingCount(), 0u);
  // The gate is a local while the client belongs to the fixture and outlives it, so the pointer
  // has to be taken back before the test ends.
  client->setGate(nullptr);
  auto ungated = finish(client->sendJson({{"@type", "getChat"}, {"chat_id", 6}}));
  EXPECT_TRUE(ungated->value);
  EXPECT_EQ(gate.seen.size(), 3u) << "a removed gate is asked nothing";
}

TEST(TdException, FloodWaitIsCode429OrAMessageBeginningFloodWait) {
  struct Case {
    std::int64_t code;
    const char* message;
    bool floodWait;
  };
  // Code 429 is enough even with an empty message. With other codes the message must begin with
  // FLOOD_WAIT in capitals: "SLOW_FLOOD_WAIT_1" only contains it, "flood_wait_3" differs in case
  // and "FLOOD" is too short.
  const Case cases[] = {
      {429, "Too Many Requests", true}, {429, "", true},
      {420, "FLOOD_WAIT_30", true},     {400, "FLOOD_WAIT", true},
      {400, "flood_wait_3", false},     {400, "SLOW_FLOOD_WAIT_1", false},
      {500, "CLIENT_CLOSED", false},    {428, "FLOOD", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TdException(c.code, c.message, "getMe").isFloodWait(), c.floodWait) << c.code << " " << c.message;
  }
}

TEST_F(TdClientTest, UpdatesAreHeldUntilTheListenerSubscribesThenDeliveredInOrder) {
  // The first object is an update wrapping user 1, the other two are bare users. Only the bare
  // ones survive the cast below, hence the ids 2 and 3.
  standIn().pushAll(client->clientId(), {si::updateUser(userJson(1, "a")), userJson(2, "b"), userJson(3, "c")});
  flush();
  // Nothing turns the event loop between this and the checks, so the held objects must be handed
  // over during the call itself.
  subscribe();
  // Objects with a class but no number count as updates; unknown types are dropped.
  ASSERT_GE(received.size(), 2u);
  std::vector<std::int64_t> ids;
  for (const auto& o : received) {
    if (auto u = std::dynamic_pointer_cast<const td_api::User>(o)) ids.push_back(u->id);
  }
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 3}));
  standIn().push(client->clientId(), userJson(4, "d"));
  flush();
  EXPECT_EQ(std::dynamic_pointer_cast<const td_api::User>(received.back())->id, 4);
}

TEST_F(TdClientTest, ClosingFailsWaitingRequestsWithClientClosedAfterTheUpdateAndEndsTheStream) {
  // With getMe held back, nothing but the closing can finish the two requests.
  standIn().on("getMe").hold();
  subscribe();
  auto waiting = track(client->sendJson({{"@type", "getMe"}}));
  auto alsoWaiting = track(client->sendJson({{"@type", "getMe"}}));
  standIn().push(client->clientId(), si::updateAuthorizationState("authorizationStateClosed"));
  flush();
  ASSERT_TRUE(settleUntil([&] { return waiting->done && alsoWaiting->done; }));
  for (const auto& outcome : {waiting, alsoWaiting}) {
    const auto e = outcome->failureAs<TdException>();
    ASSERT_TRUE(e);
    // The requests are failed together, so the text says "pending" in place of the request's own
    // type.
    EXPECT_EQ(e->toString(), "TdException(500, CLIENT_CLOSED) for pending");
  }
  EXPECT_TRUE(client->isClosed());
  EXPECT_TRUE(streamEnded);
  if (td_api::rt::findObjectClass("updateAuthorizationState")) {
    ASSERT_FALSE(received.empty());
    // The closed state is the last object on the stream: nothing may follow it before the stream
    // ends.
    EXPECT_EQ(received.back()->getConstructor(), "updateAuthorizationState");
  }
}

TEST_F(TdClientTest, ARequestOnAClosedClientFailsAtOnceWithoutTakingANumber) {
  standIn().push(client->clientId(), si::updateAuthorizationState("authorizationStateClosed"));
  flush();
  ASSERT_TRUE(client->isClosed());
  // Counted after the closing, so the version request is already in it and an unchanged count
  // means the refused request never reached the library.
  const auto before = standIn().requests(client->clientId()).size();
  auto refused = finish(client->sendJson({{"@type", "getMe"}}));
  // Refused on this side as a StateError, unlike requests already waiting when the client closes,
  // which get a TdException with CLIENT_CLOSED.
  const auto e = refused->failureAs<StateError>();
  ASSERT_TRUE(e);
  EXPECT_EQ(std::string(e->what()), "TDLib client " + std::to_string(client->clientId()) + " is closed");
  // Still 0, since the version request takes no number and the refused one must not use one up.
  EXPECT_EQ(client->lastRequestNumber(), 0);
  EXPECT_EQ(standIn().requests(client->clientId()).size(), before);
  // Objects for the closed client are no longer routed to it.
  standIn().push(client->clientId(), userJson(9, "late"));
  flush();
}

TEST_F(TdClientTest, AnswersThatDoNotDecodeFailWithUndecodableResponse) {
  LogCapture log;
  // Two ways to fail: a type the object model has no class for, and a known type whose required
  // fields are absent.
  standIn().on("getMe").answer({{"@type", "userOfTheFuture"}, {"id", 1}});
  standIn().on("getMessage").answer({{"@type", "message"}, {"id", 1}});  // no sender_id, no content
  auto unknown = finish(client->sendJson({{"@type", "getMe"}}));
  auto broken = finish(client->sendJson({{"@type", "getMessage"}}));
  const auto u = unknown->failureAs<TdException>();
  const auto b = broken->failureAs<TdException>();
  ASSERT_TRUE(u && b);
  // The type follows the marker in the message. The helper authorizationState in the real-library
  // tests cuts it out again, so a change to this wording breaks that too.
  EXPECT_EQ(u->toString(), "TdException(500, UNDECODABLE_RESPONSE userOfTheFuture) for getMe");
  EXPECT_EQ(b->toString(), "TdException(500, UNDECODABLE_RESPONSE message) for getMessage");
  // An unknown type is not worth a line; a known one that does not fit its class is.
  EXPECT_FALSE(log.contains("userOfTheFuture"));
  EXPECT_TRUE(log.contains("tdlib: cannot decode message: "));
}

TEST_F(TdClientTest, AnswersForNumbersNotWaitingAreIgnored) {
  standIn().on("getMe").hold();
  subscribe();
  auto waiting = track(client->sendJson<td_api::User>({{"@type", "getMe"}}));
  // Read straight after track, without turning the event loop: the request is already with the
  // library when sendJson first suspends.
  const auto request = *standIn().lastRequest("getMe", client->clientId());
  // Number 999 was never given out. The second reply to the real request is just as stray, because
  // the first one has already used up its number.
  standIn().reply(client->clientId(), 999, userJson(999, "stranger"));
  standIn().reply(request, userJson(1, "first"));
  standIn().reply(request, userJson(2, "duplicate"));
  flush();
  ASSERT_TRUE(settleUntil([&] { return waiting->done; }));
  ASSERT_TRUE(waiting->value);
  EXPECT_EQ((*waiting->value)->id, 1);
  EXPECT_TRUE(received.empty());  // neither stray answer passed as an update
}

TEST_F(TdClientTest, MalformedTextsAreLoggedByTypeAndDroppedAndTheLoopGoesOn) {
  LogCapture log;
  subscribe();
  Json routed = userJson(6, "f");
  // Raw texts go out exactly as written, so the client id that routes the object has to be put in
  // by hand.
  routed["@client_id"] = client->clientId();
  // The first text lacks its closing braces, the second is valid JSON but an array.
  standIn().pushRaw({R"({"@type":"updateNewMessage","message":{"text":"secret code 12345")", R"([1,2,3])",
                     userJson(5, "e").dump(),  // no @client_id: dropped without a line
                     routed.dump()});
  flush();
  // Four texts give two lines: the malformed ones are logged, the one without a client id is
  // dropped silently and the last is delivered.
  ASSERT_EQ(log.lines.size(), 2u) << ::testing::PrintToString(log.lines);
  EXPECT_EQ(log.lines[0].rfind("tdlib: malformed json: ", 0), 0u);
  EXPECT_NE(log.lines[0].find("(@type updateNewMessage)"), std::string::npos);
  // The log may name the type of a broken text but must not carry its content, which can be a
  // private message.
  EXPECT_EQ(log.lines[0].find("secret"), std::string::npos);
  EXPECT_EQ(log.lines[1], "tdlib: malformed json: not an object");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(std::dynamic_pointer_cast<const td_api::User>(received[0])->id, 6);
}

TEST_F(TdClientTest, UpdatesThatDoNotDecodeAreLoggedAndDropped) {
  LogCapture log;
  subscribe();
  // The message lacks its sender and content; the user behind it shows that one bad update does
  // not hold up the next.
  standIn().pushAll(client->clientId(), {Json{{"@type", "message"}, {"id", 3}}, userJson(7, "next")});
  flush();
  EXPECT_TRUE(log.contains("tdlib: cannot decode message: "));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]->getConstructor(), "user");
}

TEST_F(TdClientTest, ObjectsAreRoutedToTheirOwnClient) {
  auto other = TdClient::create();
  std::vector<td_api::TdObjectPtr> otherReceived;
  auto otherSub = other->updates().listen([&](const td_api::TdObjectPtr& o) {
    if (!isStartUpTraffic(*o)) otherReceived.push_back(o);
  });
  subscribe();
  standIn().push(client->clientId(), userJson(1, "mine"));
  standIn().push(other->clientId(), userJson(2, "theirs"));
  flush();
  ASSERT_EQ(received.size(), 1u);
  ASSERT_EQ(otherReceived.size(), 1u);
  EXPECT_EQ(std::dynamic_pointer_cast<const td_api::User>(otherReceived[0])->id, 2);
}

TEST_F(TdClientTest, DestroyingAClientAnswersWhatStillWaits) {
  standIn().on("getMe").hold();
  auto waiting = track(client->sendJson({{"@type", "getMe"}}));
  // The coroutine outlives the client it was started on, so the destructor has to see to it that
  // it gets an answer.
  client.reset();
  ASSERT_TRUE(settleUntil([&] { return waiting->done; }));
  const auto e = waiting->failureAs<TdException>();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message(), "CLIENT_CLOSED");
}

TEST_F(TdClientTest, ExecuteGivesNothingWhenTheLibraryAnswersWithTheNullPointer) {
  // The stand-in answers td_execute with the null pointer for a text that is not an object.
  EXPECT_EQ(TdNative::load().execute("not json"), std::nullopt);
  standIn().on("getTextEntities").forClient(-1).answer({{"@type", "textEntities"}, {"entities", Json::array()}});
  const auto answer = TdClient::executeStatic(Json{{"@type", "getTextEntities"}, {"text", "x"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["@type"], "textEntities");
}

TEST_F(TdClientTest, EachReceivedObjectIsItsOwnTurn) {
  // Work queued for the end of the turn while one object is handled runs before the next.
  std::vector<std::string> trace;
  subscription = client->updates().listen([&](const td_api::TdObjectPtr& o) {
    if (isStartUpTraffic(*o)) return;
    const auto id = std::to_string(std::dynamic_pointer_cast<const td_api::User>(o)->id);
    trace.push_back("update " + id);
    // The id is copied because the listener has returned by the time this runs; the trace lives on
    // in the test.
    atEndOfTurn([&trace, id] { trace.push_back("end of turn " + id); });
  });
  // Paused so that both objects are queued before either is received. Sent one by one, the first
  // turn could end before the second object came, and the test would prove nothing.
  standIn().pause();
  standIn().pushAll(client->clientId(), {userJson(1, "a"), userJson(2, "b")});
  standIn().resume();
  flush();
  EXPECT_EQ(trace, (std::vector<std::string>{"update 1", "end of turn 1", "update 2", "end of turn 2"}));
}

// A process whose receive thread waits inside td_receive when it ends: TDLib tears down its
// own objects at exit, so the thread has to be out of the library by then (the stand-in ends
// the process with 86 otherwise). Idle, and with a burst still arriving.
TEST(TdReceiverExit, TheReceiveThreadIsOutOfTheLibraryBeforeTheProcessEnds) {
  for (const char* mode : {"idle", "burst"}) {
    SCOPED_TRACE(mode);
    QProcess child;
    child.start(QStringLiteral(TD_EXIT_CHILD), {QString::fromLatin1(mode)});
    QElapsedTimer ending;
    // Longer than the child's own 10 s limit, so a child that gives up can still report why on its
    // error output.
    ASSERT_TRUE(child.waitForReadyRead(15000)) << child.readAllStandardError().toStdString();
    // Timed from the moment the child says it is waiting, so its start-up does not count.
    ending.start();
    ASSERT_TRUE(child.waitForFinished(15000));
    const QByteArray errors = child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    EXPECT_TRUE(child.readAllStandardOutput().startsWith("waiting"));
    // Woken, not left to its 10 s receive time-out.
    EXPECT_LT(ending.elapsed(), 5000);
  }
}

}  // namespace
}  // namespace norvel
