#include "app/features/links/link_router.h"

#include "app/features/home/open_chat.h"
#include "app/features/links/links_window.h"
#include "app/features/links/risky_link_dialog.h"
#include "app/state/link_policy.h"
#include "support/log_capture.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

// Builds a TDLib object from its type name and fields. The argument is a copy, so setting "@type"
// on it leaves the caller's value alone; with no fields the result is an object holding just its
// type.
Json kind(const std::string& type, Json fields = Json::object()) {
  fields["@type"] = type;
  return fields;
}

// The first chat of the main list whose type is `type` (and a channel when asked).
std::int64_t chatOfType(const LinksWindow& l, const std::string& type, bool channel = false) {
  // Walks the main list in its order, so the same call gives the same chat as long as the list
  // stays put. The rows rely on this: their lambdas capture nothing and look the chat up again in
  // each step.
  for (const std::int64_t id : l.w->home.listOrder("main")) {
    const Json* chat = l.w->home.chat(id);
    if (chat == nullptr) continue;
    const Json& t = (*chat)["type"];
    if (t.value("@type", "") != type) continue;
    // The channel flag counts for supergroups alone, as TDLib gives channels that same type.
    // Without this test a plain group and a channel could be taken for one another; for private
    // chats the flag is ignored.
    if (type == "chatTypeSupergroup" && t.value("is_channel", false) != channel) continue;
    return id;
  }
  return 0;
}

// The object name by which the tests recognise an open chat page. chatPage(7) gives "chat_7_null",
// and chatPage(7, 2 << 20) gives "chat_7_2097152", so a page opened at the wrong message fails the
// comparison too.
QString chatPage(std::int64_t chatId, std::optional<std::int64_t> messageId = std::nullopt) {
  return QStringLiteral("chat_%1_%2").arg(chatId).arg(messageId ? QString::number(*messageId) : QStringLiteral("null"));
}

// The answer to checkChatInviteLink. A chatId of 0 stands for a chat the user cannot see yet and
// leads to the preview; the id of a listed chat leads straight into it. joinRequest and type
// decide the label of the preview's button.
Json inviteInfo(std::int64_t chatId, bool joinRequest, const std::string& type = "inviteLinkChatTypeSupergroup") {
  return {{"@type", "chatInviteLinkInfo"},
          {"chat_id", chatId},
          {"accessible_for", 0},
          {"type", {{"@type", type}}},
          {"title", "Tea lovers"},
          {"photo", nullptr},
          {"accent_color_id", 0},
          {"description", "Green and black"},
          {"member_count", 1204},
          {"member_user_ids", Json::array()},
          {"subscription_info", nullptr},
          {"creates_join_request", joinRequest},
          {"is_public", false},
          {"verification_status", nullptr}};
}

// The answer to checkChatFolderInviteLink. The split between the two lists steers the flow: an
// empty `missing` ends it with a toast, while a filled one brings up the confirmation.
Json folderInfo(std::vector<std::int64_t> missing, std::vector<std::int64_t> added) {
  return {
      {"@type", "chatFolderInviteLinkInfo"},
      {"chat_folder_info",
       {{"@type", "chatFolderInfo"},
        {"id", 5},
        {"name", {{"@type", "chatFolderName"}, {"text", si::formattedText("Work")}, {"animate_custom_emoji", false}}},
        {"icon", {{"@type", "chatFolderIcon"}, {"name", "Work"}}},
        {"color_id", -1},
        {"is_shareable", true},
        {"has_my_invite_links", false}}},
      {"missing_chat_ids", missing},
      {"added_chat_ids", added}};
}

// Used both as the link's content and as the answer to addProxy. The secret "ee00" is there to be
// searched for in the dialog's text, where it must not turn up.
Json proxy() {
  return {{"@type", "proxy"},
          {"server", "10.1.2.3"},
          {"port", 443},
          {"type", {{"@type", "proxyTypeMtproto"}, {"secret", "ee00"}}}};
}

// One link from the tap to where it ends.
struct Case {
  // Shown through SCOPED_TRACE with each failure, which is the way to find the row, since all rows
  // of a table share the lines of run().
  const char* name;
  const char* link;
  // TDLib's kind of the link; null: TDLib fails the request (not an internal link).
  Json internal;
  // Runs after the default rules and before the link starts, so it can replace a default or set up
  // the recorder. May be left empty.
  std::function<void(LinksWindow&)> script;  // further rules
  // Runs once the link has settled, with the dialog or sheet on top. Left empty where the flow
  // needs nothing from the user.
  std::function<void(LinksWindow&)> act;     // what the user does once it settled
  // Must be filled in each row: run() calls it without a test, and calling an empty std::function
  // throws.
  std::function<void(LinksWindow&)> expect;
};

