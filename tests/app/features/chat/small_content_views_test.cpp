#include "app/core/network_links.h"
#include "app/features/chat/bubble_probe.h"
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_window.h"
#include "app/features/links/link_services.h"
#include "app/features/messages/contact_view.h"
#include "app/features/messages/location_view.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/sticker_view.h"
#include "app/state/session/live_location.h"
#include "app/widgets/lottie_animation.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_search.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <zlib.h>

namespace norvel::testing {
namespace {

// ---- files --------------------------------------------------------------------------------------

// A 64 x 64 animation of 30 frames: a square sliding from left to right, so frames differ.
const char kSlidingSquare[] = R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":64,"h":64,"layers":[
  {"ty":1,"ind":1,"sc":"#ff0000","sw":16,"sh":16,"ip":0,"op":30,"st":0,
   "ks":{"o":{"a":0,"k":100},"a":{"a":0,"k":[8,8]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},
         "p":{"a":1,"k":[{"t":0,"s":[8,32],"e":[56,32],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":29}]}}}]})";

// Packs the bytes as gzip, the wrapping that TGS stickers have around their Lottie JSON. The
// stream struct is zeroed, which makes zlib use its default allocators.
QByteArray gzip(const QByteArray& data) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
  // zlib format.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound is the largest size the output can take with these settings, so it is asked for
  // after the stream is set up. With that much room a single deflate call with Z_FINISH completes
  // the stream.
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // The bound is usually larger than the real output; without this cut the file would end in zero
  // bytes.
  out.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
  return out;
}

// Writes the sticker files that a test needs into a temporary directory, which is deleted with
// this object. The tests declare it before their window, so the files are still there while the
// window is being destroyed.
struct Files {
  QTemporaryDir dir;
  // The file is closed when `file` goes out of scope, so the bytes are on disk by the time the
  // caller uses the path.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
  }
  QString tgs(const QString& name) { return write(name, gzip(kSlidingSquare)); }
  // Keeps the first 40 bytes only. The gzip header, 10 bytes long, is intact, but the data behind
  // it breaks off, so the file looks like a TGS and fails while it is unpacked.
  QString damagedTgs(const QString& name) { return write(name, gzip(kSlidingSquare).left(40)); }
  // Makes a still picture of one colour, 128 pixels square. Different colours tell the sticker and
  // its thumbnail apart in the rendered pictures.
  QString webp(const QString& name, QColor colour) {
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path, "WEBP");
    return path;
  }
};

// Without a path the file is known to TDLib but not on disk, with a made-up size of 30,000 bytes.
// With a path it is reported as fully downloaded, so the size and the downloaded size are both the
// real size of that file.
Json fileJson(int id, const QString& path = {}) {
  if (path.isEmpty()) return si::file({.id = id, .size = 30'000});
  const auto size = static_cast<std::int64_t>(QFileInfo(path).size());
  return si::file(
      {.id = id, .size = size, .localPath = path.toStdString(), .downloadedSize = size, .downloadCompleted = true});
}

// The thumbnail takes the file id after `fileId`, so two stickers must not have neighbouring ids.
// The tests leave gaps of ten: 2400020 is a sticker, 2400021 its thumbnail, and 2400030 the next
// sticker.
struct StickerSpec {
  std::string format;  // "Webp", "Tgs", "Webm"
  int fileId = 0;
  QString path;             // empty: not downloaded
  std::string thumbFormat;  // empty: no thumbnail; "Webp", "Tgs", "Webm"
  QString thumbPath;
  std::int64_t setId = 0;
  std::string emoji = "\xF0\x9F\x98\x80";
};

Json stickerJson(const StickerSpec& s) {
  // Stays null when no thumbnail format is given, which is how TDLib's JSON says that there is
  // none. A format without a path gives a thumbnail that is not downloaded yet.
  Json thumb = nullptr;
  if (!s.thumbFormat.empty()) {
    thumb = {{"@type", "thumbnail"},
             {"format", {{"@type", "thumbnailFormat" + s.thumbFormat}}},
             {"width", 128},
             {"height", 128},
             {"file", fileJson(s.fileId + 1, s.thumbPath)}};
  }
  // The sticker and set ids are written as strings because TDLib's JSON carries 64-bit integers
  // that way, while file ids are plain numbers.
  return {{"@type", "sticker"},
          {"id", std::to_string(s.fileId)},
          {"set_id", std::to_string(s.setId)},
          {"width", 512},
          {"height", 512},
          {"emoji", s.emoji},
          {"format", {{"@type", "stickerFormat" + s.format}}},
          {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
          {"thumbnail", thumb},
          {"sticker", fileJson(s.fileId, s.path)}};
}

Json stickerContent(const StickerSpec& s) {
  return {{"@type", "messageSticker"}, {"sticker", stickerJson(s)}, {"is_premium", false}};
}

// A user id of 0 stands for a contact without a Telegram account, which decides whether a tap
// dials or opens a chat.
Json contactContent(const std::string& first, const std::string& last, const std::string& phone, std::int64_t user) {
  return {{"@type", "messageContact"},
          {"contact",
           {{"@type", "contact"},
            {"phone_number", phone},
            {"first_name", first},
            {"last_name", last},
            {"vcard", ""},
            {"user_id", user}}}};
}

Json locationJson(double lat, double lon) {
  return {{"@type", "location"}, {"latitude", lat}, {"longitude", lon}, {"horizontal_accuracy", 0.0}};
}

// `left` goes into expires_in, the seconds that remain, and 0 makes the share an ended one. The
// period is fixed at 3600, so a test value such as 3725 lies above it; the texts checked here
// follow the remaining time.
Json liveContent(double lat, double lon, int left) {
  return {{"@type", "messageLiveLocation"},
          {"location",
           {{"@type", "liveLocation"},
            {"location", locationJson(lat, lon)},
            {"live_period", 3600},
            {"heading", 0},
            {"proximity_alert_radius", 0}}},
          {"expires_in", left}};
}

// A duration of 0 makes a call that never started, with the missed reason; any other duration
// makes one that was hung up. The reason does not depend on direction, so cancelled and missed
// calls differ only in who sent the message.
Json callContent(bool video, int duration) {
  return {{"@type", "messageCall"},
          {"unique_id", "1"},
          {"is_video", video},
          {"discard_reason", {{"@type", duration ? "callDiscardReasonHungUp" : "callDiscardReasonMissed"}}},
          {"duration", duration}};
}

// ---- the window ---------------------------------------------------------------------------------

struct ViewsWindow : ChatWindow {
  SnackBarHost* snacks = nullptr;
  // Addresses the client wanted to hand to the system, in the order of the taps.
  std::vector<QUrl> launched;
  std::int64_t chat = 0;
  std::int64_t peer = 0;
  // Counts up with each added message, so that dates rise along with the ids.
  int minute = 0;

  // Overrides go to the base class because they have to be in place when the container is built.
  // The strings are set to English, so texts can be compared whatever the language of the machine.
  explicit ViewsWindow(std::vector<Override> extra = {}) : ChatWindow(std::move(extra)) {
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    scope->setStrings(Strings(QStringLiteral("en")));
    // Replaces the real launch, so no dialler or browser opens during a test. Returning true
    // reports success to the caller, and a test can then compare the recorded address.
    scope->services().handoff.launch = [this](const QUrl& url) {
      launched.push_back(url);
      return true;
    };
    chat = pickChat("chatTypeBasicGroup");
    peer = person(0);
  }
  // Appends a message to the chat and returns its id. The id follows from the number of messages
  // already there, so the second message in an empty chat gets serverId(2). Own messages need both
  // the own sender id and the outgoing flag.
  std::int64_t add(Json content, bool mine = false) {
    const std::int64_t id = serverId(static_cast<std::int64_t>(history.messages[chat].size()) + 1);
    history.messages[chat].push_back(si::message({.id = id,
                                                  .chatId = chat,
                                                  .senderUserId = mine ? home.myId() : peer,
                                                  .date = localTime(10, 9, minute++),
                                                  .isOutgoing = mine,
                                                  .content = std::move(content)}));
    return id;
  }
  // Installs the history as it stands now and opens the chat on it, so all add calls belong before
  // this one. The tall default size leaves room for several messages without scrolling.
  ChatScreen* open(QSize size = {480, 1600}) {
    installHistory();
    ChatScreen* screen = openScreen(chat, size);
    settle(4);
    return screen;
  }
  // Waits for picture decoding and Lottie rendering, then lets the event loop deliver the results.
  // It goes round six times because a delivered result can start further work, which a single wait
  // would miss.
  void waitForPictures() {
    for (int i = 0; i < 6; ++i) {
      PictureCache::pool().waitForDone();
      LottiePlayer::waitForRenders();
      settle(1);
    }
  }
};

// ICU separates numbers from units with no-break spaces; the checks read them as blanks.
QString blanks(QString text) {
  return text.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
}

// ---- contacts -----------------------------------------------------------------------------------

TEST(ContactViews, TheNameIsTrimmed) {
  ViewsWindow w;
  // The parts are joined by a blank and the whole is trimmed: "  Ann " with " " gives "Ann", and a
  // missing first name leaves no blank before "Lee".
  const std::vector<std::tuple<std::string, std::string, const char*>> cases = {
      {"Ann", "", "Ann"}, {"Ann", "Lee", "Ann Lee"}, {"", "Lee", "Lee"}, {"  Ann ", " ", "Ann"}};
  std::vector<std::int64_t> ids;
  // The ids are collected in the order of the cases, so ids[i] belongs to cases[i] in the loop
  // below.
  for (const auto& [first, last, name] : cases) ids.push_back(w.add(contactContent(first, last, "+998901234567", 0)));
  ChatScreen* screen = w.open();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto [view, box] = viewOf<ContactView>(screen, ids[i]);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->name(), QString::fromLatin1(std::get<2>(cases[i])));
  }
}

// The number is the sender's text: the dialled address holds its digits and a leading "+" only.
TEST(ContactViews, TheTelAddressHoldsOnlyTheNumber) {
  // Characters that mean something in an address, such as ";", "?" and "#", are dropped, but
  // digits behind them stay: "+1 555;ext=1?call#x" keeps +, 1, 555 and 1, which gives tel:+15551.
  // Text without digits gives an empty address, not a bare "tel:".
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"+998 (90) 123-45-67", "tel:+998901234567"},
      {"8 800 555 35 35", "tel:88005553535"},
      {"+1 555;ext=1?call#x", "tel:+15551"},
      {"javascript:alert(1)", "tel:1"},
      {"no number", ""},
  };
  for (const auto& [number, address] : cases) {
    EXPECT_EQ(contactTelAddress(QString::fromLatin1(number)).toString(), QString::fromLatin1(address)) << number;
  }
}

// Without an account the contact is dialled and nothing is asked of TDLib; with one its private
// chat opens, and a refusal is shown by guard while the chat stays where it was.
TEST(ContactViews, ATapDialsOrOpensThePrivateChat) {
  // Declared before the window because the route override below holds a reference to it and lives
  // as long as the window's container.
  std::vector<std::int64_t> opened;
  // The route that opens a chat is replaced by one that notes the chat id and finishes at once, so
  // no second chat screen is built.
  ViewsWindow w({overrideRoute<routes::home::OpenChat>(
      [&opened](RouteRequest<routes::home::OpenChat> request) -> QCoro::Task<void> {
        opened.push_back(request.route.chat.value());
        co_return;
      })});
  const std::int64_t noAccount = w.add(contactContent("Ann", "", "+998 90 123 45 67", 0));
  const std::int64_t withAccount = w.add(contactContent("Bob", "Lee", "+998 90 765 43 21", w.peer));
  ChatScreen* screen = w.open();

  const auto [dial, dialBox] = viewOf<ContactView>(screen, noAccount);
  ASSERT_NE(dial, nullptr);
  clickAt(screen, dialBox.center());
  w.settle(2);
  ASSERT_EQ(w.launched.size(), 1u);
  EXPECT_EQ(w.launched[0].toString(), QStringLiteral("tel:+998901234567"));
  EXPECT_TRUE(w.td.standIn().requests(0, "createPrivateChat").empty());

  // The refusal is used up by one request, so the second tap on the same contact can get the
  // answer that is set further down.
  w.td.standIn().on("createPrivateChat").fail(400, "USER_ID_INVALID").once();
  const auto [chatView, chatBox] = viewOf<ContactView>(screen, withAccount);
  ASSERT_NE(chatView, nullptr);
  clickAt(screen, chatBox.center());
  w.settle(2);
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(w.navigator->top(), screen);

  const std::int64_t privateChat = w.privateChat(false).first;
  // Looks up the whole chat object, since createPrivateChat answers with a chat and not with an
  // id. The first chat is only a starting value; the loop replaces it with the one whose id
  // matches.
  Json chat = w.home.script().chats.front();
  for (const Json& c : w.home.script().chats) {
    if (int64Of(c["id"]) == privateChat) chat = c;
  }
  w.td.standIn().on("createPrivateChat").answer(chat);
  // The failed attempt left the chat screen in place, so the box found for the first tap is still
  // right for this one.
  clickAt(screen, chatBox.center());
  w.settle(2);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], privateChat);
}

// ---- locations ----------------------------------------------------------------------------------

TEST(LocationViews, APointWithoutNamesShowsItsCoordinatesAndOpensTheMapPage) {
  ViewsWindow w;
  // A bare point has a general title and its coordinates as the second line, while the venue below
  // puts its own title and address there.
  const std::int64_t plain = w.add({{"@type", "messageLocation"},
                                    {"location", locationJson(-33.8688, 151.2093)},
                                    {"live_period", 0},
                                    {"expires_in", 0},
                                    {"heading", 0},
                                    {"proximity_alert_radius", 0}});
  const std::int64_t venue = w.add({{"@type", "messageVenue"},
                                    {"venue",
                                     {{"@type", "venue"},
                                      {"location", locationJson(41.3111, 69.2797)},
                                      {"title", "Chorsu Bazaar"},
                                      {"address", "Tashkent, Old City"},
                                      {"provider", "foursquare"},
                                      {"id", "1"},
                                      {"type", "market"}}}});
  ChatScreen* screen = w.open();
  const auto [view, box] = viewOf<LocationView>(screen, plain);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->title(), QStringLiteral("Location"));
  // The text always shows five decimals, so -33.8688 becomes -33.86880. The map address checked at
  // the end keeps the short form, -33.8688.
  EXPECT_EQ(view->subtitle(), QStringLiteral("-33.86880, 151.20930"));
  EXPECT_DOUBLE_EQ(view->size().width(), LocationView::kWidth);
  const auto [named, namedBox] = viewOf<LocationView>(screen, venue);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->title(), QStringLiteral("Chorsu Bazaar"));
  EXPECT_EQ(named->subtitle(), QStringLiteral("Tashkent, Old City"));

  clickAt(screen, box.center());
  w.settle(2);
  ASSERT_EQ(w.launched.size(), 1u);
  EXPECT_EQ(w.launched[0].scheme(), QStringLiteral("https"));
  // The query is compared in decoded form, so the check does not depend on whether the comma is
  // percent-encoded in the address.
  EXPECT_EQ(w.launched[0].query(QUrl::FullyDecoded), QStringLiteral("q=-33.8688,151.2093"));
}

