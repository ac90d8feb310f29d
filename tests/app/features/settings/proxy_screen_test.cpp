#include "app/features/settings/proxy_screen.h"

#include "app/state/actions/bot_actions.h"
#include "app/widgets/settings_group.h"
#include "settings/storage_window.h"
#include "tdlib_ex/td_api.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

Json socks(const char* user = "", const char* pass = "") {
  return {{"@type", "proxyTypeSocks5"}, {"username", user}, {"password", pass}};
}
Json mtproto(const char* secret) { return {{"@type", "proxyTypeMtproto"}, {"secret", secret}}; }

// The proxies as TDLib keeps them: added ones get the next id; enabling one turns the others
// off. Pings answer from `pingSeconds` by server (absent: held until the test answers).
struct ServerProxies {
  struct Entry {
    std::int64_t id;
    bool enabled;
    std::string comment;
    // Holds server, port and type in one object, so editProxy can swap it with one assignment
    // while the id stays.
    Json proxy;
  };
  std::vector<Entry> list;
  // Only grows, so an id is not used again after removeProxy. The first proxy added gets 1, the
  // second 2, and the tests rely on that when they compare proxy_id.
  std::int64_t nextId = 1;
  // An entry without a value answers with an error, and an entry with a number answers with that
  // many seconds.
  std::map<std::string, std::optional<double>> pingSeconds;

  // Shared by getProxies, addProxy and editProxy, so a single answer has the same form as an entry
  // of the list.
  Json added(const Entry& e) const {
    return {{"@type", "addedProxy"},   {"id", e.id},           {"last_used_date", 0},
            {"is_enabled", e.enabled}, {"comment", e.comment}, {"proxy", e.proxy}};
  }
  // Puts a proxy straight into the list without a request, so it does not count as a sent
  // addProxy. It leaves the other entries as they are: pass enabled for one proxy at most.
  void add(const char* server, int port, Json type, bool enabled = false, std::string comment = "") {
    list.push_back({nextId++,
                    enabled,
                    std::move(comment),
                    {{"@type", "proxy"}, {"server", server}, {"port", port}, {"type", std::move(type)}}});
  }
  // The handlers capture this and read the list when a request arrives, so entries added after
  // install are seen too. The object must stay at the same address for as long as requests can
  // come in.
  void install(si::TdStandIn& standIn) {
    standIn.handle("getProxies", [this](int, const Json&) -> std::optional<Json> {
      Json proxies = Json::array();
      for (const Entry& e : list) proxies.push_back(added(e));
      return Json{{"@type", "addedProxies"}, {"proxies", proxies}};
    });
    standIn.handle("addProxy", [this](int, const Json& request) -> std::optional<Json> {
      // The others are switched off before the new entry is appended, otherwise the loop would
      // switch off the new one as well. With enable false the proxy in use stays in use.
      if (request["enable"].get<bool>()) {
        for (Entry& e : list) e.enabled = false;
      }
      list.push_back(
          {nextId++, request["enable"].get<bool>(), request["comment"].get<std::string>(), request["proxy"]});
      return added(list.back());
    });
    standIn.handle("editProxy", [this](int, const Json& request) -> std::optional<Json> {
      for (Entry& e : list) {
        // When no entry has the id, the loop runs out and the 400 error below is the answer.
        if (e.id != request["proxy_id"].get<std::int64_t>()) continue;
        e.proxy = request["proxy"];
        e.enabled = request["enable"].get<bool>();
        e.comment = request["comment"].get<std::string>();
        return added(e);
      }
      return Json{{"@type", "error"}, {"code", 400}, {"message", "PROXY_NOT_FOUND"}};
    });
    standIn.handle("enableProxy", [this](int, const Json& request) -> std::optional<Json> {
      // One comparison per entry sets the wanted proxy and clears the rest. An unknown id
      // therefore leaves every proxy off and still answers ok.
      for (Entry& e : list) e.enabled = e.id == request["proxy_id"].get<std::int64_t>();
      return Json{{"@type", "ok"}};
    });
    standIn.handle("disableProxy", [this](int, const Json&) -> std::optional<Json> {
      for (Entry& e : list) e.enabled = false;
      return Json{{"@type", "ok"}};
    });
    standIn.handle("removeProxy", [this](int, const Json& request) -> std::optional<Json> {
      std::erase_if(list, [&](const Entry& e) { return e.id == request["proxy_id"].get<std::int64_t>(); });
      return Json{{"@type", "ok"}};
    });
    standIn.handle("pingProxy", [this](int, const Json& request) -> std::optional<Json> {
      // Looked up by server name alone: two proxies on the same server with different ports get
      // the same answer.
      const auto found = pingSeconds.find(request["proxy"]["server"].get<std::string>());
      if (found == pingSeconds.end()) return std::nullopt;  // to the rules: held
      // Must come before the next return, which dereferences the optional.
      if (!found->second) return Json{{"@type", "error"}, {"code", 400}, {"message", "PROXY_UNREACHABLE"}};
      return Json{{"@type", "seconds"}, {"seconds", *found->second}};
    });
    // The fallback for the nullopt above. The request stays open, so a test can look at the page,
    // or close it, while a ping is still running.
    standIn.on("pingProxy").hold();
  }
};