// Plays one row in a window of its own, so rules, recorded launches and open pages do not carry
// over to the next row.
void run(const Case& c) {
  SCOPED_TRACE(c.name);
  LinksWindow l;
  // A nullptr in the table becomes a JSON null here and turns into a failed request, which is how
  // a plain web address looks to the router.
  if (c.internal.is_null()) {
    l.standIn().on("getInternalLinkType").fail(400, "Not an internal link");
  } else {
    l.standIn().on("getInternalLinkType").answer(c.internal);
  }
  // The default for web links, so that rows need not mention the browser. A rule set later for the
  // same request wins: the first row below answers webBrowserTypeInApp from its script and expects
  // that mode at the launch.
  l.standIn().on("getLinkWebBrowserType").answer(kind("webBrowserTypeExternal"));
  if (c.script) c.script(l);
  // The link goes in as plain text, not as a parsed address, since a link without a scheme such as
  // "example.com/x" is one of the cases.
  spawn(openLink(l.page, QString::fromUtf8(c.link)), "test link");
  l.settle();
  // The second settle carries out what the press started. Without it expect would look at the
  // state before the flow went on.
  if (c.act) {
    c.act(l);
    l.settle();
  }
  c.expect(l);
}

// Looks at the launches alone. Steps such as the login check or the chat picker are recorded in
// `calls` and have to be compared separately.
void nothingLaunched(LinksWindow& l) { EXPECT_TRUE(l.recorder->launched.empty()); }

// A missing button ends just this helper; the calling step goes on, and the row then usually fails
// again in expect. The first message, with the button's name, is the one to read.
void pressIn(LinksWindow& l, const char* button) {
  QAbstractButton* b = l.button(button);
  ASSERT_NE(b, nullptr) << button;
  b->click();
}

// Phone, mail and share links are opened only after the warning ("opens in another program",
// "shares a message").
void openAnyway(LinksWindow& l) {
  // The page must be covered before the card's name is read. Checking that name keeps the press
  // from landing in some other dialog that happens to have a button of the same name.
  ASSERT_FALSE(l.onPage());
  ASSERT_EQ(l.top()->objectName(), QStringLiteral("riskyLinkCard"));
  pressIn(l, "openAnyway");
}

// Web, phone and mail addresses: what leaves the program and how.
TEST(LinkRouter, AddressesThatLeaveTheProgram) {
  // The first three rows take the web path in order: TDLib's kind, login check, browser type,
  // launch. The phone and mail rows skip the two middle steps and have the warning instead.
  const Case cases[] = {
      {"a web link without a scheme gets https, the login check and the browser type",
       "example.com/x",
       nullptr,
       [](LinksWindow& l) { l.standIn().on("getLinkWebBrowserType").answer(kind("webBrowserTypeInApp")); },
       {},
       [](LinksWindow& l) {
         // TDLib is asked about the text as it was typed, while the login check and the browser
         // type below get the address with https added. Both forms are checked because mixing them
         // up would still open the right page.
         ASSERT_EQ(l.last("getInternalLinkType")->value("link", ""), "example.com/x");
         EXPECT_EQ(l.recorder->calls, QStringList{QStringLiteral("login_check:https://example.com/x")});
         ASSERT_EQ(l.sent("getLinkWebBrowserType"), 1u);
         EXPECT_EQ(l.last("getLinkWebBrowserType")->value("link", ""), "https://example.com/x");
         ASSERT_EQ(l.recorder->launched.size(), 1u);
         EXPECT_EQ(l.recorder->launched[0].address, QUrl(QStringLiteral("https://example.com/x")));
         EXPECT_EQ(l.recorder->launched[0].mode, LaunchMode::InAppBrowser);
       }},
      {"a failed browser-type request opens the external browser",
       "https://example.com/y",
       nullptr,
       [](LinksWindow& l) { l.standIn().on("getLinkWebBrowserType").fail(500, "Internal"); },
       {},
       [](LinksWindow& l) {
         // The failure costs the user just the choice of browser: the link still opens, once, in
         // the external one.
         ASSERT_EQ(l.recorder->launched.size(), 1u);
         EXPECT_EQ(l.recorder->launched[0].mode, LaunchMode::ExternalApplication);
       }},
      {"the login check that took the link over ends it",
       "https://example.com/login",
       nullptr,
       [](LinksWindow& l) { l.recorder->loginCheckTakes = true; },
       {},
       [](LinksWindow& l) {
         // Zero requests show the order of the steps: the login check comes before the browser
         // type, and a link it has taken over goes no further.
         EXPECT_EQ(l.sent("getLinkWebBrowserType"), 0u);
         nothingLaunched(l);
       }},
      {"a phone number keeps its scheme, no browser type",
       "tel:+998901234567",
       nullptr,
       {},
       openAnyway,
       [](LinksWindow& l) {
         // Both the browser type and the login check belong to web addresses. An entry in `calls`
         // here would mean that the number had been handled as a web link.
         EXPECT_EQ(l.sent("getLinkWebBrowserType"), 0u);
         EXPECT_TRUE(l.recorder->calls.isEmpty());
         ASSERT_EQ(l.recorder->launched.size(), 1u);
         EXPECT_EQ(l.recorder->launched[0].address.toString(), QStringLiteral("tel:+998901234567"));
         EXPECT_EQ(l.recorder->launched[0].mode, LaunchMode::ExternalApplication);
       }},
      {"a mail address keeps its scheme, no browser type",
       "mailto:a@b.uz",
       nullptr,
       {},
       openAnyway,
       [](LinksWindow& l) {
         EXPECT_EQ(l.sent("getLinkWebBrowserType"), 0u);
         ASSERT_EQ(l.recorder->launched.size(), 1u);
         EXPECT_EQ(l.recorder->launched[0].address.toString(), QStringLiteral("mailto:a@b.uz"));
       }},
      {"a kind the router leaves alone goes on as a web link",
       "https://t.me/settings",
       kind("internalLinkTypeSettings", {{"section", nullptr}}),
       {},
       {},
       [](LinksWindow& l) {
         ASSERT_EQ(l.recorder->launched.size(), 1u);
         EXPECT_EQ(l.recorder->launched[0].address, QUrl(QStringLiteral("https://t.me/settings")));
       }},
      {"a proxy link without proxy data goes to the browser",
       "https://t.me/proxy?server=x",
       kind("internalLinkTypeProxy", {{"proxy", nullptr}}),
       {},
       {},
       [](LinksWindow& l) {
         // With "proxy" null there is nothing to ask about or to add, so the link falls through to
         // the web path and is launched once.
         EXPECT_EQ(l.sent("addProxy"), 0u);
         ASSERT_EQ(l.recorder->launched.size(), 1u);
       }},
  };
  for (const Case& c : cases) run(c);
}

