#include "app/features/business_tools/quick_replies_screen.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/widget_search.h"
#include "business_window.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// Keeps the order of `shortcuts`, so comparing the result checks the sorting as well as the
// filtering.
std::vector<std::string> names(const std::vector<ShortcutPtr>& shortcuts) {
  std::vector<std::string> out;
  for (const ShortcutPtr& s : shortcuts) out.push_back(s->name);
  return out;
}

// The update that puts a shortcut with one text message into the cache. The message's id is ten
// times the shortcut's, so shortcut 3 starts with message 30 and ids made here never clash between
// shortcuts.
si::Json shortcutUpdate(std::int64_t id, const char* name) {
  return {
      {"@type", "updateQuickReplyShortcut"},
      {"shortcut",
       {{"@type", "quickReplyShortcut"},
        {"id", id},
        {"name", name},
        {"first_message",
         {{"@type", "quickReplyMessage"}, {"id", id * 10}, {"can_be_edited", true}, {"content", si::messageText("x")}}},
        {"message_count", 1}}}};
}

TEST(ListedShortcuts, TheNetworksOrderFirstThenTheRestWithoutTheReservedNames) {
  // loadShortcuts is not called, so the cache holds just the five shortcuts applied below and none
  // of the fixture's.
  BusinessWindow w;
  for (auto [id, name] :
       std::vector<std::pair<int, const char*>>{{1, "hello"}, {2, "b"}, {3, "c"}, {4, "away"}, {5, "e"}}) {
    StandInAccounts::apply(*w.account, shortcutUpdate(id, name));
  }
  EXPECT_EQ(names(listedShortcuts(*w.account)), (std::vector<std::string>{"b", "c", "e"}))
      << "no order yet: the cache's";
  // Traced: 5 gives "e", 4 is the reserved "away", 99 is not in the cache, 1 is the reserved
  // "hello", 3 gives "c". Shortcut 2 is missing from the order, so "b" follows at the end instead
  // of being lost.
  StandInAccounts::apply(*w.account,
                         si::Json{{"@type", "updateQuickReplyShortcuts"}, {"shortcut_ids", {5, 4, 99, 1, 3}}});
  EXPECT_EQ(names(listedShortcuts(*w.account)), (std::vector<std::string>{"e", "c", "b"}))
      << "ordered ones first, an unknown id skipped, the unordered one last";
}

TEST(ShortcutNameFrom, OnlyTheFirstSlashGoes) {
  // Blanks around the name go, then the first slash wherever it stands: "narx/lar" loses its inner
  // one, while "/x/y" keeps the second. A lone slash leaves an empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"/x/y", "x/y"}, {"  /narxlar ", "narxlar"}, {"narx/lar", "narxlar"}, {"salom", "salom"}, {" / ", ""}};
  for (const auto& [typed, expected] : cases)
    EXPECT_EQ(shortcutNameFrom(QString::fromLatin1(typed)), QString::fromLatin1(expected)) << typed;
}