TEST(LocationViews, TheMapPageIsHttpsWithOnlyThePoint) {
  // Six decimals must come through without rounding, and 0.5 must not be padded with zeros.
  // Comparing the whole query also proves that no further parameter is sent along with the point.
  const QUrl url = mapPageUrl(41.311081, 69.240562);
  EXPECT_EQ(url.scheme(), QStringLiteral("https"));
  EXPECT_FALSE(url.host().isEmpty());
  EXPECT_EQ(url.query(QUrl::FullyDecoded), QStringLiteral("q=41.311081,69.240562"));
  EXPECT_EQ(mapPageUrl(0.5, -0.25).query(QUrl::FullyDecoded), QStringLiteral("q=0.5,-0.25"));
}

// The time left in the language's own units; ended shares say so and show the coordinates.
TEST(LocationViews, ALiveLocationSaysHowLongIsLeft) {
  struct Case {
    const char* language;
    int left;
    const char* subtitle;  // empty: ended
  };
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds, and the seconds are dropped without
  // rounding. For the same reason 59 seconds read as 0 minutes and still count as live; only 0 is
  // an ended share.
  const std::vector<Case> cases = {
      {"en", 3725, "1 hr, 2 min left"},
      {"ru", 3725, "Осталось 1 ч 2 мин"},
      {"uz", 3725, "1 soat 2 daq. qoldi"},
      {"en", 59, "0 min left"},
      {"en", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.left));
    // Each case has a window of its own, because the language has to be set before the chat is
    // opened and the view makes its texts.
    ViewsWindow w;
    w.scope->setStrings(Strings(QString::fromLatin1(c.language)));
    const std::int64_t id = w.add(liveContent(41.3, 69.2, c.left), true);
    ChatScreen* screen = w.open();
    const auto [view, box] = viewOf<LiveLocationView>(screen, id);
    ASSERT_NE(view, nullptr);
    const Strings strings(QString::fromLatin1(c.language));
    // An ended share has no time left to show, so its second line falls back to the coordinates
    // with five decimals.
    if (c.subtitle[0] == '\0') {
      EXPECT_FALSE(view->live());
      EXPECT_EQ(view->location().title(), strings.t(u"live_location_ended"));
      EXPECT_EQ(view->location().subtitle(), QStringLiteral("41.30000, 69.20000"));
    } else {
      EXPECT_TRUE(view->live());
      EXPECT_EQ(view->location().title(), strings.t(u"live_location"));
      EXPECT_EQ(blanks(view->location().subtitle()), QString::fromUtf8(c.subtitle));
    }
  }
}

