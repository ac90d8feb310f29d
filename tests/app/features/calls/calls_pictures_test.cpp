// Pictures of the calls history and the conference dialogs in each language, brightness and
// window width, written to $NORVEL_PNG_DIR (or png/) to be looked at.

#include "app/features/calls/calls_destinations.h"
#include "app/features/calls/calls_screen.h"
#include "app/features/calls/conference_calls.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/features/home/home_drawer.h"
#include "app/routes/calls.h"
#include "app/routes/contacts.h"
#include "app/widgets/widget_search.h"
#include "calls_fixture.h"

#include <QFontMetrics>
#include <QListView>
#include <QScrollBar>
#include <QToolButton>

namespace norvel::testing {
namespace {

using namespace calls_fixture;

// A history as people have one: voice and video calls both ways, missed and declined ones, a
// call of over an hour, a person with a long name and a chat the account does not know.
std::vector<Json> history() {
  // Three rounds of the seven calls give 21 rows with ids from 100 down to 80. Each call is 7
  // hours older than the one before, so the list runs from newest to oldest over 140 hours.
  std::vector<Json> calls;
  std::int32_t date = 1'700'000'000;
  // The durations cover each form of the text: none, seconds only, minutes (611 is 10:11) and
  // hours (4 * 3600 + 5 * 60 + 9 is 4:05:09).
  const Call pattern[] = {
      {.chatId = kDilnoza, .reason = "callDiscardReasonMissed"},
      {.chatId = kSergey, .outgoing = true, .video = true, .duration = 75},
      {.chatId = kDilnoza, .video = true, .reason = "callDiscardReasonDeclined"},
      {.chatId = 30, .outgoing = true, .duration = 4 * 3600 + 5 * 60 + 9},
      {.chatId = kSergey, .outgoing = true, .reason = "callDiscardReasonDeclined"},
      {.chatId = 999, .duration = 12},
      {.chatId = kDilnoza, .video = true, .duration = 611},
  };
  std::int64_t id = 100;
  for (int round = 0; round < 3; ++round) {
    // Takes a copy, so the id and date set below belong to this round only and the pattern stays
    // as it is.
    for (Call call : pattern) {
      call.id = id--;
      call.date = date;
      date -= 7 * 3600;
      calls.push_back(callMessage(call));
    }
  }
  return calls;
}

// Adds the person with the long name as a user and as a private chat under the same id, as TDLib
// numbers private chats. Chat 999 from the history is left out, which makes its row the one
// without a known chat.
si::ScriptedAccount pictureAccount() {
  si::ScriptedAccount account = calls_fixture::account();
  account.users.push_back(
      si::user({.id = 30, .firstName = "Abdurakhmonov-Karimov", .lastName = "Bobomurod Aleksandrovich"}));
  account.chats.push_back(
      si::chat({.id = 30, .type = si::chatTypePrivate(30), .title = "Abdurakhmonov-Karimov Bobomurod Aleksandrovich"}));
  return account;
}

// Each of the three picked people is not invited for a reason of their own.
void answerInvites(si::TdStandIn& standIn) {
  const std::pair<std::int64_t, const char*> answers[] = {
      {kDilnoza, "UserPrivacyRestricted"}, {kSergey, "UserAlreadyParticipant"}, {30, "UserWasBanned"}};
  for (const auto& [user, kind] : answers) {
    // Matching on the user id ties each answer to its person, whatever the order of the requests.
    // The kind completes the type name, as in "inviteGroupCallParticipantResultUserWasBanned".
    standIn.on("inviteGroupCallParticipant")
        .where({{"user_id", user}})
        .answer({{"@type", std::string("inviteGroupCallParticipantResult") + kind}});
  }
}

// Opens the window in one look and names its pictures after that look. The look is passed on to
// the base first and then copied, because picture() needs it after the constructor has returned.
struct PictureWindow : ScreenWindow {
  PictureWindow(const PictureCase& look, std::function<void(si::TdStandIn&)> script)
      : ScreenWindow({.language = look.language,
                      .dark = look.dark,
                      .size = look.size,
                      .account = pictureAccount(),
                      .destinations =
                          [](DestinationTable& table) {
                            addCallDestinations(table);
                            // The picker gives three people back.
                            table.add<routes::contacts::PickMany>([](RouteRequest<routes::contacts::PickMany>) {
                                                    return picked(std::vector<std::int64_t>{kDilnoza, kSergey, 30});
                                                  });
                          },
                      .script = std::move(script)}),
        look(look) {}
  PictureCase look;
  void picture(const char* what) {
    // The word in `what` keeps the pictures of one window apart; language, brightness and size
    // keep the looks apart.
    renderPng(window.get(), look.size, pictureName("calls", what, look.language, look.dark, look.size));
  }
};

// Measures each label in the font of the segment and asks for 24 pixels beyond it, so a label 60
// wide needs a segment of at least 84. A missing segment ends only this helper, and the calling
// test goes on.
void expectLabelsFit(const CallsScreen& screen, const char* where) {
  for (const char* name : {"calls_all", "calls_missed"}) {
    const auto* segment = widgetOfType<CallsSegment>(&screen, QString::fromLatin1(name));
    ASSERT_NE(segment, nullptr);
    const QFontMetrics metrics(themeOf(segment).font(themeOf(segment).typography.labelLarge.size, 500));
    EXPECT_LE(metrics.horizontalAdvance(segment->text()) + 24, segment->width()) << where << " " << name;
  }
}

TEST(CallsPictures, TheHistoryInEveryLook) {
  for (const PictureCase& look : pictureCases()) {
    const std::string where =
        std::string(look.language) + (look.dark ? " dark " : " light ") + std::to_string(look.size.width());
    PictureWindow w(look, [](si::TdStandIn& standIn) {
      // The two segments get separate answers through the only_missed flag of the request, so each
      // picture shows its own list.
      standIn.on("searchCallMessages").where({{"only_missed", false}}).answer(foundMessages(history()));
      std::vector<Json> missed;
      for (const Json& call : history()) {
        // Does the filtering that TDLib would do: incoming calls that did not end by hanging up.
        // Of the first three calls in the pattern the first and third stay, and the second goes
        // because it is outgoing.
        if (!call["is_outgoing"].get<bool>() &&
            call["content"]["discard_reason"]["@type"] != "callDiscardReasonHungUp") {
          missed.push_back(call);
        }
      }
      standIn.on("searchCallMessages").where({{"only_missed", true}}).answer(foundMessages(missed));
    });
    auto* screen = w.open<CallsScreen>(routes::calls::List{});
    ASSERT_NE(screen, nullptr);
    // The picture is written before the checks, so it is there to look at when one of them fails.
    w.picture("all");
    expectLabelsFit(*screen, where.c_str());

    // At the end of the list the last row's call button sits above the floating button.
    QListView* list = screen->list();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    // The scrolling has to settle before the row is measured, since visualRect depends on the
    // scroll position.
    w.settle();
    w.picture("all_end");
    const QModelIndex last = screen->model()->index(screen->model()->rowCount() - 1);
    const QRect button = CallRowDelegate::buttonRect(list->visualRect(last));
    // The button rectangle is in viewport coordinates, while geometry() of the floating button is
    // in those of its parent. Mapping to the screen makes the two comparable, as long as the
    // floating button is a direct child of the screen.
    const QRect onScreen(list->viewport()->mapTo(screen, button.topLeft()), button.size());
    const auto* fab = screen->findChild<QAbstractButton*>(QStringLiteral("conference_new"));
    ASSERT_NE(fab, nullptr);
    EXPECT_FALSE(onScreen.intersects(fab->geometry())) << where;

    w.tap(widgetOfType<CallsSegment>(screen, QStringLiteral("calls_missed")));
    w.picture("missed");
  }
}

TEST(CallsPictures, LoadingEmptyAndTheDialogs) {
  for (const PictureCase& look : pictureCases()) {
    PictureWindow w(look, [](si::TdStandIn& standIn) {
      // One segment answers with nothing and the other never answers, so a single window can show
      // both the empty and the loading state.
      standIn.on("searchCallMessages").where({{"only_missed", false}}).answer(foundMessages({}));
      standIn.on("searchCallMessages").where({{"only_missed", true}}).hold();
    });
    auto* screen = w.open<CallsScreen>(routes::calls::List{});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->bodyState(), QStringLiteral("empty"));
    w.picture("empty");
    w.tap(widgetOfType<CallsSegment>(screen, QStringLiteral("calls_missed")));
    EXPECT_EQ(screen->bodyState(), QStringLiteral("loading"));
    w.picture("loading");

    w.tap(screen->findChild<QToolButton*>(QStringLiteral("conference_join")));
    ASSERT_NE(w.topModal(), nullptr);
    w.picture("link_prompt");
    // Each dialog is closed before the next button is tapped, so the next check of topModal()
    // cannot be met by the old one.
    w.dismiss();

    w.tap(screen->findChild<QToolButton*>(QStringLiteral("calls_clear")));
    ASSERT_NE(w.topModal(), nullptr);
    w.picture("clear_confirm");
    w.dismiss();
  }
}

TEST(CallsPictures, AThreeLineInviteToast) {
  for (const PictureCase& look : pictureCases()) {
    PictureWindow w(look, [](si::TdStandIn& standIn) {
      standIn.on("searchCallMessages").answer(foundMessages(history()));
      answerInvites(standIn);
    });
    auto* screen = w.open<CallsScreen>(routes::calls::List{});
    ASSERT_NE(screen, nullptr);
    w.run(inviteToConference(screen, w.account, 77));
    const QString toast = w.toast();
    // None of the three picked people is invited, so the toast has one line for each: three lines,
    // two line breaks.
    EXPECT_EQ(toast.count(QLatin1Char('\n')), 2) << toast.toStdString();
    w.picture("invite_toast");
  }
}

}  // namespace
}  // namespace norvel::testing