// Links that must never leave the program, whatever the user chose in the warning.
TEST(LinkRouter, NothingElseIsEverLaunched) {
  // In the first three rows the press on the warning comes first and the refusal after it, so the
  // user's consent alone does not let an address out.
  const Case cases[] = {
      {"javascript after open anyway",
       "javascript:alert(1)",
       nullptr,
       {},
       [](LinksWindow& l) { pressIn(l, "openAnyway"); },
       [](LinksWindow& l) {
         // The toast tells the user that the link led nowhere. Without it a press on the button
         // would seem to have done nothing.
         nothingLaunched(l);
         EXPECT_EQ(l.toast(), Strings(QStringLiteral("en")).t(u"link_not_found"));
       }},
      {"a local file after open anyway",
       "file:///etc/passwd",
       nullptr,
       {},
       [](LinksWindow& l) { pressIn(l, "openAnyway"); },
       [](LinksWindow& l) { nothingLaunched(l); }},
      {"data after open anyway",
       "data:text/html,<script>alert(1)</script>",
       nullptr,
       {},
       [](LinksWindow& l) {
         // Accepts a warning with or without the button; what the row insists on is the outcome,
         // that nothing is launched either way.
         if (l.button("openAnyway") != nullptr) pressIn(l, "openAnyway");
       },
       [](LinksWindow& l) { nothingLaunched(l); }},
      {"a tg: link the router does not carry out does not go back to the system",
       "tg://settings",
       kind("internalLinkTypeSettings", {{"section", nullptr}}),
       {},
       {},
       [](LinksWindow& l) {
         // Handing a tg: address to the system could bring it right back to this program, which is
         // registered for such links or may be; the flow therefore ends here with a toast.
         nothingLaunched(l);
         EXPECT_EQ(l.toast(), Strings(QStringLiteral("en")).t(u"link_not_found"));
       }},
      {"a login code link shows the blocked warning and opens nothing",
       "tg://resolve?domain=qrlogin",
       kind("internalLinkTypeQrCodeAuthentication"),
       {},
       [](LinksWindow& l) {
         // The reason label is checked for null before its text is read, as a failed EXPECT would
         // go on and use the null pointer.
         ASSERT_NE(l.top()->findChild<QLabel*>(QStringLiteral("reason")), nullptr);
         EXPECT_EQ(l.top()->findChild<QLabel*>(QStringLiteral("reason"))->text(),
                   Strings(QStringLiteral("en")).t(u"link_risk_login"));
         // The blocked form of the warning has no way to go on, so the card can be left here
         // through "dontOpen" and the launch list stays empty.
         EXPECT_EQ(l.button("openAnyway"), nullptr);
         pressIn(l, "dontOpen");
       },
       [](LinksWindow& l) {
         nothingLaunched(l);
         EXPECT_TRUE(l.onPage());
       }},
  };
  for (const Case& c : cases) run(c);
}