// The stop button serves the live locations this client shares: an own live one gets it and a
// tap ends the share (EditMessageLiveLocation without a location) and the button with it; an
// incoming one, an ended one and an own one this client does not share have none.
TEST(LocationViews, TheStopButtonServesAShareThisClientStarted) {
  ViewsWindow w;
  const std::int64_t mine = w.add(liveContent(41.3, 69.2, 600), true);
  const std::int64_t theirs = w.add(liveContent(41.3, 69.2, 600), false);
  const std::int64_t ended = w.add(liveContent(41.3, 69.2, 0), true);
  const std::int64_t elsewhere = w.add(liveContent(41.3, 69.2, 600), true);
  LiveLocationService& service = LiveLocationService::instance();
  // Everything except `elsewhere` is tracked, so each message without a button fails for one
  // reason of its own: `theirs` is incoming, `ended` has no time left and `elsewhere` is not
  // shared by this client.
  for (const std::int64_t id : {mine, theirs, ended}) service.track({w.chat, id, 0, LiveLocationService::kInterval});
  ChatScreen* screen = w.open();
  for (const auto& [id, stoppable] : std::vector<std::pair<std::int64_t, bool>>{
           {mine, true}, {theirs, false}, {ended, false}, {elsewhere, false}}) {
    const auto [view, box] = viewOf<LiveLocationView>(screen, id, true);
    ASSERT_NE(view, nullptr) << id;
    EXPECT_EQ(view->stoppable(), stoppable) << id;
  }
  // Stopping a share edits the message, so the answer has to be in place before the tap.
  w.td.standIn().on("editMessageLiveLocation").answer(si::message({.id = mine, .chatId = w.chat, .text = "x"}));
  const auto [view, box] = viewOf<LiveLocationView>(screen, mine, true);
  ASSERT_NE(view, nullptr);
  const QRectF stop = view->stopRect();
  EXPECT_GT(stop.height(), 0);
  // The button's rectangle is relative to the view, so the view's position in the list is added to
  // get the point to click.
  clickAt(screen, box.topLeft() + stop.center());
  w.settle(2);
  EXPECT_FALSE(service.isSharing(w.chat, mine));
  const auto request = w.td.standIn().lastRequest("editMessageLiveLocation");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->request["message_id"], mine);
  EXPECT_TRUE(request->request["location"].is_null());
  // The view is looked up again because the one found before the tap may belong to a bubble that
  // has been replaced.
  const auto [after, afterBox] = viewOf<LiveLocationView>(screen, mine, true);
  ASSERT_NE(after, nullptr);
  EXPECT_FALSE(after->stoppable()) << "the list builds the bubble again";
  // The service outlives this window, so the two shares still tracked are stopped here, while the
  // account they need exists. `mine` was already ended by the tap.
  for (const std::int64_t id : {theirs, ended}) test::awaitTask(service.stop(*w.account, w.chat, id));
}