TEST(QuickReplyListModel, ADropAsksForTheOrderWithTheRowMoved) {
  QuickReplyListModel model;
  std::vector<ShortcutPtr> list;
  for (int id : {3, 4, 5})
    list.push_back(std::make_shared<td_api::QuickReplyShortcut>(id, "n" + std::to_string(id), nullptr, 1));
  model.setShortcuts(list, Strings(QStringLiteral("en")));
  // The target is a gap between the rows as they stand before the move, the way Qt numbers a drop:
  // 0 is above the first and 3 below the last of three. Moving 3 to gap 2 of 3, 4, 5 therefore
  // puts it between 4 and 5, at row 1 once its old place has closed.
  EXPECT_EQ(model.orderWithMoved(3, 3), (std::vector<std::int64_t>{4, 5, 3})) << "to the end";
  EXPECT_EQ(model.orderWithMoved(5, 0), (std::vector<std::int64_t>{5, 3, 4})) << "to the top";
  EXPECT_EQ(model.orderWithMoved(3, 2), (std::vector<std::int64_t>{4, 3, 5})) << "below the next one";
  std::vector<std::int64_t> asked;
  model.onReorder = [&asked](std::vector<std::int64_t> ids) { asked = std::move(ids); };
  // Row 2 holds id 5, and dropping it at row 0 must ask for 5, 3, 4. mimeData hands over a new
  // object that the caller owns, hence the delete after the drop.
  QMimeData* data = model.mimeData({model.index(2)});
  // False tells the view that the drop was not carried out here. The model only reports the wanted
  // order through onReorder, and its first row is still 3 afterwards.
  EXPECT_FALSE(model.dropMimeData(data, Qt::MoveAction, 0, 0, {})) << "the rows wait for the network's order";
  delete data;
  EXPECT_EQ(asked, (std::vector<std::int64_t>{5, 3, 4}));
  EXPECT_EQ(model.data(model.index(0), QuickReplyListModel::IdRole).toLongLong(), 3);
}

// Three rows, because the reserved shortcuts the fixture also keeps are left out of the list.
TEST(QuickRepliesScreen, ListsTheShortcutsAndReordersThroughTheNetwork) {
  BusinessWindow w;
  w.loadShortcuts();
  auto* page = w.open(new QuickRepliesScreen(*w.container, w.navigator));
  ASSERT_EQ(page->model()->rowCount(), 3);
  EXPECT_EQ(page->model()->data(page->model()->index(0), QuickReplyListModel::NameRole).toString(),
            QStringLiteral("narxlar"));
  EXPECT_EQ(page->model()->data(page->model()->index(0), QuickReplyListModel::CountRole).toString(),
            QStringLiteral("2"));
  EXPECT_TRUE(page->emptyText()->isHidden());
  // Calls the handler the screen put on its model, as a drop would, without simulating a drag. The
  // row moves only when the network's update comes back, so the check of the first row needs the
  // settle.
  page->model()->onReorder(page->model()->orderWithMoved(w.business->shortcutId("rahmat"), 0));
  w.settle();
  const si::Json asked = w.lastSent("reorderQuickReplyShortcuts")["shortcut_ids"];
  EXPECT_EQ(asked, si::Json::array({5, 3, 4}));
  EXPECT_EQ(page->model()->data(page->model()->index(0), QuickReplyListModel::NameRole).toString(),
            QStringLiteral("rahmat"))
      << "the network's update moved it";
}

// The same window lists three shortcuts once loadShortcuts has run; without it the cache is empty,
// and the page shows its hint in place of rows.
TEST(QuickRepliesScreen, WithoutShortcutsTheHintShows) {
  BusinessWindow w;
  auto* page = w.open(new QuickRepliesScreen(*w.container, w.navigator));
  EXPECT_EQ(page->model()->rowCount(), 0);
  EXPECT_FALSE(page->emptyText()->isHidden());
}

