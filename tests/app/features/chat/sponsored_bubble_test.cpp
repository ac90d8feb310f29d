#include "app/features/messages/sponsored_bubble.h"

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/chat/bubble_probe.h"
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_window.h"
#include "app/features/messages/message_media.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "support/log_capture.h"
#include "support/markup_probe.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

namespace norvel::testing {
namespace {

// The defaults describe a reportable text advertisement with a button, so a test sets just the
// fields it is about. The id 7 is the one that the seen(7) calls and the message_id checks look
// for.
struct SponsoredShape {
  std::int64_t id = 7;
  std::string text = "Three days in Samarkand: hotel, guide and train tickets in one place.";
  std::string title = "Silk Road Travel";
  std::string button = "Open";
  std::string url = "https://example.org/travel";
  bool recommended = false;
  bool reportable = true;
  std::string info;
  std::string additional;
  Json content;  // null: a text of `text`
};

Json sponsoredJson(const SponsoredShape& s) {
  Json json = si::sponsoredMessage(s.id, s.text, s.title);
  json["button_text"] = s.button;
  json["is_recommended"] = s.recommended;
  json["can_be_reported"] = s.reportable;
  json["sponsor"]["url"] = s.url;
  json["sponsor"]["info"] = s.info;
  json["additional_info"] = s.additional;
  if (!s.content.is_null()) json["content"] = s.content;
  return json;
}

// Parses the same JSON that open() puts in the history, so a bubble built directly in a test
// starts from the same data as one in the list.
std::shared_ptr<const td_api::SponsoredMessage> sponsoredOf(const SponsoredShape& s) {
  return td_api::SponsoredMessage::fromJson(sponsoredJson(s));
}

struct AdWindow : ChatWindow {
  SnackBarHost* snacks = nullptr;
  // Links handed to the launch hook, in call order; nothing is really opened.
  std::vector<QUrl> launched;
  std::int64_t channel = 0;

