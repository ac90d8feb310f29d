// The page view on the real web engine, with pages given by setHtml at https://miniapp.test/.
// Results come back the way a mini-app talks: through the proxy, as the url of an
// "web_app_open_link" message.

#include "app/features/webapp/web_app_page_loader.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Read by AddressSanitizer at start when the tests are built with it. The web engine's
// Chromium frees some of its own objects through a base of another size (a sized delete of
// 24 bytes on an 88-byte object, inside WebContentsAdapter's teardown): a mismatch in the
// toolkit's library that the checker cannot tell from one of ours, so for this executable
// alone it is not reported. Every other check stays on.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}

namespace norvel {
namespace {

const QUrl kBase(QStringLiteral("https://miniapp.test/"));

struct Seen {
  std::vector<std::pair<QString, QJsonValue>> messages;
  std::vector<QUrl> elsewhere;
  std::vector<QUrl> blocked;
  int loads = 0;
  bool failed = false;
  std::vector<WebAppDownloadOffer> offers;
  std::vector<std::pair<std::uint32_t, WebAppDownloadEnd>> ends;

  QStringList reports() const {
    QStringList out;
    for (const auto& [name, data] : messages) {
      if (name == u"web_app_open_link") out << data.toObject().value(u"url").toString();
    }
    return out;
  }
};

class WebAppPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!webEngineMayStart()) GTEST_SKIP() << "the web engine cannot start here (root without the sandbox switch)";
  }

  // A page at the base address for `origin`, showing `body`.
  void open(const QString& body, const QString& origin = QStringLiteral("https://miniapp.test")) {
    WebAppPageSetup setup;
    setup.origin = origin;
    setup.token = QStringLiteral("abcdefghijklmnopqrstuvwxyz012345");
    setup.hooks.message = [this](const QString& name, const QJsonValue& data) {
      seen.messages.emplace_back(name, data);
    };
    setup.hooks.openElsewhere = [this](const QUrl& url) { seen.elsewhere.push_back(url); };
    setup.hooks.blocked = [this](const QUrl& url) { seen.blocked.push_back(url); };
    setup.hooks.loaded = [this](bool) { ++seen.loads; };
    setup.hooks.failed = [this] { seen.failed = true; };
    setup.downloadCap = downloadCap;
    setup.hooks.downloadOffered = [this](const WebAppDownloadOffer& offer) {
      seen.offers.push_back(offer);
      return downloads.path();
    };
    setup.hooks.downloadEnded = [this](std::uint32_t id, WebAppDownloadEnd end) { seen.ends.emplace_back(id, end); };
    page = makeEngineWebAppPage(setup);
    ASSERT_NE(page, nullptr);
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    column->addWidget(page->widget());
    window->resize(420, 600);
    window->show();
    page->setHtml(QStringLiteral("<!doctype html><html><body>") + body + QStringLiteral("</body></html>"), kBase);
    ASSERT_TRUE(QTest::qWaitFor([this] { return seen.loads > 0 || seen.failed; }, 60000));
    ASSERT_FALSE(seen.failed);
  }

  // Waits until the page reported `count` results (or gave up).
  bool reported(int count) {
    return QTest::qWaitFor([&] { return seen.reports().size() >= count; }, 30000);
  }

  void TearDown() override {
    page.reset();
    window.reset();
  }

  Seen seen;
  // The folder every download is given, and the cap the view holds it to.
  QTemporaryDir downloads;
  std::int64_t downloadCap = 0;
  std::unique_ptr<WebAppPage> page;
  std::unique_ptr<QWidget> window;
};

const char kReport[] =
    "<script>function report(text) { window.TelegramWebviewProxy.postEvent('web_app_open_link', "
    "JSON.stringify({url: 'https://report.test/' + text})); }</script>";

TEST_F(WebAppPageTest, PageReachesTheProxyButNotTheChannel) {
  open(QString::fromLatin1(kReport) +
       QStringLiteral("<script>report('qt-' + typeof qt + '-proxy-' + typeof window.TelegramWebviewProxy);"
                      "window.TelegramWebviewProxy.postEvent('web_app_request_theme');</script>"));
  ASSERT_TRUE(reported(1));
  EXPECT_EQ(seen.reports().front(), u"https://report.test/qt-undefined-proxy-object");
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.messages.size() >= 2; }, 30000));
  EXPECT_EQ(seen.messages[1].first, u"web_app_request_theme");
}