// Adding takes two prompts: the name, which the network checks, and then the first message's text.
// The shortcut comes into being with that message, so giving up at the second prompt must leave
// nothing behind.
TEST(QuickRepliesScreen, ANewShortcutIsCheckedWithoutItsSlashAndMadeWithItsFirstText) {
  BusinessWindow w;
  w.loadShortcuts();
  auto* page = w.open(new QuickRepliesScreen(*w.container, w.navigator));
  auto* add = page->findChild<QAbstractButton*>(QStringLiteral("add"));
  add->click();
  w.settle();
  w.answerPrompt(QStringLiteral("/yetkazish"));
  EXPECT_EQ(w.lastSent("checkQuickReplyShortcutName")["name"], "yetkazish");
  w.cancelDialog();
  EXPECT_TRUE(w.sent("addQuickReplyShortcutMessage").empty()) << "no text, no shortcut";

  add->click();
  w.settle();
  // Only the first slash is taken off, so "x/y" reaches the network's check and is refused there,
  // with a toast.
  w.answerPrompt(QStringLiteral("/x/y"));
  EXPECT_EQ(w.lastSent("checkQuickReplyShortcutName")["name"], "x/y");
  EXPECT_EQ(w.dialog() == nullptr ? QString() : w.promptText(), QString()) << "a refused name stops before the text";
  EXPECT_FALSE(w.toast().isEmpty());

  add->click();
  w.settle();
  // The first answer settles, which lets the name check finish and the text prompt open; the
  // second answer then finds that prompt as the shown dialog.
  w.answerPrompt(QStringLiteral("yetkazish"));
  w.answerPrompt(QStringLiteral("  Yetkazib berish **bepul**  "));
  const si::Json sent = w.lastSent("addQuickReplyShortcutMessage");
  EXPECT_EQ(sent["shortcut_name"], "yetkazish");
  // Blanks around the text are trimmed, but the asterisks travel as typed and with no entities:
  // the markup is not parsed on this path.
  EXPECT_EQ(sent["input_message_content"]["text"]["text"], "Yetkazib berish **bepul**");
  EXPECT_TRUE(sent["input_message_content"]["text"]["entities"].empty());
  EXPECT_EQ(page->model()->rowCount(), 4);
}

TEST(QuickReplyMessagesScreen, ShowsTheMessagesWithARetryForAFailedOne) {
  BusinessWindow w;
  w.loadShortcuts();
  auto* page = w.open(new QuickReplyMessagesScreen(*w.container, w.navigator, w.business->shortcutId("narxlar")));
  ASSERT_TRUE(page->hasMessages());
  ASSERT_EQ(page->messages().size(), 2u);
  EXPECT_EQ(page->appBar()->title(), QStringLiteral("/narxlar"));
  EXPECT_FALSE(page->menuButton()->isHidden());
  auto retries = page->rowsBox()->findChildren<QToolButton*>(QStringLiteral("retry"));
  ASSERT_EQ(retries.size(), 1u) << "only the failed message";
  // Sending again names the shortcut by its name, not its id, and lists only the failed message.
  // Once the network has taken it back the message is no longer failed, so its retry button goes.
  retries.front()->click();
  w.settle();
  const si::Json sent = w.lastSent("readdQuickReplyShortcutMessages");
  EXPECT_EQ(sent["shortcut_name"], "narxlar");
  EXPECT_EQ(sent["message_ids"], si::Json::array({302}));
  EXPECT_TRUE(page->rowsBox()->findChildren<QToolButton*>(QStringLiteral("retry")).isEmpty());
}

// A message whose sending failed, differing between cases only in `canRetry` and `retryAfter`
// (seconds). The error text names a wait of 3 in all of them, so a retry that read the text
// instead of `retry_after` would miss the times expected below.
si::Json failedReply(std::int64_t id, bool canRetry, double retryAfter) {
  return {{"@type", "quickReplyMessage"},
          {"id", id},
          {"sending_state",
           {{"@type", "messageSendingStateFailed"},
            {"error", {{"@type", "error"}, {"code", 429}, {"message", "Too Many Requests: retry after 3"}}},
            {"can_retry", canRetry},
            {"need_another_sender", false},
            {"need_another_reply_quote", false},
            {"need_drop_reply", false},
            {"required_paid_message_star_count", 0},
            {"retry_after", retryAfter}}},
          {"can_be_edited", true},
          {"reply_to_message_id", 0},
          {"via_bot_user_id", 0},
          {"media_album_id", "0"},
          {"content", si::messageText("narxlar 2026")},
          {"reply_markup", nullptr}};
}