  AdWindow() {
    // The snack bar gets the same clock that wait() advances.
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    // English is fixed here so that tests can compare notices with Strings("en"). The picture test
    // sets another language before it calls open().
    scope->setStrings(Strings(QStringLiteral("en")));
    // Returning true reports a successful launch. The hook captures `this`, so it is valid only as
    // long as this AdWindow lives.
    scope->services().handoff.launch = [this](const QUrl& url) {
      launched.push_back(url);
      return true;
    };
    channel = pickChannel();
  }
  // Lets the stand-in answer and the list settle without the clock moving: no check runs.
  void still(int rounds = 6) {
    // An answer can lead to a new request or another layout, so answering and event handling
    // alternate instead of each running once.
    for (int i = 0; i < rounds; ++i) {
      test::StandInAccounts::settle();
      spinEvents(3);
    }
  }
  // The history is filled and installed before the screen is built, so whatever the screen loads
  // finds its answers ready. The clock stands still throughout, which leaves it to the test when
  // the first view check runs. Forty messages give the list room to scroll.
  ChatScreen* open(const SponsoredShape& shape, QSize size = {480, 800}, int messages = 40) {
    fill(channel, messages);
    history.sponsored[channel] = {sponsoredJson(shape)};
    installHistory();
    auto* screen = new ChatScreen(*container, ChatId(channel), std::nullopt);
    navigator->setHome(screen);
    window->resize(size);
    navigator->setGeometry(QRect(QPoint(), size));
    window->show();
    still();
    // Forces a layout now, then settles again for whatever that layout sets off.
    screen->list()->layoutNow();
    still(2);
    return screen;
  }
  // The ViewMessages of the sponsored message: their force_read flags.
  std::vector<bool> seen(std::int64_t id) const {
    std::vector<bool> out;
    for (const auto& r : td.standIn().requests(0, "viewMessages")) {
      if (int64Of(r.request["chat_id"]) != channel) continue;
      const Json& ids = r.request["message_ids"];
      // Only a request that carries this one id alone counts; an id sent in a batch with others is
      // ignored. A missing force_read reads as true, so it fails a comparison with {false}.
      if (ids.size() == 1 && int64Of(ids[0]) == id) out.push_back(r.request.value("force_read", true));
    }
    return out;
  }
  // Lets `ms` pass in checks' steps.
  void wait(int ms) {
    // The clock moves in steps of 100 ms with a settle after each, so a timer due midway is
    // handled before time goes on. The duration is rounded up: wait(250) advances 300 ms.
    for (int t = 0; t < ms; t += 100) {
      td.clock.advance(std::chrono::milliseconds(100));
      still(1);
    }
  }
  // Counts from the start of the window, not since the last call: DismissedOrFailedEndsTheFlow
  // expects 1 after its first flow and 2 after its second.
  int asked(const std::string& type) const { return static_cast<int>(td.standIn().requests(0, type).size()); }
};

// The sponsored bubble of the screen's list and where its row lies in the viewport.
std::pair<const SponsoredBubble*, QRect> adOf(ChatScreen* screen) {
  // Without a current layout the row's rectangle could still be that of an earlier scroll
  // position.
  screen->list()->layoutNow();
  for (int r = 0; r < screen->model()->rowCount(); ++r) {
    if (screen->model()->rowAt(r).kind != MessageRow::Kind::Sponsored) continue;
    const QModelIndex index = screen->model()->index(r);
    const QRect rect = screen->list()->visualRect(index);
    // The bubble's parts are measured from the row's top left corner, so callers add the
    // rectangle's corner to place them in the viewport. The rectangle is a snapshot and goes stale
    // when the list scrolls.
    return {delegateOf(screen)->sponsoredOf(index, rect.width(), screen->list()), rect};
  }
  // No sponsored row in the model: a null bubble, which tests check before using it.
  return {nullptr, {}};
}

// Looks the row up again, so the click lands correctly even if the list moved after the caller got
// its rectangle. With the row's top at 600 and the part's centre at 40, the click goes to y 640.
void tap(ChatScreen* screen, QRectF part) {
  const auto [bubble, rect] = adOf(screen);
  clickAt(screen, part.center() + QPointF(rect.topLeft()));
}

// Moves the list `pixels` towards older messages from its newest end.
void scrollUp(ChatScreen* screen, int pixels) {
  // The position is absolute, counted from the newest end: scrollUp(screen, 0) returns there from
  // anywhere. A distance beyond the range is clamped by the scroll bar and ends at the oldest
  // message.
  QScrollBar* bar = screen->list()->verticalScrollBar();
  bar->setValue(bar->maximum() - pixels);
}

// Moves the list so that the lowest `pixels` of the sponsored bubble lie below the viewport.
void hideBelow(ChatScreen* screen, int pixels) {
  // Starts from the newest end, so the result does not depend on where the list stood before.
  scrollUp(screen, 0);
  const auto [bubble, rect] = adOf(screen);
  if (bubble == nullptr) return;
  const double bottom = rect.top() + bubble->frame().bottom();
  const double shift = bottom + pixels - screen->list()->viewport()->height();
  QScrollBar* bar = screen->list()->verticalScrollBar();
  bar->setValue(bar->value() - static_cast<int>(std::ceil(shift)));
  // Lays the list out at the new position, so that rectangles read afterwards are current.
  screen->list()->layoutNow();
}

// ---- seen ---------------------------------------------------------------------------------------

TEST(SponsoredSeen, HalfInViewIsNotSeenAndFullyInViewIsSeenOnce) {
  AdWindow w;
  ChatScreen* screen = w.open({});
  const auto [bubble, rect] = adOf(screen);
  ASSERT_NE(bubble, nullptr);
  hideBelow(screen, static_cast<int>(bubble->frame().height() / 2));
  w.still(2);
  // Two seconds give the check several turns, so an empty result does not just mean that no check
  // has run yet.
  w.wait(2000);
  EXPECT_TRUE(w.seen(7).empty());
  scrollUp(screen, 0);
  w.still(2);
  // The next check is at most 500 ms away.
  w.wait(600);
  // Comparing the whole vector tests two things at once: exactly one request was sent, and its
  // force_read is false.
  EXPECT_EQ(w.seen(7), std::vector<bool>{false});
  // Away and back: the history tells the server once.
  scrollUp(screen, 2000);
  w.still(2);
  // Time passes while the bubble is out of view, so that checks run without it before it comes
  // back.
  w.wait(1000);
  scrollUp(screen, 0);
  w.still(2);
  w.wait(2000);
  EXPECT_EQ(w.seen(7), std::vector<bool>{false});
}

// Inside the window but partly behind the composer under the list: not in view.
TEST(SponsoredSeen, UnderTheComposerIsNotSeen) {
  AdWindow w;
  ChatScreen* screen = w.open({});
  const int composer = screen->fieldRow()->height();
  // The 20 pixels used below have to fit within the composer's height. Otherwise the bubble could
  // leave the window too, and the test could not tell the viewport's edge from the window's.
  ASSERT_GT(composer, 30);
  hideBelow(screen, 20);
  w.still(2);
  const auto [bubble, rect] = adOf(screen);
  ASSERT_NE(bubble, nullptr);
  // The window's height would have counted it as seen.
  const QPoint top = screen->list()->viewport()->mapTo(screen->window(), rect.topLeft());
  // The same bottom edge is measured twice: here in the window's coordinates, then in the
  // viewport's. The case is only meaningful when the first is inside and the second is outside.
  EXPECT_LE(top.y() + bubble->frame().bottom(), screen->window()->height());
  // Partly below the viewport's bottom edge, that is.
  EXPECT_GT(rect.top() + bubble->frame().bottom(), screen->list()->viewport()->height())
      << rect.top() << " + " << bubble->frame().bottom() << " in " << screen->list()->viewport()->height();
  w.wait(2000);
  EXPECT_TRUE(w.seen(7).empty());
}

TEST(SponsoredSeen, ABubbleTallerThanTheViewportIsNeverSeen) {
  AdWindow w;
  SponsoredShape shape;
  shape.text.clear();
  // Sixty sentences in a window 520 high make the bubble taller than the list's viewport.
  for (int i = 0; i < 60; ++i) shape.text += "A long line of the sponsor's text that wraps. ";
  ChatScreen* screen = w.open(shape, {480, 520});
  const auto [bubble, rect] = adOf(screen);
  ASSERT_NE(bubble, nullptr);
  // Guards the premise: with a shorter bubble the empty result at the end would prove nothing
  // about tall ones.
  ASSERT_GT(bubble->frame().height(), screen->list()->viewport()->height());
  // Each offset shows a different slice of the bubble, and none can show it whole.
  for (int offset : {0, 200, 400}) {
    scrollUp(screen, offset);
    w.still(2);
    w.wait(1000);
  }
  EXPECT_TRUE(w.seen(7).empty());
}

// ---- appearance ---------------------------------------------------------------------------------

TEST(SponsoredBubble, WhatItShows) {
  const Theme theme = buildTheme(Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false);
  // The four flags say which parts the bubble must have for this shape: button, report button,
  // body text and title.
  struct Case {
    const char* name;
    SponsoredShape shape;
    bool button;
    bool report;
    bool body;
    bool title;
  };
  SponsoredShape plain;
  SponsoredShape noButton;
  noButton.button = "";
  SponsoredShape photo;
  photo.button = "";
  // The photo comes with a caption, yet the case expects no body text: text() stays null for
  // content that is not a text. With no sizes and no thumbnail there is no picture file to load.
  photo.content = {
      {"@type", "messagePhoto"},
      {"photo", {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", Json::array()}}},
      {"caption", si::formattedText("a caption")},
      {"show_caption_above_media", false},
      {"has_spoiler", false},
      {"is_secret", false}};
  SponsoredShape unreportable;
  unreportable.reportable = false;
  SponsoredShape untitled;
  untitled.title = "";
  const std::vector<Case> cases = {
      {"text with a button", plain, true, true, true, true}, {"no button text", noButton, false, true, true, true},
      {"not a text", photo, false, true, false, true},       {"not reportable", unreportable, true, false, true, true},
      {"no title", untitled, true, true, true, false},
  };
  for (const Case& c : cases) {
    // The last argument is the width available to the bubble. At 800 the checks below hold it to
    // kMaxWidth; the narrow bubble further down covers the proportional width.
    SponsoredBubble bubble(sponsoredOf(c.shape), {"Ad", "About", "Report"}, theme, 800);
    // A part that is left out has an empty rectangle, so emptiness stands for absence here and in
    // the checks below.
    EXPECT_EQ(!bubble.button().isEmpty(), c.button) << c.name;
    EXPECT_EQ(!bubble.reportButton().isEmpty(), c.report) << c.name;
    EXPECT_EQ(bubble.text() != nullptr, c.body) << c.name;
    EXPECT_EQ(!bubble.titleRect().isEmpty(), c.title) << c.name;
    // The information button does not depend on the shape and is expected in every case.
    EXPECT_FALSE(bubble.infoButton().isEmpty()) << c.name;
    EXPECT_LE(bubble.frame().width(), SponsoredBubble::kMaxWidth) << c.name;
    EXPECT_GE(bubble.labelRect().width(), 40) << c.name << ": the buttons leave the label its room";
    EXPECT_LE(bubble.labelRect().right(), bubble.infoButton().left()) << c.name;
  }
  SponsoredBubble narrow(sponsoredOf(plain), {"Ad", "About", "Report"}, theme, 400);
  // At 400 the share of the width decides, not the maximum.
  EXPECT_DOUBLE_EQ(narrow.frame().width(), 400 * SponsoredBubble::kShare);
  // The sponsor's "Open" is shown in capitals.
  EXPECT_EQ(narrow.buttonText(), QStringLiteral("OPEN"));
  // The label depends on is_recommended alone: the plain shape gets ad_label, the recommended one
  // ad_recommended.
  EXPECT_EQ(sponsoredTexts(*sponsoredOf(plain), Strings(QStringLiteral("en"))).label,
            Strings(QStringLiteral("en")).t(u"ad_label"));
  SponsoredShape recommended;
  recommended.recommended = true;
  EXPECT_EQ(sponsoredTexts(*sponsoredOf(recommended), Strings(QStringLiteral("en"))).label,
            Strings(QStringLiteral("en")).t(u"ad_recommended"));
}

// ---- the button ---------------------------------------------------------------------------------

TEST(SponsoredButton, AFailedClickIsShownAndTheLinkStillGoesThroughTheRouter) {
  AdWindow w;
  w.td.standIn().on("clickChatSponsoredMessage").fail(400, "MESSAGE_ID_INVALID");
  // The lookup fails as well, so the link does not count as an internal one and ends up at the
  // launch hook.
  w.td.standIn().on("getInternalLinkType").fail(404, "Not Found");
  ChatScreen* screen = w.open({});
  const auto [bubble, rect] = adOf(screen);
  ASSERT_NE(bubble, nullptr);
  tap(screen, bubble->button());
  w.settle(4);
  // Stops the test when no click was recorded, before lastRequest() is dereferenced.
  ASSERT_EQ(w.asked("clickChatSponsoredMessage"), 1);
  const auto click = w.td.standIn().lastRequest("clickChatSponsoredMessage")->request;
  EXPECT_EQ(int64Of(click["message_id"]), 7);
  // The default is true, so a request without the field fails as well.
  EXPECT_FALSE(click.value("is_media_click", true));
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
  ASSERT_EQ(w.asked("getInternalLinkType"), 1);
  EXPECT_EQ(w.td.standIn().lastRequest("getInternalLinkType")->request.value("link", ""), "https://example.org/travel");
  // The failed click produced a notice, but it did not hold the link back.
  ASSERT_EQ(w.launched.size(), 1u);
  EXPECT_EQ(w.launched[0].toString(), QStringLiteral("https://example.org/travel"));
}

TEST(SponsoredButton, OnlyWebAddressesAreOpened) {
  AdWindow w;
  ChatScreen* screen = w.open({});
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "intent://scan/#Intent;scheme=zxing;end"}) {
    // A new capture for each address, so a line logged for the previous one cannot satisfy this
    // check.
    test::LogCapture log;
    spawn(openSponsorLink(screen, QString::fromLatin1(url)), "sponsor link");
    w.settle(2);
    // The expected log line ends with the scheme, for example "sponsored link refused:
    // javascript".
    const std::string scheme = QUrl(QString::fromLatin1(url)).scheme().toStdString();
    EXPECT_TRUE(log.contains("sponsored link refused: " + scheme)) << url;
  }
  // Addresses that lack a usable host: an unclosed bracket, an empty string and a bare scheme.
  // They are only required to open nothing; no log line is checked.
  for (const char* url : {"http://[::1", "", "https://"}) {
    spawn(openSponsorLink(screen, QString::fromLatin1(url)), "sponsor link");
    w.settle(2);
  }
  // Zero over all six addresses: each was turned away before the router asked the server about it.
  EXPECT_EQ(w.asked("getInternalLinkType"), 0);
  EXPECT_TRUE(w.launched.empty());
}

// ---- the information dialog ---------------------------------------------------------------------

TEST(SponsoredInfo, TheTextAndItsButtons) {
  // The text is the standard explanation, then the sponsor's info, then the additional info,
  // separated by blank lines. An empty part is dropped together with its separator, so no double
  // gap appears.
  const Strings en(QStringLiteral("en"));
  SponsoredShape bare;
  EXPECT_EQ(sponsoredInfoText(*sponsoredOf(bare), en), en.t(u"ad_about_text"));
  SponsoredShape both;
  both.info = "Silk Road Travel LLC";
  both.additional = "Advertiser: TIN 301234567";
  EXPECT_EQ(sponsoredInfoText(*sponsoredOf(both), en),
            en.t(u"ad_about_text") + "\n\nSilk Road Travel LLC\n\nAdvertiser: TIN 301234567");
  SponsoredShape extra;
  extra.additional = "Advertiser: TIN 301234567";
  EXPECT_EQ(sponsoredInfoText(*sponsoredOf(extra), en), en.t(u"ad_about_text") + "\n\nAdvertiser: TIN 301234567");

  AdWindow w;
  ChatScreen* screen = w.open({});
  const auto [bubble, rect] = adOf(screen);
  ASSERT_NE(bubble, nullptr);
  tap(screen, bubble->infoButton());
  w.settle(2);
  // The dialog is a page on the navigator, so it is found on top of the chat screen and leaves the
  // screen on top when it closes.
  QWidget* dialog = w.navigator->top();
  ASSERT_NE(dialog->findChild<QLabel*>(QStringLiteral("ad_about_text")), nullptr);
  auto* more = dialog->findChild<QPushButton*>(QStringLiteral("ad_learn_more"));
  ASSERT_NE(more, nullptr);
  more->click();
  w.settle(2);
  ASSERT_EQ(w.launched.size(), 1u);
  EXPECT_EQ(w.launched[0].scheme(), QStringLiteral("https"));
  EXPECT_EQ(w.navigator->top(), dialog) << "the dialog stays open";
  dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
  w.settle(2);
  EXPECT_EQ(w.navigator->top(), screen);
}

// ---- the report flow ----------------------------------------------------------------------------

Json optionsAnswer(int round) {
  Json options = Json::array();
  for (int i = 0; i < 3; ++i) {
    // The id holds the round and the position: round 1, third option gives "o12". The ids a flow
    // sends back therefore show which question each choice answered.
    const std::string id = "o" + std::to_string(round) + std::to_string(i);
    options.push_back({{"@type", "reportOption"}, {"id", id}, {"text", "Option " + id}});
  }
  return {{"@type", "reportSponsoredResultOptionRequired"},
          {"title", "Why? " + std::to_string(round)},
          {"options", options}};
}

// Picks the first option of the sheet on top; false when no sheet is there.
bool chooseFirst(AdWindow& w) {
  QWidget* sheet = w.navigator->top();
  // The name check is what ends the `while (chooseFirst(w))` loops: once the flow is over, the
  // chat screen is on top instead of a sheet.
  if (sheet == nullptr || sheet->objectName() != QStringLiteral("ad_report_sheet")) return false;
  auto rows = sheet->findChildren<QAbstractButton*>(QStringLiteral("option"));
  if (rows.isEmpty()) return false;
  rows.front()->click();
  // Lets the next request be answered and its sheet open, so the caller's next call finds it.
  w.settle(2);
  return true;
}

std::vector<std::string> reportOptionsSent(const AdWindow& w) {
  std::vector<std::string> out;
  // A missing option_id becomes "?", which keeps it apart from the empty id that the first request
  // of a flow sends.
  for (const auto& r : w.td.standIn().requests(0, "reportChatSponsoredMessage"))
    out.push_back(r.request.value("option_id", "?"));
  return out;
}

TEST(SponsoredReport, ThreeQuestionsThenReported) {
  AdWindow w;
  {
    // The rule is added when its builder goes.
    auto rule = w.td.standIn().on("reportChatSponsoredMessage");
    // The answers are used up in order, one for each request: three questions, then the
    // confirmation.
    for (int i = 0; i < 3; ++i) rule.answer(optionsAnswer(i));
    rule.answer({{"@type", "reportSponsoredResultOk"}});
  }
  ChatScreen* screen = w.open({});
  const auto [bubble, rect] = adOf(screen);
  ASSERT_NE(bubble, nullptr);
  ASSERT_FALSE(bubble->reportButton().isEmpty());
  tap(screen, bubble->reportButton());
  w.settle(2);
  int sheets = 0;
  while (chooseFirst(w)) ++sheets;
  EXPECT_EQ(sheets, 3);
  // Three sheets take four requests. The first sends an empty id and gets round 0; choosing o00
  // brings round 1, o10 brings round 2, and o20 brings the confirmation.
  EXPECT_EQ(reportOptionsSent(w), (std::vector<std::string>{"", "o00", "o10", "o20"}));
  EXPECT_EQ(w.snacks->currentText(), Strings(QStringLiteral("en")).t(u"ad_reported"));
  const auto last = w.td.standIn().lastRequest("reportChatSponsoredMessage")->request;
  EXPECT_EQ(int64Of(last["chat_id"]), w.channel);
  EXPECT_EQ(int64Of(last["message_id"]), 7);
}

// A sponsor's strings in markup show as their characters in the information dialog, and so
// does the network's title of the report sheet.
TEST(SponsoredReport, MarkupFromTheNetworkIsShownAsText) {
  AdWindow w;
  Json asked = optionsAnswer(0);
  // Only the sheet's title carries markup; the options keep their plain texts, so one literal hit
  // is expected there.
  asked["title"] = kMarkup;
  w.td.standIn().on("reportChatSponsoredMessage").answer(asked);
  SponsoredShape shape;
  shape.title = kMarkup;
  shape.info = kMarkup;
  shape.additional = kMarkup;
  ChatScreen* screen = w.open(shape);
  const auto [bubble, rect] = adOf(screen);
  ASSERT_NE(bubble, nullptr);
  tap(screen, bubble->infoButton());
  w.settle(2);
  const MarkupShown info = markupShown(*w.navigator->top());
  EXPECT_TRUE(info.interpreted.isEmpty()) << info.interpreted.join(u'\n').toStdString();
  // One hit, although both info and additional hold markup: sponsoredInfoText() joins them into a
  // single text.
  EXPECT_EQ(info.literal, 1) << "the information text";
  w.navigator->top()->findChild<QPushButton*>(QStringLiteral("ok"))->click();
  w.settle(2);
  tap(screen, bubble->reportButton());
  w.settle(2);
  QWidget* sheet = w.navigator->top();
  ASSERT_EQ(sheet->objectName(), QStringLiteral("ad_report_sheet"));
  const MarkupShown report = markupShown(*sheet);
  EXPECT_TRUE(report.interpreted.isEmpty()) << report.interpreted.join(u'\n').toStdString();
  EXPECT_EQ(report.literal, 1) << "the sheet's title";
}

TEST(SponsoredReport, AtMostFiveRequests) {
  AdWindow w;
  {
    auto rule = w.td.standIn().on("reportChatSponsoredMessage");
    // Six questions are prepared but only five may be asked for, so it is the flow's own limit
    // that ends it and not a lack of answers.
    for (int i = 0; i < 6; ++i) rule.answer(optionsAnswer(i));
  }
  ChatScreen* screen = w.open({});
  // Starts the flow directly, without a tap on the bubble. The second argument is what sends the
  // report for this chat and message.
  spawn(reportSponsored(screen, chatSponsoredReport(screen->accountPtr(), w.channel, 7)), "report");
  w.settle(2);
  int sheets = 0;
  while (chooseFirst(w)) ++sheets;
  EXPECT_EQ(sheets, 5);
  // The five requests bring rounds 0 to 4, and so five sheets. The choice on the fifth sheet would
  // need a sixth request; the flow ends there without a notice.
  EXPECT_EQ(reportOptionsSent(w).size(), 5u);
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
  EXPECT_EQ(w.navigator->top(), screen);
}

TEST(SponsoredReport, DismissedOrFailedEndsTheFlow) {
  AdWindow w;
  ChatScreen* screen = w.open({});
  // A sheet closed without a choice.
  w.td.standIn().on("reportChatSponsoredMessage").answer(optionsAnswer(0));
  spawn(reportSponsored(screen, chatSponsoredReport(screen->accountPtr(), w.channel, 7)), "report");
  w.settle(2);
  ASSERT_EQ(w.navigator->top()->objectName(), QStringLiteral("ad_report_sheet"));
  // Closes the sheet with no option chosen. The count stays at 1, so dismissing sends nothing
  // further.
  w.navigator->maybePop();
  w.settle(2);
  EXPECT_EQ(w.asked("reportChatSponsoredMessage"), 1);
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
  EXPECT_EQ(w.navigator->top(), screen);

  // A refusal is shown and nothing follows.
  w.td.standIn().on("reportChatSponsoredMessage").fail(400, "AD_EXPIRED");
  spawn(reportSponsored(screen, chatSponsoredReport(screen->accountPtr(), w.channel, 7)), "report");
  w.settle(2);
  // The count includes the request of the dismissed flow above, so this flow sent exactly one.
  EXPECT_EQ(w.asked("reportChatSponsoredMessage"), 2);
  EXPECT_EQ(w.snacks->currentText(), errorTextFromCode(Strings(QStringLiteral("en")), QStringLiteral("AD_EXPIRED")));
  EXPECT_EQ(w.navigator->top(), screen);

  // The other answers' toasts.
  for (const auto& [answer, key] : std::vector<std::pair<const char*, const char16_t*>>{
           {"reportSponsoredResultAdsHidden", u"ad_hidden"},
           {"reportSponsoredResultPremiumRequired", u"ad_premium_required"},
           {"reportSponsoredResultFailed", u"err_GENERIC"}}) {
    // Each pass adds its own rule, and the notice checked below shows that the newest one answers.
    w.td.standIn().on("reportChatSponsoredMessage").answer({{"@type", answer}});
    spawn(reportSponsored(screen, chatSponsoredReport(screen->accountPtr(), w.channel, 7)), "report");
    // The notice on screen makes way for the new one first.
    w.settle(8);
    EXPECT_EQ(w.snacks->currentText(), Strings(QStringLiteral("en")).t(key)) << answer;
  }
}

// ---- pictures -----------------------------------------------------------------------------------

// The channel's end with its sponsored message (recommended, a long title, a button), the
// information dialog with a long text and the option sheet with long options, in every
// language, brightness and width, drawn to build/sponsored_pictures for a person to look at.
TEST(SponsoredPictures, TheBubbleTheDialogAndTheSheet) {
  // The path is relative to the directory the test is run from.
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("sponsored_pictures"));
  // The variable stays set for the rest of the process, also after this test.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  // Three languages, two sizes and two brightnesses make 12 combinations with three pictures each,
  // 36 in all.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1200, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const QString name = QStringLiteral("%1_%2_%3")
                                 .arg(QString::fromLatin1(language),
                                      brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      size.width() >= 840 ? QStringLiteral("wide") : QStringLiteral("narrow"));
        // Names the combination in the message of a failed check.
        SCOPED_TRACE(name.toStdString());
        AdWindow w;
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        // Theme and strings replace the ones from the constructor before open() builds the screen,
        // so the screen is made with them.
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        SponsoredShape shape;
        shape.recommended = true;
        shape.title = "Ipak Yo'li Travel: spring trips to Samarkand, Bukhara and Khiva with a guide";
        // The std::string makes this a comparison of characters; two char pointers would be
        // compared by address.
        shape.button = language == std::string("ru") ? "Подробнее о туре" : "Learn more";
        shape.info = "Ipak Yo'li Travel LLC, 12 Amir Temur Avenue, Tashkent";
        for (int i = 0; i < 12; ++i) shape.additional += "Advertiser details, line " + std::to_string(i + 1) + ". ";
        // Six messages are enough here, since nothing in this test scrolls.
        ChatScreen* screen = w.open(shape, size, 6);
        w.settle(2);
        renderPng(w.window.get(), size, QStringLiteral("sponsored_bubble_") + name);
        const auto [bubble, rect] = adOf(screen);
        ASSERT_NE(bubble, nullptr);
        // A stricter floor than the 40 in WhatItShows, checked with the real translated labels.
        EXPECT_GE(bubble->labelRect().width(), 60);

        tap(screen, bubble->infoButton());
        w.settle(2);
        renderPng(w.window.get(), size, QStringLiteral("sponsored_info_") + name);
        // The dialog has to go first, or the next tap would not reach the bubble under it.
        w.navigator->maybePop();
        w.settle(2);

        Json asked = optionsAnswer(0);
        // Only the first option is long, so the picture shows a wrapped row next to short ones.
        asked["options"][0]["text"] =
            "It is misleading, offensive or otherwise breaks the rules that an advertisement "
            "has to follow on this network";
        w.td.standIn().on("reportChatSponsoredMessage").answer(asked);
        // Fetches the bubble again instead of reusing the pointer from before the dialog was
        // opened and closed.
        tap(screen, adOf(screen).first->reportButton());
        w.settle(2);
        ASSERT_EQ(w.navigator->top()->objectName(), QStringLiteral("ad_report_sheet"));
        renderPng(w.window.get(), size, QStringLiteral("sponsored_sheet_") + name);
        // Dismissing the sheet ends the report flow before the window is destroyed at the end of
        // this pass.
        w.navigator->maybePop();
        w.settle(2);
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