TEST_F(WebAppPageTest, DropsUnknownForgedAndOffOriginMessages) {
  open(QString::fromLatin1(kReport) +
       QStringLiteral("<script>"
                      "window.TelegramWebviewProxy.postEvent('web_app_request_phone', '');"
                      "window.dispatchEvent(new CustomEvent('norvel-web-app-event', {detail: 'not json'}));"
                      "window.dispatchEvent(new CustomEvent('norvel-web-app-event', {detail: JSON.stringify([1, 2])}));"
                      "window.TelegramWebviewProxy.postEvent('web_app_open_link', JSON.stringify({url: 5}));"
                      "report('last');</script>"));
  ASSERT_TRUE(reported(1));
  ASSERT_EQ(seen.messages.size(), 1u);
  EXPECT_EQ(seen.reports(), QStringList{QStringLiteral("https://report.test/last")});
  page.reset();
  seen = {};
  // A view bound to another origin than the page's hears nothing from it.
  open(QString::fromLatin1(kReport) + QStringLiteral("<script>report('x');</script>"),
       QStringLiteral("https://other.test"));
  QTest::qWait(500);
  EXPECT_TRUE(seen.messages.empty());
}

TEST_F(WebAppPageTest, BlocksPlainHttpAndLocalHosts) {
  open(QString::fromLatin1(kReport) +
       QStringLiteral("<img src=\"http://127.0.0.1:9/pixel.png\">"
                      "<script>fetch('https://localhost/stream').then(function() { report('fetched'); },"
                      " function() { report('refused'); });</script>"));
  ASSERT_TRUE(reported(1));
  EXPECT_EQ(seen.reports().front(), u"https://report.test/refused");
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.blocked.size() >= 2; }, 30000));
  QStringList hosts;
  for (const QUrl& url : seen.blocked) hosts << url.host();
  EXPECT_TRUE(hosts.contains(QStringLiteral("127.0.0.1"))) << hosts.join(u',').toStdString();
  EXPECT_TRUE(hosts.contains(QStringLiteral("localhost"))) << hosts.join(u',').toStdString();
}

TEST_F(WebAppPageTest, OtherOriginNavigationIsHandedOnAndThePageStays) {
  open(QString::fromLatin1(kReport) +
       QStringLiteral("<script>setTimeout(function() { location.href = 'https://elsewhere.test/next?a=1'; }, 10);"
                      "setTimeout(function() { report('still-' + location.host); }, 400);</script>"));
  ASSERT_TRUE(reported(1));
  ASSERT_EQ(seen.elsewhere.size(), 1u);
  EXPECT_EQ(seen.elsewhere.front(), QUrl(QStringLiteral("https://elsewhere.test/next?a=1")));
  EXPECT_EQ(seen.reports().front(), u"https://report.test/still-miniapp.test");
}

TEST_F(WebAppPageTest, EveryPermissionIsDenied) {
  open(QString::fromLatin1(kReport) +
       QStringLiteral("<script>"
                      "navigator.geolocation.getCurrentPosition(function() { report('geo-granted'); },"
                      " function(e) { report('geo-denied-' + e.code);"
                      "  Notification.requestPermission().then(function(p) { report('notify-' + p); }); });"
                      "</script>"));
  ASSERT_TRUE(reported(2));
  EXPECT_EQ(seen.reports(), (QStringList{QStringLiteral("https://report.test/geo-denied-1"),
                                         QStringLiteral("https://report.test/notify-denied")}));
}

// A script that makes the page download `bytes` bytes of 'a' under `name` from a blob of its own.
QString downloadScript(int bytes, const QString& name) {
  return QStringLiteral(
             "(function(){ var a = document.createElement('a');"
             "a.href = URL.createObjectURL(new Blob(['a'.repeat(%1)], {type: 'text/plain'}));"
             "a.download = '%2'; document.body.appendChild(a); a.click(); })();")
      .arg(bytes)
      .arg(name);
}

// The page names its download, but the file lands in the given folder under the view's one
// name; a download beyond the cap is given up and nothing of it stays.
TEST_F(WebAppPageTest, ADownloadLandsOnlyInTheGivenFolderUnderTheFixedNameAndWithinTheCap) {
  downloadCap = 4096;
  open(QStringLiteral("<p>downloads</p>"));
  page->runScript(downloadScript(5, QStringLiteral("../../evil.sh")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.ends.empty(); }, 30000));
  ASSERT_EQ(seen.offers.size(), 1u);
  EXPECT_TRUE(seen.offers[0].suggestedName.endsWith(u"evil.sh")) << seen.offers[0].suggestedName.toStdString();
  EXPECT_EQ(seen.offers[0].mimeType, u"text/plain");
  ASSERT_EQ(seen.ends[0], std::make_pair(seen.offers[0].id, WebAppDownloadEnd::Completed));
  const QDir folder(downloads.path());
  EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QLatin1String(kWebAppDownloadFile)});
  QFile file(folder.filePath(QLatin1String(kWebAppDownloadFile)));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "aaaaa");
  file.close();
  file.remove();

  page->runScript(downloadScript(100000, QStringLiteral("big.txt")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.ends.size() >= 2; }, 30000));
  ASSERT_EQ(seen.offers.size(), 2u);
  EXPECT_EQ(seen.ends[1], std::make_pair(seen.offers[1].id, WebAppDownloadEnd::TooLarge));
  // Nothing of it, and no engine file beside it, once the engine has let go of it.
  page.reset();
  EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
}

}  // namespace
}  // namespace norvel