// A failed message is sent again as TDLib allows, by the rule a chat's message follows: no retry
// for one TDLib never sends again, and one that names a wait goes once that wait, counted from
// when the message came, has passed; tapping again meanwhile sends nothing more.
TEST(QuickReplyMessagesScreen, ARetryWaitsAsTDLibSays) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    bool canRetry;
    double retryAfter;
    milliseconds beforeTap;  // passed between the message's coming and the tap
    milliseconds left;       // of its wait at the tap
  };
  // The wait runs from the message's coming, not from the tap: with 2.5 seconds to wait and 2000
  // ms already passed, 500 ms are left. The fraction counts, so rounding to whole seconds would
  // fail the last two cases.
  const Case cases[] = {
      {"never sent again", false, 0, milliseconds(0), milliseconds(0)},
      {"at once", true, 0, milliseconds(0), milliseconds(0)},
      {"after its wait", true, 2.5, milliseconds(0), milliseconds(2500)},
      {"after what is left of its wait", true, 2.5, milliseconds(2000), milliseconds(500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BusinessWindow w;
    w.loadShortcuts();
    const std::int64_t shortcut = w.business->shortcutId("narxlar");
    auto* page = w.open(new QuickReplyMessagesScreen(*w.container, w.navigator, shortcut));
    // Replaces all of the shortcut's messages with the single failed one.
    StandInAccounts::apply(*w.account, si::Json{{"@type", "updateQuickReplyShortcutMessages"},
                                                {"shortcut_id", shortcut},
                                                {"messages", {failedReply(401, c.canRetry, c.retryAfter)}}});
    w.settle();
    // The message's row and, beside it, its retry (the rows of the fixture's messages go later).
    QWidget* row = page->rowsBox()->findChild<QWidget*>(QStringLiteral("message_401"));
    ASSERT_NE(row, nullptr);
    // Searched among the direct children of the row's parent, because a search of the whole box
    // could still find the retry of a fixture message whose row has not been deleted yet.
    const QPointer<QToolButton> retry = row->parentWidget()->findChild<QToolButton*>(QStringLiteral("retry"), Qt::FindDirectChildrenOnly);
    if (!c.canRetry) {
      EXPECT_EQ(retry, nullptr);
      continue;
    }
    ASSERT_NE(retry, nullptr);
    w.td.clock.advance(c.beforeTap);
    w.settle();
    // Counted before the tap, so the checks below measure only what this tap causes.
    const std::size_t before = w.sent("readdQuickReplyShortcutMessages").size();
    retry->click();
    w.settle();
    // With a wait left, a second tap is made while the first is pending. The clock then stops one
    // millisecond short, where nothing may be sent, and the last millisecond releases it; for 500
    // ms left that is 499 and 1. With no wait left the first tap has already sent.
    if (c.left > milliseconds(0)) {
      EXPECT_EQ(w.sent("readdQuickReplyShortcutMessages").size(), before) << "sent before its wait";
      retry->click();
      w.td.clock.advance(c.left - milliseconds(1));
      w.settle();
      EXPECT_EQ(w.sent("readdQuickReplyShortcutMessages").size(), before) << "sent before its wait";
      w.td.clock.advance(milliseconds(1));
      w.settle();
    }
    // Exactly one more request, though the waiting cases tapped twice.
    ASSERT_EQ(w.sent("readdQuickReplyShortcutMessages").size(), before + 1);
    EXPECT_EQ(w.lastSent("readdQuickReplyShortcutMessages")["message_ids"], si::Json::array({401}));
  }
}

// "hello" is shown under the greeting's title rather than as "/hello". Its menu, which elsewhere
// offers renaming and deleting, is hidden, since the reserved name has to stay.
TEST(QuickReplyMessagesScreen, TheReservedShortcutsReadAsTheirMessagesAndHaveNoMenu) {
  BusinessWindow w;
  w.loadShortcuts();
  auto* hello = w.open(new QuickReplyMessagesScreen(*w.container, w.navigator, w.business->shortcutId("hello")));
  EXPECT_EQ(hello->appBar()->title(), w.t(u"biz_greeting"));
  EXPECT_TRUE(hello->menuButton()->isHidden());
  EXPECT_EQ(quickReplyPreview(hello->messages().front().get(), Strings(QStringLiteral("en"))),
            QStringLiteral("Assalomu alaykum! Do'konimizga xush kelibsiz. Savolingizni yozing."))
      << "line breaks read as blanks";
}

TEST(QuickReplyMessagesScreen, EditingOffersOnlyEditableTextsAndDeletingAMessageAsksNothing) {
  BusinessWindow w;
  w.loadShortcuts();
  auto* page = w.open(new QuickReplyMessagesScreen(*w.container, w.navigator, w.business->shortcutId("manzil")));
  auto* row = widgetOfType<SettingsRow>(page->rowsBox(), QStringLiteral("message_401"));
  ASSERT_NE(row, nullptr);
  row->click();
  w.settle();
  // A tap on the row opens a sheet, and its edit row opens a prompt already filled with the
  // message's present text.
  w.choose(QStringLiteral("edit"));
  EXPECT_EQ(w.promptText(), QStringLiteral("Amir Temur ko'chasi 15, Toshkent"));
  w.answerPrompt(QStringLiteral("Navoiy ko'chasi 7"));
  const si::Json edit = w.lastSent("editQuickReplyMessage");
  EXPECT_EQ(edit["message_id"], 401);
  EXPECT_EQ(edit["input_message_content"]["text"]["text"], "Navoiy ko'chasi 7");

  // Looked up afresh, since the edit changed the message and the pointer taken before it may
  // belong to a replaced row.
  row = widgetOfType<SettingsRow>(page->rowsBox(), QStringLiteral("message_401"));
  ASSERT_NE(row, nullptr);
  row->click();
  w.settle();
  w.choose(QStringLiteral("delete"));
  // The request is there straight after the choice, with no dialog confirmed in between, unlike
  // deleting the whole shortcut.
  EXPECT_EQ(w.lastSent("deleteQuickReplyShortcutMessages")["message_ids"], si::Json::array({401}));
  EXPECT_TRUE(page->messages().empty());
}

TEST(QuickReplyMessagesScreen, DeletingTheShortcutAsksFirstAndThenCloses) {
  BusinessWindow w;
  w.loadShortcuts();
  // The page closes itself once the shortcut is deleted. The QPointer turns null if closing
  // destroys the widget, where a plain pointer would dangle in the last check.
  QPointer<QuickReplyMessagesScreen> page =
      w.open(new QuickReplyMessagesScreen(*w.container, w.navigator, w.business->shortcutId("rahmat")));
  static_cast<QToolButton*>(page->menuButton())->click();
  w.settle();
  w.choose(QStringLiteral("delete"));
  ASSERT_NE(w.dialog(), nullptr);
  w.cancelDialog();
  EXPECT_TRUE(w.sent("deleteQuickReplyShortcut").empty());
  static_cast<QToolButton*>(page->menuButton())->click();
  w.settle();
  w.choose(QStringLiteral("delete"));
  w.confirmDialog();
  EXPECT_EQ(w.lastSent("deleteQuickReplyShortcut")["shortcut_id"], 5);
  EXPECT_FALSE(isStillShown(page));
}

// The title shows the slash but the name is kept without it, so the prompt starts from "rahmat"
// and a typed slash is dropped before sending. The title changes on the open page too.
TEST(QuickReplyMessagesScreen, RenamingSendsTheNameWithoutItsSlash) {
  BusinessWindow w;
  w.loadShortcuts();
  auto* page = w.open(new QuickReplyMessagesScreen(*w.container, w.navigator, w.business->shortcutId("rahmat")));
  static_cast<QToolButton*>(page->menuButton())->click();
  w.settle();
  w.choose(QStringLiteral("rename"));
  EXPECT_EQ(w.promptText(), QStringLiteral("rahmat"));
  w.answerPrompt(QStringLiteral("/tashakkur"));
  EXPECT_EQ(w.lastSent("setQuickReplyShortcutName")["name"], "tashakkur");
  EXPECT_EQ(page->appBar()->title(), QStringLiteral("/tashakkur"));
}

// Pictures on disk: `count` small ones, the first `wide` of them wider than an album takes.
QStringList writePictures(const QTemporaryDir& dir, int count, int wide = 0) {
  QStringList paths;
  for (int i = 0; i < count; ++i) {
    QImage image(i < wide ? 3000 : 40, i < wide ? 1500 : 30, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 30 % 360, 200, 200));
    const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
    image.save(path);
    paths.append(path);
  }
  return paths;
}