// ---- calls --------------------------------------------------------------------------------------

TEST(CallViews, ACallThatNeverStartedIsRed) {
  struct Case {
    bool video;
    int duration;
    bool outgoing;
    const char* title;
    const char* line;
    bool red;
  };
  // The direction decides the wording of a call that never started: cancelled for an outgoing one,
  // missed for an incoming one. An empty `line` marks a call that took place; its duration is
  // checked after the loop.
  const std::vector<Case> cases = {
      {false, 0, true, "voice_call", "call_cancelled", true},
      {false, 0, false, "voice_call", "call_missed", true},
      {true, 65, true, "video_call", "", false},
      {true, 3725, false, "video_call", "", false},
  };
  ViewsWindow w;
  std::vector<std::int64_t> ids;
  for (const Case& c : cases) ids.push_back(w.add(callContent(c.video, c.duration), c.outgoing));
  ChatScreen* screen = w.open();
  const Strings en(QStringLiteral("en"));
  const Theme& theme = themeOf(screen);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const auto [view, box] = viewOf<CallView>(screen, ids[i]);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), en.t(QString::fromLatin1(c.title)));
    if (c.line[0] != '\0') {
      EXPECT_EQ(view->line(), en.t(QString::fromLatin1(c.line)));
    }
    // Compares two truth values, so a call that took place fails the test when its arrow has the
    // error colour, just as an unstarted one does when it lacks it.
    EXPECT_EQ(view->arrowColour(theme) == theme.error, c.red);
    // A tap does nothing: no request, no page.
    clickAt(screen, box.center());
  }
  EXPECT_TRUE(w.launched.empty());
  EXPECT_EQ(w.navigator->top(), screen);
  // 65 seconds read 1:05, without an hours part, and 3725 seconds read 1:02:05, where the minutes
  // are padded to two digits.
  EXPECT_EQ(viewOf<CallView>(screen, ids[2]).first->line(), QStringLiteral("1:05"));
  EXPECT_EQ(viewOf<CallView>(screen, ids[3]).first->line(), QStringLiteral("1:02:05"));
}