struct ProxyWindow : StorageWindow {
  ServerProxies server;
  explicit ProxyWindow(StorageWindowOptions options = {}) : StorageWindow(options) { server.install(standIn()); }
  ProxyScreen* openProxies() { return open(new ProxyScreen(*container, navigator)); }
  // Joins title and subtitle so that one comparison covers the order of the rows, the address, the
  // type and the ping result.
  std::vector<QString> rows(ProxyScreen* page) const {
    std::vector<QString> out;
    for (SettingsRow* row : page->proxyRows()) out.push_back(row->title() + " | " + row->subtitle());
    return out;
  }
};

TEST(ParseProxyLink, ReadsMtprotoAndSocksLinksAndRefusesTheRest) {
  struct Case {
    const char* link;
    const char* type;  // null: refused
    const char* server = "";
    int port = 0;
  };
  // Ports 0 and 65536 lie just outside the accepted range. An MTProto link needs a secret, while a
  // SOCKS5 link is accepted without user and password. Spaces around a link are ignored.
  const Case cases[] = {
      {"tg://proxy?server=a&port=443&secret=ee00ff", "proxyTypeMtproto", "a", 443},
      {"  https://t.example/proxy?server=a&port=443&secret=dd11  ", "proxyTypeMtproto", "a", 443},
      {"tg://proxy?server=a&port=443", nullptr},
      {"tg://proxy?server=a&port=0&secret=ee", nullptr},
      {"tg://proxy?server=a&port=65536&secret=ee", nullptr},
      {"tg://proxy?server=&port=443&secret=ee", nullptr},
      {"tg://socks?server=b&port=1080", "proxyTypeSocks5", "b", 1080},
      {"https://t.example/socks?server=b&port=1080&user=u&pass=p", "proxyTypeSocks5", "b", 1080},
      {"tg://http?server=b&port=8080", nullptr},
      {"just some text", nullptr},
  };
  for (const Case& c : cases) {
    const auto proxy = parseProxyLink(c.link);
    if (c.type == nullptr) {
      EXPECT_EQ(proxy, nullptr) << c.link;
      continue;
    }
    // Ends the test on null, because the lines below dereference the result.
    ASSERT_NE(proxy, nullptr) << c.link;
    EXPECT_EQ(proxy->server, c.server) << c.link;
    EXPECT_EQ(proxy->port, c.port) << c.link;
    EXPECT_EQ(proxy->type->toJson()["@type"], c.type) << c.link;
  }
  // The same link is in the table above, where a null result would have ended the test, so it can
  // be dereferenced here. A missing user and password must come out as empty strings.
  const auto bare = parseProxyLink("tg://socks?server=b&port=1080");
  const auto* type = dynamic_cast<const td_api::ProxyTypeSocks5*>(bare->type.get());
  ASSERT_NE(type, nullptr);
  EXPECT_TRUE(type->username.empty());
  EXPECT_TRUE(type->password.empty());
}