TEST(AlbumPictures, ReadableImagesOnlyAtMostTenScaledTo2560) {
  QTemporaryDir dir;
  QTemporaryDir out;
  QStringList picked = writePictures(dir, 12, 1);
  // The text file takes index 3 and pushes the later pictures back by one, so the list has 13
  // entries and the tenth picture, p9.png, stands at index 10.
  picked.insert(3, dir.filePath(QStringLiteral("notes.txt")));
  QFile notes(picked[3]);
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("not a picture");
  notes.close();
  const QStringList pictures = albumPictures(picked, out.path());
  ASSERT_EQ(pictures.size(), 10);
  EXPECT_TRUE(pictures.front().startsWith(out.path())) << "the wide one is scaled into the album folder";
  // 3000 by 1500 shrinks to a longer side of 2560 with its shape kept: 1500 * 2560 / 3000 = 1280.
  // A picture within the limit is passed on under its own path, without a copy.
  EXPECT_EQ(QImageReader(pictures.front()).size(), QSize(2560, 1280));
  EXPECT_EQ(pictures[1], picked[1]);
  EXPECT_FALSE(pictures.contains(picked[3]));
  EXPECT_EQ(pictures.back(), picked[10]) << "the first ten pictures, in the order picked";
}

// The album folder does not grow with every album: the oldest scaled pictures go, never those
// of the album being made.
TEST(AlbumPictures, TheAlbumFolderKeepsOnlyTheNewestPictures) {
  QTemporaryDir dir;
  QTemporaryDir out;
  for (int i = 0; i < 60; ++i) {
    QFile old(out.filePath(QStringLiteral("old%1.jpg").arg(i)));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(1000, 'x'));
    // Flushed before the time is set, as a write still buffered until the close would give the
    // file a new modification time. Each file is a second younger than the one before, which makes
    // old0 the oldest.
    ASSERT_TRUE(old.flush());
    old.setFileTime(QDateTime::currentDateTime().addDays(-1).addSecs(i), QFileDevice::FileModificationTime);
  }
  // Only the two wide pictures are written to the album folder, making 62 files there. Cutting
  // down to 40 removes 22, so with the oldest going first old22 to old59 stay beside the two new
  // ones.
  const QStringList pictures = albumPictures(writePictures(dir, 3, 2), out.path());
  ASSERT_EQ(pictures.size(), 3);
  const QStringList left = QDir(out.path()).entryList(QDir::Files);
  EXPECT_EQ(left.size(), 40);
  for (const QString& picture : pictures.mid(0, 2)) EXPECT_TRUE(QFileInfo::exists(picture)) << picture.toStdString();
  EXPECT_FALSE(left.contains(QStringLiteral("old0.jpg"))) << "the oldest went first";
  EXPECT_TRUE(left.contains(QStringLiteral("old59.jpg")));
}