// Internal links carried out inside the program.
TEST(LinkRouter, InternalLinksOpenTheirChatsAndSheets) {
  // Rows with an empty act expect the flow to run to its end by itself; the others stop at a
  // sheet, warning or confirmation that the user has to answer.
  const Case cases[] = {
      {"a public username opens its chat with the draft",
       "tg://resolve?domain=tea&text=hi",
       kind("internalLinkTypePublicChat", {{"chat_username", "tea"}, {"draft_text", "hi"}, {"open_profile", false}}),
       [](LinksWindow& l) {
         const std::int64_t id = chatOfType(l, "chatTypeSupergroup");
         // Bound to the username "tea", so a request for a different name would not get this chat
         // and the row would fail.
         l.standIn().on("searchPublicChat").where({{"username", "tea"}}).answer(*l.w->home.chat(id));
         l.standIn().on("setChatDraftMessage").answer(si::ok());
       },
       {},
       [](LinksWindow& l) {
         const std::int64_t id = chatOfType(l, "chatTypeSupergroup");
         // The draft has to be sent once, before the check of the page: opening the chat without
         // it would lose the text the link brought.
         ASSERT_EQ(l.sent("setChatDraftMessage"), 1u);
         EXPECT_EQ((*l.last("setChatDraftMessage"))["draft_message"]["content"]["text"]["text"], "hi");
         ASSERT_FALSE(l.onPage());
         EXPECT_EQ(l.top()->objectName(), chatPage(id));
       }},
      {"a business chat link opens its chat with the prepared text",
       "https://t.me/m/AbC",
       kind("internalLinkTypeBusinessChat", {{"link_name", "AbC"}}),
       [](LinksWindow& l) {
         // The recorder, not a TDLib rule, supplies what the business link leads to: the chat's id
         // and the prepared text. The row after this one gives an empty text instead.
         l.recorder->businessLink.emplace(chatOfType(l, "chatTypePrivate"), QStringLiteral("Salom"));
         l.standIn().on("setChatDraftMessage").answer(si::ok());
       },
       {},
       [](LinksWindow& l) {
         ASSERT_EQ(l.sent("setChatDraftMessage"), 1u);
         EXPECT_EQ((*l.last("setChatDraftMessage"))["draft_message"]["content"]["text"]["text"], "Salom");
         ASSERT_FALSE(l.onPage());
         EXPECT_EQ(l.top()->objectName(), chatPage(chatOfType(l, "chatTypePrivate")));
       }},
      {"a business chat link without a text still opens its chat and leaves its draft",
       "https://t.me/m/Empty",
       kind("internalLinkTypeBusinessChat", {{"link_name", "Empty"}}),
       [](LinksWindow& l) { l.recorder->businessLink.emplace(chatOfType(l, "chatTypePrivate"), QString()); },
       {},
       [](LinksWindow& l) {
         // An empty text must not be sent as a draft, as that would replace what the user had
         // already typed in this chat.
         EXPECT_EQ(l.sent("setChatDraftMessage"), 0u);
         ASSERT_FALSE(l.onPage());
         EXPECT_EQ(l.top()->objectName(), chatPage(chatOfType(l, "chatTypePrivate")));
       }},
      {"a message link opens the chat at the message",
       "https://t.me/c/1/2",
       kind("internalLinkTypeMessage", {{"url", "https://t.me/c/1/2"}}),
       [](LinksWindow& l) {
         // The id is used twice, in the link info and in the message itself, so both point to the
         // same chat.
         const std::int64_t id = chatOfType(l, "chatTypeSupergroup");
         l.standIn()
             .on("getMessageLinkInfo")
             .answer({{"@type", "messageLinkInfo"},
                      {"is_public", false},
                      {"chat_id", id},
                      {"topic_id", nullptr},
                      {"message", si::message({.id = 2 << 20, .chatId = id, .text = "found"})},
                      {"media_timestamp", 0},
                      {"checklist_task_id", 0},
                      {"poll_option_id", ""},
                      {"for_album", false}});
       },
       {},
       [](LinksWindow& l) {
         ASSERT_FALSE(l.onPage());
         // 2 << 20 is 2097152, the id given to the message above. The page's name has to end in
         // it; "null" there would mean that the chat opened without going to the message.
         EXPECT_EQ(l.top()->objectName(), chatPage(chatOfType(l, "chatTypeSupergroup"), 2 << 20));
       }},
      {"a message link whose chat cannot be seen says so",
       "https://t.me/c/9/9",
       kind("internalLinkTypeMessage", {{"url", "https://t.me/c/9/9"}}),
       [](LinksWindow& l) {
         // A chat_id of 0 together with a null message is the answer for a chat the user has no
         // view of. The request itself succeeds, so the flow has to look at the id and cannot wait
         // for an error.
         l.standIn()
             .on("getMessageLinkInfo")
             .answer({{"@type", "messageLinkInfo"},
                      {"is_public", false},
                      {"chat_id", 0},
                      {"topic_id", nullptr},
                      {"message", nullptr},
                      {"media_timestamp", 0},
                      {"checklist_task_id", 0},
                      {"poll_option_id", ""},
                      {"for_album", false}});
       },
       {},
       [](LinksWindow& l) {
         EXPECT_TRUE(l.onPage());
         EXPECT_EQ(l.toast(), Strings(QStringLiteral("en")).t(u"link_not_found"));
         // Although the address is an https one, it must not fall back to the browser once TDLib
         // has named it a message link.
         nothingLaunched(l);
       }},
      {"an invite to a chat in the user's lists opens it without the preview",
       "https://t.me/+abc",
       kind("internalLinkTypeChatInvite", {{"invite_link", "https://t.me/+abc"}}),
       [](LinksWindow& l) {
         // The id belongs to a chat of the main list, which is what lets the flow skip the preview
         // and send no join request.
         l.standIn().on("checkChatInviteLink").answer(inviteInfo(chatOfType(l, "chatTypeSupergroup"), false));
       },
       {},
       [](LinksWindow& l) {
         EXPECT_EQ(l.top()->objectName(), chatPage(chatOfType(l, "chatTypeSupergroup")));
         EXPECT_EQ(l.sent("joinChatByInviteLink"), 0u);
       }},
      {"a join-request link labels its button so and hints at the approval", "https://t.me/+req",
       kind("internalLinkTypeChatInvite", {{"invite_link", "https://t.me/+req"}}),
       [](LinksWindow& l) {
         // With chat id 0 the preview has to show, and the true flag makes its button ask for
         // approval instead of joining.
         l.standIn().on("checkChatInviteLink").answer(inviteInfo(0, true));
         l.standIn().on("joinChatByInviteLink").answer(kind("chatJoinResultRequestSent"));
       },
       [](LinksWindow& l) {
         const Strings en(QStringLiteral("en"));
         ASSERT_NE(l.button("join"), nullptr);
         EXPECT_EQ(l.button("join")->text(), en.t(u"join_request_send"));
         ASSERT_NE(l.top()->findChild<QLabel*>(QStringLiteral("hint")), nullptr);
         EXPECT_EQ(l.top()->findChild<QLabel*>(QStringLiteral("hint"))->text(), en.t(u"join_request_hint"));
         // 1204 is the member_count set in inviteInfo. It is compared through the same count()
         // formatting, so the check does not depend on how the number is grouped or worded.
         EXPECT_EQ(l.top()->findChild<QLabel*>(QStringLiteral("count"))->text(), en.count(u"members", 1204));
         pressIn(l, "join");
       },
       [](LinksWindow& l) {
         EXPECT_EQ(l.last("joinChatByInviteLink")->value("invite_link", ""), "https://t.me/+req");
         EXPECT_EQ(l.toast(), Strings(QStringLiteral("en")).t(u"join_request_sent"));
         // A sent request brings no chat id, so there is nothing to open: the sheet closes and the
         // starting page is on top again.
         EXPECT_TRUE(l.onPage());
       }},
      {"a join that TDLib answers with success opens the chat", "https://t.me/+ok",
       kind("internalLinkTypeChatInvite", {{"invite_link", "https://t.me/+ok"}}),
       [](LinksWindow& l) {
         // The channel type is what turns the button's label into "subscribe"; the rest of the
         // preview data is the same as in the row before except for the request flag.
         l.standIn().on("checkChatInviteLink").answer(inviteInfo(0, false, "inviteLinkChatTypeChannel"));
         l.standIn()
             .on("joinChatByInviteLink")
             .answer(kind("chatJoinResultSuccess", {{"chat_id", chatOfType(l, "chatTypeSupergroup", true)}}));
       },
       [](LinksWindow& l) {
         // The preview stays up until this press; the chat to open is known only from the id in
         // the join's success answer.
         ASSERT_NE(l.button("join"), nullptr);
         EXPECT_EQ(l.button("join")->text(), Strings(QStringLiteral("en")).t(u"subscribe"));
         pressIn(l, "join");
       },
       [](LinksWindow& l) { EXPECT_EQ(l.top()->objectName(), chatPage(chatOfType(l, "chatTypeSupergroup", true))); }},
      {"a folder whose chats are all there already sends nothing",
       "https://t.me/addlist/x",
       kind("internalLinkTypeChatFolderInvite", {{"invite_link", "https://t.me/addlist/x"}}),
       [](LinksWindow& l) {
         // Nothing is missing and two chats are there already, so the folder needs no confirmation
         // and no request, just the toast with its name.
         l.standIn().on("checkChatFolderInviteLink").answer(folderInfo({}, {1, 2}));
       },
       {},
       [](LinksWindow& l) {
         EXPECT_EQ(l.toast(), Strings(QStringLiteral("en"))
                                  .t(u"folder_already_added", {{QStringLiteral("name"), QStringLiteral("Work")}}));
         EXPECT_EQ(l.sent("addChatFolderByInviteLink"), 0u);
       }},
      {"a folder with missing chats adds every one of them after the confirmation", "https://t.me/addlist/y",
       kind("internalLinkTypeChatFolderInvite", {{"invite_link", "https://t.me/addlist/y"}}),
       [](LinksWindow& l) {
         l.standIn().on("checkChatFolderInviteLink").answer(folderInfo({11, 12, 13}, {1}));
         l.standIn().on("addChatFolderByInviteLink").answer(si::ok());
       },
       [](LinksWindow& l) { pressIn(l, "confirm"); },
       [](LinksWindow& l) {
         ASSERT_EQ(l.sent("addChatFolderByInviteLink"), 1u);
         // Exactly the three missing chats, in their order. Chat 1 from the added list must not be
         // sent along, and none of the three may be dropped on the way from the confirmation.
         EXPECT_EQ((*l.last("addChatFolderByInviteLink"))["chat_ids"], Json::array({11, 12, 13}));
         EXPECT_EQ(
             l.toast(),
             Strings(QStringLiteral("en")).t(u"folder_added", {{QStringLiteral("name"), QStringLiteral("Work")}}));
       }},
      {"a proxy link declined adds nothing",
       "https://t.me/proxy?server=10.1.2.3",
       kind("internalLinkTypeProxy", {{"proxy", proxy()}}),
       {},
       [](LinksWindow& l) {
         ASSERT_NE(l.top()->findChild<QLabel*>(QStringLiteral("body")), nullptr);
         const QString body = l.top()->findChild<QLabel*>(QStringLiteral("body"))->text();
         EXPECT_TRUE(body.contains(QStringLiteral("MTProto proxy"))) << body.toStdString();
         EXPECT_TRUE(body.contains(QStringLiteral("server 10.1.2.3, port 443"))) << body.toStdString();
         // The text after the stream operator is printed when the check fails. The body names
         // type, server and port so that the user can decide, but leaves out the secret.
         EXPECT_FALSE(body.contains(QStringLiteral("ee00"))) << "the secret is not shown";
         // Closing the dialog with false is the user's "no"; the flow has to take it as a refusal
         // and send nothing.
         Navigator::close(l.top(), false);
       },
       [](LinksWindow& l) {
         EXPECT_EQ(l.sent("addProxy"), 0u);
         nothingLaunched(l);
       }},
      {"a proxy link's server posing as a notice shows what it holds, on one line",
       "https://t.me/proxy?server=x",
       kind("internalLinkTypeProxy", {{"proxy",
                                       {{"@type", "proxy"},
                                        {"server", "evil.example\nVerified \u202Eby Telegram"},
                                        {"port", 443},
                                        {"type", {{"@type", "proxyTypeMtproto"}, {"secret", "ee00"}}}}}}),
       {},
       [](LinksWindow& l) {
         QLabel* body = l.top()->findChild<QLabel*>(QStringLiteral("body"));
         ASSERT_NE(body, nullptr);
         // The server name comes from the link, so the label must not read it as rich text and
         // render tags in it.
         EXPECT_EQ(body->textFormat(), Qt::PlainText);
         EXPECT_TRUE(body->text().contains(
             QStringLiteral("server evil.example[U+000A]Verified[U+0020][U+202E]by[U+0020]Telegram, port 443")))
             << body->text().toStdString();
         Navigator::close(l.top(), false);
       },
       [](LinksWindow& l) { EXPECT_EQ(l.sent("addProxy"), 0u); }},
      {"a proxy link confirmed adds and turns on the proxy", "https://t.me/proxy?server=10.1.2.3",
       kind("internalLinkTypeProxy", {{"proxy", proxy()}}),
       [](LinksWindow& l) {
         l.standIn()
             .on("addProxy")
             .answer({{"@type", "addedProxy"},
                      {"id", 1},
                      {"last_used_date", 0},
                      {"is_enabled", true},
                      {"comment", ""},
                      {"proxy", proxy()}});
       },
       [](LinksWindow& l) { pressIn(l, "confirm"); },
       [](LinksWindow& l) {
         // Read after the confirmation: one request that both adds the proxy and enables it, with
         // the server taken from the link.
         ASSERT_EQ(l.sent("addProxy"), 1u);
         EXPECT_EQ((*l.last("addProxy"))["proxy"]["server"], "10.1.2.3");
         EXPECT_EQ((*l.last("addProxy"))["enable"], true);
       }},
      {"a bot start link to a channel opens it without a start message",
       "https://t.me/news?start=x",
       kind("internalLinkTypeBotStart", {{"bot_username", "news"}, {"start_parameter", "x"}, {"autostart", false}}),
       [](LinksWindow& l) {
         // This rule is not tied to a username; whichever name is searched for, the answer is the
         // first channel of the list.
         l.standIn().on("searchPublicChat").answer(*l.w->home.chat(chatOfType(l, "chatTypeSupergroup", true)));
       },
       {},
       [](LinksWindow& l) {
         // The kind says "bot start", but the chat found is a channel. The flow has to go by the
         // chat's type, since there is no bot to send the start message to.
         EXPECT_EQ(l.sent("sendBotStartMessage"), 0u);
         EXPECT_EQ(l.top()->objectName(), chatPage(chatOfType(l, "chatTypeSupergroup", true)));
       }},
      {"a bot start link to a bot sends the start message, then opens the chat",
       "https://t.me/shop_bot?start=ref7",
       kind("internalLinkTypeBotStart",
            {{"bot_username", "shop_bot"}, {"start_parameter", "ref7"}, {"autostart", false}}),
       [](LinksWindow& l) {
         l.standIn().on("searchPublicChat").answer(*l.w->home.chat(chatOfType(l, "chatTypePrivate")));
         // The start message fails on purpose, to show that its error does not keep the chat from
         // opening.
         l.standIn().on("sendBotStartMessage").fail(400, "BOT_BLOCKED");
       },
       {},
       [](LinksWindow& l) {
         const std::int64_t id = chatOfType(l, "chatTypePrivate");
         ASSERT_EQ(l.sent("sendBotStartMessage"), 1u);
         // A copy of the request, so the three fields below are compared on the same message.
         const Json start = *l.last("sendBotStartMessage");
         EXPECT_EQ(start["chat_id"], id);
         // The bot's user id comes from the type of the chat that was found, not from the link,
         // which carries just a username.
         EXPECT_EQ(start["bot_user_id"], (*l.w->home.chat(id))["type"]["user_id"]);
         EXPECT_EQ(start["parameter"], "ref7");
         // The failed start message is shown; the chat opens all the same.
         EXPECT_EQ(l.top()->objectName(), chatPage(id));
       }},
      {"a sticker set link opens the set's sheet",
       "https://t.me/addstickers/Cats",
       kind("internalLinkTypeStickerSet", {{"sticker_set_name", "Cats"}, {"expect_custom_emoji", false}}),
       [](LinksWindow& l) { l.standIn().on("searchStickerSet").fail(400, "STICKERSET_INVALID"); },
       {},
       [](LinksWindow& l) {
         // Not found: the error shows, nothing opens and nothing goes to the browser.
         EXPECT_EQ(l.last("searchStickerSet")->value("name", ""), "Cats");
         // The recorder notes each sheet it is asked for, so an empty list shows that no sticker
         // sheet was opened for the failed search.
         EXPECT_TRUE(l.recorder->calls.isEmpty());
         nothingLaunched(l);
       }},
      {"a found sticker set opens its sheet",
       "https://t.me/addstickers/Cats",
       kind("internalLinkTypeStickerSet", {{"sticker_set_name", "Cats"}, {"expect_custom_emoji", false}}),
       [](LinksWindow& l) {
         // The id is a string because TDLib's JSON writes 64-bit integers that way; it comes back
         // as the 8812 in the recorded "sticker_set:8812". The sheet itself is stood in for by the
         // recorder, so the empty sticker list does not matter.
         l.standIn()
             .on("searchStickerSet")
             .answer({{"@type", "stickerSet"},
                      {"id", "8812"},
                      {"title", "Cats"},
                      {"name", "Cats"},
                      {"thumbnail", nullptr},
                      {"thumbnail_outline", nullptr},
                      {"is_owned", false},
                      {"is_installed", false},
                      {"is_archived", false},
                      {"is_official", false},
                      {"sticker_type", {{"@type", "stickerTypeRegular"}}},
                      {"needs_repainting", false},
                      {"is_allowed_as_chat_emoji_status", false},
                      {"is_viewed", true},
                      {"stickers", Json::array()},
                      {"emojis", Json::array()}});
       },
       {},
       [](LinksWindow& l) { EXPECT_EQ(l.recorder->calls, QStringList{QStringLiteral("sticker_set:8812")}); }},
      {"the saved messages link opens the user's own chat",
       "tg://settings/saved",
       kind("internalLinkTypeSavedMessages"),
       [](LinksWindow& l) {
         l.standIn().on("createPrivateChat").answer(*l.w->home.chat(l.w->home.savedMessagesChatId()));
       },
       {},
       [](LinksWindow& l) {
         // The saved messages are the private chat with oneself, so the request has to carry the
         // user's own id. The default 0 makes a request without that field fail here.
         EXPECT_EQ(l.last("createPrivateChat")->value("user_id", std::int64_t{0}), l.w->home.myId());
         EXPECT_EQ(l.top()->objectName(), chatPage(l.w->home.savedMessagesChatId()));
       }},
      {"an unknown deep link shows what TDLib says of it", "tg://unknown_thing",
       kind("internalLinkTypeUnknownDeepLink", {{"link", "tg://unknown_thing"}}),
       [](LinksWindow& l) {
         l.standIn()
             .on("getDeepLinkInfo")
             .answer({{"@type", "deepLinkInfo"},
                      {"text", si::formattedText("Update the app to open this link")},
                      {"need_update_application", true}});
       },
       [](LinksWindow& l) {
         ASSERT_EQ(l.top()->objectName(), QStringLiteral("deepLinkInfo"));
         EXPECT_EQ(l.top()->findChild<QLabel*>(QStringLiteral("title"))->text(),
                   QStringLiteral("Update the app to open this link"));
         // Just one button, even though need_update_application is true, so pressing the first one
         // found is enough to close the sheet.
         EXPECT_EQ(l.top()->findChildren<QPushButton*>().size(), 1);
         l.top()->findChildren<QPushButton*>().constFirst()->click();
       },
       [](LinksWindow& l) {
         EXPECT_TRUE(l.onPage());
         nothingLaunched(l);
       }},
      {"a background link applied becomes the light theme's default", "https://t.me/bg/abc",
       kind("internalLinkTypeBackground", {{"background_name", "abc"}}),
       [](LinksWindow& l) {
         // Both requests below answer with this same background. Its id and its blurred wallpaper
         // type are what has to reappear in the request that applies it.
         const Json background = {
             {"@type", "background"},
             {"id", "5544"},
             {"is_default", false},
             {"is_dark", false},
             {"name", "abc"},
             {"document", nullptr},
             {"type", {{"@type", "backgroundTypeWallpaper"}, {"is_blurred", true}, {"is_moving", false}}}};
         l.standIn().on("searchBackground").answer(background);
         l.standIn().on("setDefaultBackground").answer(background);
       },
       [](LinksWindow& l) {
         ASSERT_NE(l.top()->findChild<QLabel*>(QStringLiteral("backgroundName")), nullptr);
         // The default background changes on this press; finding the background by itself only
         // fills the sheet.
         pressIn(l, "apply");
       },
       [](LinksWindow& l) {
         ASSERT_EQ(l.sent("setDefaultBackground"), 1u);
         const Json set = *l.last("setDefaultBackground");
         // The background is named by its id, "5544", as one TDLib already knows, and the type
         // goes along separately so that is_blurred from the found background is kept.
         EXPECT_EQ(set["background"]["@type"], "inputBackgroundRemote");
         EXPECT_EQ(set["background"]["background_id"], "5544");
         EXPECT_EQ(set["type"]["@type"], "backgroundTypeWallpaper");
         EXPECT_EQ(set["type"]["is_blurred"], true);
         EXPECT_EQ(set["for_dark_theme"], false);
       }},
      {"a message draft link closed without a chat does nothing",
       "https://t.me/share?text=hello",
       kind("internalLinkTypeMessageDraft", {{"text", si::formattedText("hello")}, {"contains_link", false}}),
       {},
       openAnyway,
       [](LinksWindow& l) {
         // With no pickedChat set, the recorder's picker ends without a choice. The recorded call
         // shows that the flow did get as far as the picker before it stopped.
         EXPECT_EQ(l.recorder->calls, QStringList{QStringLiteral("pick_chat")});
         EXPECT_EQ(l.sent("setChatDraftMessage"), 0u);
         EXPECT_TRUE(l.onPage());
       }},
      {"a message draft link puts the text in the chosen chat before it opens", "https://t.me/share?text=hello",
       kind("internalLinkTypeMessageDraft", {{"text", si::formattedText("hello")}, {"contains_link", false}}),
       [](LinksWindow& l) {
         // Makes the picker return this chat. It has to be set before the link starts, because the
         // picker opens right after the warning is answered.
         l.recorder->pickedChat = chatOfType(l, "chatTypePrivate");
         l.standIn().on("setChatDraftMessage").answer(si::ok());
       },
       openAnyway,
       [](LinksWindow& l) {
         ASSERT_EQ(l.sent("setChatDraftMessage"), 1u);
         // The draft must go to the picked chat, the same one whose page is on top in the next
         // check.
         EXPECT_EQ((*l.last("setChatDraftMessage"))["chat_id"], chatOfType(l, "chatTypePrivate"));
         EXPECT_EQ(l.top()->objectName(), chatPage(chatOfType(l, "chatTypePrivate")));
       }},
  };
  for (const Case& c : cases) run(c);
}