// ---- stickers -----------------------------------------------------------------------------------

// What a sticker shows by its format and files: video stickers never play, and what stands in
// for a sticker is a still thumbnail or the outline.
TEST(StickerViews, WhatEachFormatShows) {
  Files files;
  const QString webp = files.webp(QStringLiteral("s.webp"), Qt::blue);
  const QString thumb = files.webp(QStringLiteral("t.webp"), Qt::green);
  const QString tgs = files.tgs(QStringLiteral("s.tgs"));
  const QString damaged = files.damagedTgs(QStringLiteral("bad.tgs"));
  struct Case {
    const char* name;
    StickerSpec sticker;
    StickerView::Shows shows;
  };
  // The WEBM stickers have a downloaded file and still do not show it. A TGS thumbnail is no still
  // picture, so it gives way to the outline. The TGS sticker without a file falls back to its
  // thumbnail, while the damaged one has none and ends as an outline.
  const std::vector<Case> cases = {
      {"webp", {.format = "Webp", .fileId = 2400010, .path = webp}, StickerView::Shows::Picture},
      {"webm, webp thumbnail",
       {.format = "Webm", .fileId = 2400020, .path = webp, .thumbFormat = "Webp", .thumbPath = thumb},
       StickerView::Shows::Thumbnail},
      {"webm, tgs thumbnail",
       {.format = "Webm", .fileId = 2400030, .path = webp, .thumbFormat = "Tgs", .thumbPath = tgs},
       StickerView::Shows::Outline},
      {"tgs", {.format = "Tgs", .fileId = 2400040, .path = tgs}, StickerView::Shows::Animation},
      {"tgs not downloaded",
       {.format = "Tgs", .fileId = 2400050, .thumbFormat = "Webp", .thumbPath = thumb},
       StickerView::Shows::Thumbnail},
      {"damaged tgs", {.format = "Tgs", .fileId = 2400060, .path = damaged}, StickerView::Shows::Outline},
  };
  ViewsWindow w;
  // Downloads are refused, so the sticker without a file stays without one for the whole test and
  // its thumbnail is what remains to be shown.
  w.td.standIn().on("downloadFile").answer(si::error(400, "FILE_NOT_AVAILABLE"));
  std::vector<std::int64_t> ids;
  for (const Case& c : cases) ids.push_back(w.add(stickerContent(c.sticker)));
  ChatScreen* screen = w.open(QSize(480, 1400));
  w.waitForPictures();
  // A paint can only use what is loaded by then, and it may ask for more, so the list is painted
  // again between two waits.
  screen->list()->viewport()->repaint();
  w.waitForPictures();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // The message is scrolled into view and painted before its state is read, as stickers outside
    // the visible part may not have been loaded. The damaged file, too, is known to be bad only
    // after an attempt to load it.
    screen->list()->scrollTo(screen->model()->index(screen->model()->rowOfMessage(ids[i])));
    screen->list()->viewport()->repaint();
    w.waitForPictures();
    screen->list()->viewport()->repaint();
    const auto [view, box] = viewOf<StickerView>(screen, ids[i]);
    ASSERT_NE(view, nullptr);
    // The state depends on the media host as well as on the message, so the view is asked with the
    // host that the chat's delegate really uses.
    EXPECT_EQ(view->shows(&delegateOf(screen)->media()), cases[i].shows);
  }
}