TEST(AddQuickReplyAlbum, OnePictureIsNoAlbumAndTwelveSendTheFirstTen) {
  for (int count : {1, 12}) {
    BusinessWindow w;
    w.loadShortcuts();
    QTemporaryDir dir;
    const QStringList picked = writePictures(dir, count);
    // Stands in for the system's file picker. The coroutine reads `picked` from the lambda's
    // closure, not from its own frame, so the closure must outlive the run; storing it in
    // pickMedia does that.
    platformServicesOf(w.navigator).pickMedia = [picked]() -> QCoro::Task<QStringList> { co_return picked; };
    spawn(addQuickReplyAlbum(w.navigator, w.account, QStringLiteral("narxlar")), "album");
    w.settle();
    if (count == 1) {
      EXPECT_EQ(w.toast(), w.t(u"biz_album_min"));
      EXPECT_TRUE(w.sent("addQuickReplyShortcutMessageAlbum").empty());
    } else {
      const si::Json sent = w.lastSent("addQuickReplyShortcutMessageAlbum");
      ASSERT_EQ(sent["input_message_contents"].size(), 10u);
      // The pictures are small, so the original path is sent rather than one in the album folder.
      EXPECT_EQ(sent["input_message_contents"][0]["photo"]["photo"]["path"], picked[0].toStdString());
      EXPECT_EQ(sent["input_message_contents"][0]["@type"], "inputMessagePhoto");
      EXPECT_EQ(sent["shortcut_name"], "narxlar");
    }
  }
}