TEST(ProxyFields, PortsSecretsAndUsersAreCheckedAsTyped) {
  struct Case {
    const char* type;
    const char* port;
    const char* secret;
    const char* user;
    bool valid;
  };
  // 65535 is the last port accepted. The port text has to be a number as a whole: "8a" is refused
  // and not read as 8. SOCKS5 and HTTP need no secret, and an unknown type is refused even with a
  // good port.
  const Case cases[] = {
      {"mtproto", "65535", "ee", "", true}, {"mtproto", "65536", "ee", "", false},
      {"mtproto", "0", "ee", "", false},    {"mtproto", "-1", "ee", "", false},
      {"mtproto", "8a", "ee", "", false},   {"mtproto", " 443 ", "   ", "", false},
      {"socks5", "1080", "", "", true},     {"http", "8080", "", "u", true},
      {"other", "1080", "", "", false},
  };
  for (const Case& c : cases) {
    ProxyFields fields;
    fields.type = c.type;
    // The spaces here and in the password show the difference: the server is trimmed, the password
    // is kept with its spaces.
    fields.server = "  host.example  ";
    fields.port = c.port;
    fields.secret = c.secret;
    fields.user = c.user;
    fields.password = " pass ";
    const auto proxy = proxyFromFields(fields);
    EXPECT_EQ(proxy != nullptr, c.valid) << c.type << " " << c.port << " [" << c.secret << "]";
    if (!proxy) continue;
    EXPECT_EQ(proxy->server, "host.example");
    // Only the http row gets inside; for the other accepted types the cast gives null.
    if (const auto* http = dynamic_cast<const td_api::ProxyTypeHttp*>(proxy->type.get())) {
      EXPECT_EQ(http->password, " pass ") << "passwords as typed";
      EXPECT_FALSE(http->httpOnly);
    }
  }
}

TEST(ProxyScreen, AnEmptyListOffersNothingToSwitch) {
  ProxyWindow w;
  ProxyScreen* page = w.openProxies();
  // Checked first, so that the missing rows below come from a loaded empty list and not from a
  // page still waiting.
  ASSERT_FALSE(page->isLoading());
  EXPECT_FALSE(page->useSwitch()->isOn());
  EXPECT_FALSE(page->useSwitch()->isEnabled());
  EXPECT_TRUE(page->emptyText()->isVisibleTo(page));
  EXPECT_TRUE(page->proxyRows().empty());
}

TEST(ProxyScreen, TheSwitchEnablesTheFirstProxyAndPingsShowPerRow) {
  ProxyWindow w;
  w.server.add("first.example", 443, mtproto("ee"));
  w.server.add("second.example", 1080, socks("u", "p"));
  w.server.add("third.example", 8080,
               {{"@type", "proxyTypeHttp"}, {"username", ""}, {"password", ""}, {"http_only", false}});
  // 0.0424 seconds are 42.4 milliseconds, shown as "42 ms". The second server answers with an
  // error, and the third has no entry, so its ping is held.
  w.server.pingSeconds["first.example"] = 0.0424;
  w.server.pingSeconds["second.example"] = std::nullopt;
  ProxyScreen* page = w.openProxies();
  EXPECT_EQ(w.rows(page),
            (std::vector<QString>{"first.example:443 | MTProto · 42 ms", "second.example:1080 | SOCKS5 · unavailable",
                                  "third.example:8080 | HTTP"}))
      << "a ping still running shows the type only";
  // The held ping is counted too, since it was sent.
  EXPECT_EQ(w.sent("pingProxy"), 3u);
  EXPECT_FALSE(page->useSwitch()->isOn());
  // No proxy is enabled, so the switch has to choose one and takes the first of the list, id 1.
  w.tap(page->useSwitch());
  const auto enabled = w.standIn().lastRequest("enableProxy");
  ASSERT_TRUE(enabled);
  EXPECT_EQ(enabled->request["proxy_id"], 1);
  EXPECT_TRUE(page->useSwitch()->isOn());
  EXPECT_EQ(w.rows(page)[0], "first.example:443 | MTProto · 42 ms") << "results kept across reloads";
  w.tap(page->useSwitch());
  EXPECT_EQ(w.sent("disableProxy"), 1u);
  EXPECT_FALSE(page->useSwitch()->isOn());

  // The switch is off at this point; tapping a row enables that row's own proxy.
  w.tap(page->proxyRows()[1]);
  EXPECT_EQ(w.standIn().lastRequest("enableProxy")->request["proxy_id"], 2);
  // No dialog is answered in between: the delete button sends the removal on the tap.
  w.tap(page->proxyRows()[2]->findChild<QAbstractButton*>("delete"));
  EXPECT_EQ(w.standIn().lastRequest("removeProxy")->request["proxy_id"], 3);
  EXPECT_EQ(page->proxyRows().size(), 2u);
}