// With animated stickers switched off a TGS sticker stands still on its first frame; switched on
// it moves.
TEST(StickerViews, AnimatedStickersOffStandStill) {
  Files files;
  const QString tgs = files.tgs(QStringLiteral("s.tgs"));
  ViewsWindow w;
  // Switched off before the chat opens, so the player is created under this setting and gets no
  // chance to run first.
  w.container->notifier(settingsProvider).setAnimatedStickers(false);
  const std::int64_t id = w.add(stickerContent({.format = "Tgs", .fileId = 2410010, .path = tgs}));
  ChatScreen* screen = w.open();
  w.waitForPictures();
  screen->list()->viewport()->repaint();
  w.waitForPictures();
  MediaHost& host = delegateOf(screen)->media();
  // Players are found by message id and file path together. The pointer is kept and used again
  // after the setting is changed.
  LottiePlayer* player = host.findLottie(id, tgs);
  ASSERT_NE(player, nullptr);
  // Five waits of 40 ms make 200 ms, about six frames of an animation with 30 frames a second, so
  // a player that was running would have left frame 0.
  for (int i = 0; i < 5; ++i) {
    QTest::qWait(40);
    w.waitForPictures();
  }
  EXPECT_FALSE(player->isRunning());
  EXPECT_EQ(player->currentFrame(), 0);
  // Standing still must not mean being empty: the first frame has to be rendered even though the
  // animation never runs.
  EXPECT_FALSE(player->frame().isNull());

  w.container->notifier(settingsProvider).setAnimatedStickers(true);
  w.settle(2);
  // The paint after the change is what gives the visible sticker its chance to start; the player
  // from before has to be the one that runs.
  screen->list()->viewport()->repaint();
  EXPECT_TRUE(player->isRunning());
  // Stops waiting as soon as the frame changes, and gives up after eight rounds so that a player
  // that never moves fails the check below.
  for (int i = 0; i < 8 && player->currentFrame() == 0; ++i) {
    QTest::qWait(40);
    w.waitForPictures();
  }
  EXPECT_GT(player->currentFrame(), 0);
}

// A sticker of no set takes no tap; one of a set opens its sheet.
TEST(StickerViews, OnlyStickersOfASetOpenOne) {
  Files files;
  const QString webp = files.webp(QStringLiteral("s.webp"), Qt::blue);
  std::vector<std::int64_t> sheets;
  // Starts from the default services and replaces only the sticker set sheet, which now notes the
  // set id. Other kinds of links keep their normal handling.
  LinkServices services = defaultLinkServices();
  services.showStickerSetSheet = [&sheets](QWidget*, AccountPtr, std::int64_t setId) -> QCoro::Task<void> {
    sheets.push_back(setId);
    co_return;
  };
  ViewsWindow w({linkServicesProvider.overrideWithValue(services)});
  // The two stickers share one picture and differ in their set id only, with 0 meaning no set.
  // Whatever differs between the taps therefore comes from the set.
  const std::int64_t none = w.add(stickerContent({.format = "Webp", .fileId = 2420010, .path = webp, .setId = 0}));
  const std::int64_t some = w.add(stickerContent({.format = "Webp", .fileId = 2420020, .path = webp, .setId = 77}));
  ChatScreen* screen = w.open();
  const auto [a, boxA] = viewOf<StickerView>(screen, none);
  const auto [b, boxB] = viewOf<StickerView>(screen, some);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(a->tappable());
  clickAt(screen, boxA.center());
  w.settle(2);
  EXPECT_TRUE(sheets.empty());
  clickAt(screen, boxB.center());
  w.settle(2);
  EXPECT_EQ(sheets, std::vector<std::int64_t>{77});
}

// A refused effect ends without a word; a given one plays over the window, lets clicks through
// and is gone 3 s later.
TEST(AnimatedEmojiViews, TheEffectPlaysOnceOverTheWindow) {
  Files files;
  const QString tgs = files.tgs(QStringLiteral("e.tgs"));
  const QString effect = files.tgs(QStringLiteral("effect.tgs"));
  ViewsWindow w;
  // The sticker of the emoji itself is already on disk, so a later download with high priority can
  // only be for the effect.
  const Json sticker = stickerJson({.format = "Tgs", .fileId = 2430010, .path = tgs});
  const std::int64_t id = w.add({{"@type", "messageAnimatedEmoji"},
                                 {"animated_emoji",
                                  {{"@type", "animatedEmoji"},
                                   {"sticker", sticker},
                                   {"sticker_width", 512},
                                   {"sticker_height", 512},
                                   {"fitzpatrick_type", 0},
                                   {"sound", nullptr},
                                   {"is_regular_emoji", true}}},
                                 {"emoji", "\xE2\x9D\xA4"}});
  ChatScreen* screen = w.open();
  const auto [view, box] = viewOf<AnimatedEmojiView>(screen, id);
  ASSERT_NE(view, nullptr);
  EXPECT_DOUBLE_EQ(view->size().width(), AnimatedEmojiView::kSide);
  EXPECT_FALSE(view->sticker().tappable());
  // Searches the window anew on every call. The overlay deletes itself when it is over, so a
  // pointer kept from an earlier search could be left dangling.
  const auto overlay = [&w] { return w.window->findChild<QWidget*>(QString::fromLatin1(kEmojiEffectOverlay)); };

  w.td.standIn().on("clickAnimatedEmojiMessage").fail(400, "MESSAGE_NOT_FOUND").once();
  clickAt(screen, box.center());
  w.settle(2);
  EXPECT_EQ(overlay(), nullptr);
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
  // After the refusal no effect may be fetched. Other downloads are allowed here, since the effect
  // is the one asked for with 32, the highest priority that TDLib accepts.
  for (const auto& r : w.td.standIn().requests(0, "downloadFile")) EXPECT_NE(r.request.value("priority", 0), 32);

  // The effect comes without a local file, so the client has to download it before it can play.
  // The answer below is limited to this file id and returns the finished file.
  const Json effectSticker = stickerJson({.format = "Tgs", .fileId = 2430020});
  w.td.standIn().on("clickAnimatedEmojiMessage").answer(effectSticker);
  w.td.standIn().on("downloadFile").where({{"file_id", 2430020}}).answer(fileJson(2430020, effect));
  clickAt(screen, box.center());
  w.settle(3);
  const auto download = w.td.standIn().lastRequest("downloadFile");
  ASSERT_TRUE(download.has_value());
  EXPECT_EQ(download->request.value("priority", 0), 32);
  // With a synchronous download TDLib answers once the file is complete, so the client can play it
  // directly from the answer.
  EXPECT_TRUE(download->request.value("synchronous", false));
  QWidget* shown = overlay();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(shown->geometry(), w.window->rect());
  // The time comes from the test's clock, not from real waiting. At 2.9 s the overlay must still
  // be there, and 0.2 s more takes it past its 3 s.
  w.td.clock.advance(std::chrono::milliseconds(2900));
  w.settle(1);
  EXPECT_NE(overlay(), nullptr);
  w.td.clock.advance(std::chrono::milliseconds(200));
  w.settle(2);
  // Qt holds back deletions requested with deleteLater until control returns to the right event
  // loop level, so they are sent out here by hand. Without this the overlay could still be found
  // after its end.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(overlay(), nullptr);
}