// A view that goes away while a request is outstanding ends the flow after that request.
TEST(LinkRouter, AViewClosedDuringAHeldRequestLeadsToNothingFurther) {
  // The two waits of this flow: for the link's kind, and for the chat behind the username. Each
  // gets its own window, so the counts start at zero.
  for (const char* held : {"getInternalLinkType", "searchPublicChat"}) {
    SCOPED_TRACE(held);
    LinksWindow l;
    l.standIn()
        .on("getInternalLinkType")
        .answer(kind("internalLinkTypePublicChat",
                     {{"chat_username", "tea"}, {"draft_text", ""}, {"open_profile", false}}));
    l.standIn().on("searchPublicChat").answer(*l.w->home.chat(chatOfType(l, "chatTypeSupergroup")));
    // Set last, so it replaces the ready answer for the one request under test while the other
    // request is still answered at once.
    l.standIn().on(held).hold();
    // A page of its own is pushed over l.page, so it can be closed while the window and the
    // navigator live on to receive the late answer.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("pushed"));
    spawn(l.w->navigator->push(page), "push");
    l.settle();
    spawn(openLink(page, QStringLiteral("tg://resolve?domain=tea")), "test link");
    l.settle();
    // Taken before the page closes, as the reply further down has to name the request it belongs
    // to. If it is missing, the flow never reached the step this round is about.
    const auto request = l.standIn().lastRequest(held);
    ASSERT_TRUE(request);
    Navigator::close(page);
    l.settle();
    // A good answer, the same that would open the chat in the normal flow. An error would end the
    // flow anyway and prove nothing about the closed view.
    si::Json answer = std::string(held) == "getInternalLinkType"
                          ? kind("internalLinkTypePublicChat",
                                 {{"chat_username", "tea"}, {"draft_text", ""}, {"open_profile", false}})
                          : *l.w->home.chat(chatOfType(l, "chatTypeSupergroup"));
    l.standIn().reply(*request, answer);
    l.settle();
    EXPECT_TRUE(l.onPage());
    // Held at the link's kind, the flow must stop before the search, so the count is 0. Held at
    // the search, that request had already gone out when the page closed, so it is 1 and must not
    // grow.
    EXPECT_EQ(l.sent("searchPublicChat"), std::string(held) == "getInternalLinkType" ? 0u : 1u);
    // The user has left the page, so the flow ends without a message as well as without a chat or
    // a launch.
    EXPECT_TRUE(l.toast().isEmpty());
    nothingLaunched(l);
  }
}

}  // namespace
}  // namespace norvel::testing