TEST(ProxyScreen, APingAnsweredAfterThePageClosedIsDropped) {
  ProxyWindow w;
  w.server.add("slow.example", 443, mtproto("ee"));
  // Taken before the page opens, so the check at the end also proves that the page's own route is
  // gone.
  const int before = w.navigator->depth();
  QPointer<ProxyScreen> page(w.openProxies());
  ASSERT_EQ(w.sent("pingProxy"), 1u);
  w.navigator->removeRoute(w.navigator->top());
  w.settle();
  // Removing the route may only schedule the deletion. Sending the DeferredDelete events carries
  // it out now, so the page is destroyed before the reply comes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(page.isNull()) << "the page is gone before its ping answers";
  w.standIn().reply(*w.standIn().lastRequest("pingProxy"), {{"@type", "seconds"}, {"seconds", 0.1}});
  w.settle();
  EXPECT_EQ(w.sent("getProxies"), 1u) << "the late answer started nothing";
  EXPECT_EQ(w.navigator->depth(), before) << "and opened nothing";
}

TEST(ProxyScreen, APastedLinkIsAddedOnlyAfterThePersonAgrees) {
  ProxyWindow w;
  ProxyScreen* page = w.openProxies();
  QGuiApplication::clipboard()->setText("tg://proxy?server=a&port=443&secret=ee0123456789");
  w.tap(page->pasteButton());
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  const QString body = dialog->findChild<QLabel*>("body")->text();
  EXPECT_TRUE(body.contains("server a, port 443")) << body.toStdString();
  EXPECT_TRUE(body.contains("MTProto"));
  EXPECT_FALSE(body.contains("ee0123456789")) << "the secret is not shown";
  EXPECT_EQ(dialog->findChild<QPushButton*>("confirm")->text(), w.t(u"proxy_add"));
  w.answerDialog(false);
  EXPECT_EQ(w.sent("addProxy"), 0u) << "declined: nothing sent";

  // The password is the word "secret", so the check below would find it if the dialog printed it.
  // The user name may be shown.
  QGuiApplication::clipboard()->setText("tg://socks?server=b&port=1080&user=ann&pass=secret");
  w.tap(page->pasteButton());
  const QString socksBody = w.topDialog()->findChild<QLabel*>("body")->text();
  EXPECT_TRUE(socksBody.contains("User: ann"));
  EXPECT_FALSE(socksBody.contains("secret"));
  w.answerDialog(true);
  const auto added = w.standIn().lastRequest("addProxy");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->request["enable"], true);
  EXPECT_EQ(added->request["proxy"]["server"], "b");
  EXPECT_EQ(w.rows(page).size(), 1u);

  // A decoded line break in the server is shown, not obeyed.
  QGuiApplication::clipboard()->setText("tg://proxy?server=a%0AVerified&port=443&secret=ee01");
  // The %0A in the link decodes to code point 10, which the dialog writes as [U+000A], so the
  // words after it cannot pose as a line of the dialog's own.
  w.tap(page->pasteButton());
  ASSERT_NE(w.topDialog(), nullptr);
  const QString brokenBody = w.topDialog()->findChild<QLabel*>("body")->text();
  EXPECT_TRUE(brokenBody.contains("server a[U+000A]Verified, port 443")) << brokenBody.toStdString();
  w.answerDialog(false);
  // Still the one request from the accepted SOCKS5 link.
  EXPECT_EQ(w.sent("addProxy"), 1u);

  // Without a secret the link does not parse, so a toast comes instead of a question.
  QGuiApplication::clipboard()->setText("tg://proxy?server=a&port=443");
  w.tap(page->pasteButton());
  EXPECT_EQ(w.topDialog(), nullptr);
  EXPECT_EQ(w.toast(), w.t(u"proxy_link_invalid"));
  EXPECT_EQ(w.sent("addProxy"), 1u);
}