// A screenful of twenty animated stickers: twelve run, the others hold their frame.
TEST(StickerViews, TwentyVisibleStickersRunTwelve) {
  Files files;
  ViewsWindow w;
  std::vector<std::int64_t> ids;
  // Every sticker has its own file and message, so none of them can share a player with another.
  for (int i = 0; i < 20; ++i) {
    const QString path = files.tgs(QStringLiteral("s%1.tgs").arg(i));
    ids.push_back(w.add(stickerContent({.format = "Tgs", .fileId = 2440000 + 10 * i, .path = path})));
  }
  // The window is made large enough for all twenty stickers to be visible at once, because the
  // limit is to be tested among visible ones.
  ChatScreen* screen = w.open(QSize(1200, 4200));
  for (int i = 0; i < 4; ++i) {
    w.waitForPictures();
    screen->list()->viewport()->repaint();
  }
  MediaHost& host = delegateOf(screen)->media();
  // All twenty stickers keep a player, also those that may not run, since the player holds the
  // frame they show. The running count is a static one, taken over all players and not just this
  // host's.
  EXPECT_EQ(host.lottiePlayers(), 20);
  EXPECT_EQ(LottiePlayer::runningCount(), LottiePlayer::kMaxRunning);
}

// ---- pictures -----------------------------------------------------------------------------------

// A street map of sorts: blocks, two roads and a river, for the map pictures.
QString mapPicture(Files& files) {
  QImage image(480, 280, QImage::Format_RGB32);
  image.fill(QColor(0xEE, 0xEA, 0xE2));
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xD9, 0xE8, 0xC8));
  // Gives seven columns and five rows of blocks, 54 by 44 pixels with gaps of 16. The last column
  // and row reach past the edge and are cut off by the image.
  for (int x = 10; x < 480; x += 70) {
    for (int y = 10; y < 280; y += 60) p.drawRect(x, y, 54, 44);
  }
  // The river and the road are drawn after the blocks, so they run over them.
  p.setBrush(QColor(0xA8, 0xCB, 0xEA));
  p.drawRect(0, 190, 480, 22);
  p.setBrush(QColor(0xFF, 0xD7, 0x80));
  p.drawRect(220, 0, 14, 280);
  // The painter is ended before saving, so all drawing is finished and the image is no longer in
  // use.
  p.end();
  const QString path = files.dir.filePath(QStringLiteral("map.png"));
  image.save(path);
  return path;
}