TEST(AddQuickReplyFromInlineBot, SearchesTheBotWithTheRestAsItsQueryAndAddsTheChosenResult) {
  BusinessWindow w;
  w.loadShortcuts();
  // Answers any inline query with two articles, the second without a title, so that the list's
  // fallback label is exercised too. The ids "777", "a1" and "a2" are what the final request must
  // carry.
  StandInAccounts::standIn().handle("getInlineQueryResults", [](int, const si::Json&) -> std::optional<si::Json> {
    return si::Json{{"@type", "inlineQueryResults"},
                    {"inline_query_id", "777"},
                    {"button", nullptr},
                    {"results",
                     {{{"@type", "inlineQueryResultArticle"},
                       {"id", "a1"},
                       {"url", ""},
                       {"title", "Kitoblar"},
                       {"description", ""},
                       {"thumbnail", nullptr}},
                      {{"@type", "inlineQueryResultArticle"},
                       {"id", "a2"},
                       {"url", ""},
                       {"title", ""},
                       {"description", ""},
                       {"thumbnail", nullptr}}}},
                    {"next_offset", ""}};
  });
  spawn(addQuickReplyFromInlineBot(w.navigator, w.account, QStringLiteral("narxlar")), "inline");
  w.settle();
  // The first word, without its @, is looked up as a username, which the window's script answers
  // with the bot's chat. The rest becomes the query, with its own blanks intact.
  w.answerPrompt(QStringLiteral("@shop_helper_bot kuzgi chegirma kitoblar"));
  EXPECT_EQ(w.lastSent("searchPublicChat")["username"], "shop_helper_bot");
  const si::Json query = w.lastSent("getInlineQueryResults");
  EXPECT_EQ(query["query"], "kuzgi chegirma kitoblar") << "only the first blank splits";
  // The query is made in the user's own chat, whose id equals the user's.
  EXPECT_EQ(query["chat_id"], kMe);
  ASSERT_TRUE(w.navigator->topIsModal());
  auto* untitled = w.navigator->top()->findChild<QAbstractButton*>(QStringLiteral("a2"));
  ASSERT_NE(untitled, nullptr);
  EXPECT_EQ(untitled->text(), QStringLiteral("Article")) << "listed by its kind";
  // Rows of the sheet are named by result id, so choosing "a1" must send that id with the id of
  // the query it came from.
  w.choose(QStringLiteral("a1"));
  const si::Json sent = w.lastSent("addQuickReplyShortcutInlineQueryResultMessage");
  EXPECT_EQ(sent["query_id"], "777");
  EXPECT_EQ(sent["result_id"], "a1");
  EXPECT_EQ(sent["shortcut_name"], "narxlar");
}

}  // namespace
}  // namespace norvel::testing