TEST(ProxyScreen, TheDialogKeepsTypedTextsAcrossTypesAndStaysOpenOnInvalidInput) {
  ProxyWindow w;
  ProxyScreen* page = w.openProxies();
  w.tap(page->addButton());
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  // Finds fields by object name, hidden ones included, which is why the secret can be checked
  // while SOCKS5 is chosen.
  auto field = [&](const char* name) { return dialog->findChild<QLineEdit*>(name); };
  field("server")->setText(" proxy.example ");
  // One above the largest port, so the first confirm has to be refused although the server and the
  // secret are good.
  field("port")->setText("65536");
  field("secret")->setText("ee");
  w.tap(dialog->findChild<QAbstractButton*>("socks5"));
  EXPECT_FALSE(field("secret")->isVisibleTo(dialog));
  EXPECT_TRUE(field("user")->isVisibleTo(dialog));
  EXPECT_EQ(field("password")->echoMode(), QLineEdit::Password);
  w.tap(dialog->findChild<QAbstractButton*>("mtproto"));
  EXPECT_EQ(field("secret")->text(), "ee") << "typed texts stay";
  w.tap(dialog->findChild<QPushButton*>("confirm"));
  EXPECT_EQ(w.topDialog(), dialog) << "invalid: the dialog stays";
  EXPECT_EQ(w.toast(), w.t(u"proxy_invalid"));
  // Only the port is corrected. The server typed earlier must still be there for the request to be
  // right.
  field("port")->setText("443");
  w.tap(dialog->findChild<QPushButton*>("confirm"));
  EXPECT_EQ(w.topDialog(), nullptr);
  const auto added = w.standIn().lastRequest("addProxy");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->request["enable"], true) << "typed by hand: in use at once";
  EXPECT_EQ(added->request["proxy"]["server"], "proxy.example");
  EXPECT_EQ(added->request["proxy"]["port"], 443);
}

TEST(ProxyScreen, EditingKeepsWhetherTheProxyIsInUseAndItsComment) {
  // Both states are needed: a dialog that always sent enable as true would pass the first round
  // and switch on an unused proxy in the second.
  for (const bool inUse : {true, false}) {
    ProxyWindow w;
    w.server.add("a.example", 1080, socks("u", "p"), inUse, "office");
    ProxyScreen* page = w.openProxies();
    w.tap(page->proxyRows()[0]->findChild<QAbstractButton*>("edit"));
    QWidget* dialog = w.topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("user")->text(), "u");
    EXPECT_TRUE(dialog->findChild<QAbstractButton*>("socks5")->isChecked());
    dialog->findChild<QLineEdit*>("port")->setText("1081");
    w.tap(dialog->findChild<QPushButton*>("confirm"));
    const auto edited = w.standIn().lastRequest("editProxy");
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->request["enable"], inUse);
    EXPECT_EQ(edited->request["comment"], "office");
    EXPECT_EQ(edited->request["proxy"]["port"], 1081);
    // editProxy carries the whole proxy and replaces the old one, so the untouched password has to
    // be sent again or it would be lost.
    EXPECT_EQ(edited->request["proxy"]["type"]["password"], "p");
  }
}

TEST(ProxyScreen, AFailedListShowsTdlibsWordsAndKeepsTheProgress) {
  ProxyWindow w;
  // Takes the place of the handler ProxyWindow installed, and has to do so before the page opens
  // and asks.
  w.standIn().handle("getProxies", [](int, const Json&) -> std::optional<Json> {
    return Json{{"@type", "error"}, {"code", 500}, {"message", "PROXIES_BROKEN"}};
  });
  ProxyScreen* page = w.openProxies();
  EXPECT_TRUE(page->isLoading());
  EXPECT_EQ(w.toast(), "PROXIES_BROKEN");
}

TEST(ProxyScreen, PicturesOfTheListAndTheDialog) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      // Dark goes with the narrow window and light with the wide one, so both layouts are drawn in
      // each language without doubling the pictures.
      const QSize size = dark ? QSize(360, 720) : QSize(1280, 800);
      ProxyWindow w({.language = language, .dark = dark, .size = size});
      w.server.add("a-very-long-proxy-host-name.somewhere.example.org", 443, mtproto("ee"), true);
      w.server.add("10.0.0.2", 1080, socks());
      w.server.pingSeconds["10.0.0.2"] = 0.12;
      w.server.pingSeconds["a-very-long-proxy-host-name.somewhere.example.org"] = 1.5;
      ProxyScreen* page = w.openProxies();
      renderPng(w.window.get(), size, pictureName("proxy", "list", language, dark, size));
      w.tap(page->addButton());
      ASSERT_NE(w.topDialog(), nullptr);
      renderPng(w.window.get(), size, pictureName("proxy", "dialog", language, dark, size));
      // The button's right edge must lie within the width of the fields, in each language; a label
      // that is too long would push it out.
      EXPECT_LE(w.topDialog()->findChild<QAbstractButton*>("http")->geometry().right(),
                w.topDialog()->findChild<QWidget*>("proxy_fields")->width());
    }
  }
}

}  // namespace
}  // namespace norvel::testing