// The fixture chat of contacts, a venue, plain and live locations, calls in their four states,
// WEBP, TGS and WEBM stickers, a dice and an animated emoji with its effect playing, in every
// language, brightness and width ($NORVEL_PNG_DIR, else /tmp/norvel_content_pictures).
TEST(ContentPictures, ContactsLocationsCallsAndStickers) {
  QString dir = qEnvironmentVariable("NORVEL_PNG_DIR");
  if (dir.isEmpty()) dir = QDir::temp().filePath(QStringLiteral("norvel_content_pictures"));
  // Puts the chosen directory back into the environment, so the default holds for code that reads
  // the variable later in this process.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  Files files;
  const QString map = mapPicture(files);
  const QString webp = files.webp(QStringLiteral("s.webp"), QColor(0xF4, 0x9E, 0x2B));
  const QString thumb = files.webp(QStringLiteral("t.webp"), QColor(0x6B, 0xB3, 0x4F));
  const QString tgs = files.tgs(QStringLiteral("s.tgs"));
  const QString effect = files.tgs(QStringLiteral("effect.tgs"));
  // Three languages, two widths and two brightnesses make twelve pictures. Each gets a fresh
  // window, so nothing carries over from one to the next except the files and the shared live
  // location service.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 3000), QSize(1200, 3000)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // The two texts go in with one call and the width with another, since the form of arg that
        // takes several values accepts strings only. A name looks like small_uz_light_480.
        const QString name = QStringLiteral("small_%1_%2_%3")
                                 .arg(QString::fromLatin1(language),
                                      brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                 .arg(size.width());
        SCOPED_TRACE(name.toStdString());
        ViewsWindow w;
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        // Theme and strings are set before the chat is opened, so that the bubbles are laid out
        // with them from the start.
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        // The map picture is the same finished file whether it comes from the thumbnail request or
        // from a download of its id, so the venue, the point and the live locations all show it.
        w.td.standIn().on("getMapThumbnailFile").answer(fileJson(2500001, map));
        w.td.standIn().on("downloadFile").where({{"file_id", 2500001}}).answer(fileJson(2500001, map));
        w.add(contactContent("Ann", "", "+998 90 123 45 67", 0));
        w.add(contactContent("Bobur", "Karimov", "+998 93 765 43 21", w.peer), true);
        w.add({{"@type", "messageVenue"},
               {"venue",
                {{"@type", "venue"},
                 {"location", locationJson(41.3268, 69.2286)},
                 {"title", "Chorsu Bazaar"},
                 {"address", "Tashkent, Old City, Sagbon street, the big blue dome next to the metro station"},
                 {"provider", "foursquare"},
                 {"id", "1"},
                 {"type", "market"}}}});
        w.add({{"@type", "messageLocation"},
               {"location", locationJson(-33.8688, 151.2093)},
               {"live_period", 0},
               {"expires_in", 0},
               {"heading", 0},
               {"proximity_alert_radius", 0}});
        // An own live location this client shares: with its stop button.
        const std::int64_t shared = w.add(liveContent(41.3111, 69.2797, 3725), true);
        // Tracking the message makes it a share of this client, which the stop button needs in
        // addition to an own message with time left.
        LiveLocationService::instance().track({w.chat, shared, 0, LiveLocationService::kInterval});
        w.add(liveContent(41.3111, 69.2797, 0));
        // The four calls are an outgoing cancelled one, an incoming missed one, an outgoing video
        // call of 1:05 and an incoming voice call of 1:02:05.
        w.add(callContent(false, 0), true);
        w.add(callContent(false, 0));
        w.add(callContent(true, 65), true);
        w.add(callContent(false, 3725));
        w.add(stickerContent({.format = "Webp", .fileId = 2510010, .path = webp, .setId = 5}));
        w.add(stickerContent({.format = "Tgs", .fileId = 2510020, .path = tgs, .setId = 5}), true);
        // Of the two video stickers, the first shows its thumbnail and the second, which has none,
        // its outline.
        w.add(stickerContent(
            {.format = "Webm", .fileId = 2510030, .path = webp, .thumbFormat = "Webp", .thumbPath = thumb}));
        w.add(stickerContent({.format = "Webm", .fileId = 2510040, .path = webp}));
        // The dice comes without its animation states, so the picture shows what is drawn from the
        // emoji and the value alone.
        w.add({{"@type", "messageDice"},
               {"initial_state", nullptr},
               {"final_state", nullptr},
               {"emoji", "\xF0\x9F\x8E\xB2"},
               {"value", 4},
               {"success_animation_frame_number", 0}});
        const Json sticker = stickerJson({.format = "Tgs", .fileId = 2510050, .path = tgs});
        const std::int64_t emoji = w.add({{"@type", "messageAnimatedEmoji"},
                                          {"animated_emoji",
                                           {{"@type", "animatedEmoji"},
                                            {"sticker", sticker},
                                            {"sticker_width", 512},
                                            {"sticker_height", 512},
                                            {"fitzpatrick_type", 0},
                                            {"sound", nullptr},
                                            {"is_regular_emoji", true}}},
                                          {"emoji", "\xE2\x9D\xA4"}});
        // As the effect sticker has no local file, the tap leads to a download, which is answered
        // with the finished animation.
        w.td.standIn().on("clickAnimatedEmojiMessage").answer(stickerJson({.format = "Tgs", .fileId = 2510060}));
        w.td.standIn().on("downloadFile").where({{"file_id", 2510060}}).answer(fileJson(2510060, effect));
        ChatScreen* screen = w.open(size);
        // The list goes to the top first, so the picture starts with the first message, and the
        // emoji's box is looked up only after this scroll.
        screen->list()->scrollToTop();
        w.waitForPictures();
        screen->list()->viewport()->repaint();
        w.waitForPictures();
        const auto [view, box] = viewOf<AnimatedEmojiView>(screen, emoji);
        ASSERT_NE(view, nullptr);
        clickAt(screen, box.center());
        w.settle(2);
        w.waitForPictures();
        // The effect plays over the window: drawn once it has moved past its first frame.
        auto* overlay = w.window->findChild<QWidget*>(QString::fromLatin1(kEmojiEffectOverlay));
        ASSERT_NE(overlay, nullptr);
        auto* effect = widgetOfType<LottieView>(overlay);
        ASSERT_NE(effect, nullptr);
        // The animation needs real time, up to 5 s here, while the overlay's end depends on the
        // test's clock. That clock is not advanced, so a slow machine cannot lose the overlay
        // during the wait. The frame image is checked too, because the frame number may move on
        // before the image is rendered.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return effect->currentFrame() > 0 && !effect->player().frame().isNull(); }, 5000))
            << "the effect never played";
        w.waitForPictures();
        const QImage image = renderPng(w.window.get(), size, name);
        ASSERT_FALSE(image.isNull());
        // The overlay must still exist after the picture is taken, which proves that it was there
        // while the window was rendered.
        EXPECT_NE(w.window->findChild<QWidget*>(QString::fromLatin1(kEmojiEffectOverlay)), nullptr);
        // The share is ended before the window and its account go away, or the shared service
        // would keep tracking a message of a window that no longer exists. Stopping sends an edit,
        // so its answer is set first.
        w.td.standIn().on("editMessageLiveLocation").answer(si::message({.id = shared, .chatId = w.chat, .text = "x"}));
        test::awaitTask(LiveLocationService::instance().stop(*w.account, w.chat, shared));
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
