/*
 * Drives a picture loader, and the widget that shows its pictures, against a local fake server. A
 * raw value first goes through addressOf, which gives an absolute address or an empty string.
 * image then returns the picture if it is already held and otherwise null, starting a request
 * where the address allows one, so the tests call it, wait until isPending is false and call it
 * again to read the outcome. Each loader works in its own temporary directory, so a picture cached
 * by one case cannot answer for another.
 */
#include "app/features/business/net_image.h"

#include "business_window.h"

#include <QFileInfo>

namespace norvel::testing {
namespace {

TEST(NetImageLoader, LoadsOncePerAddressAndKeepsItOwnerOnly) {
  BusinessWindow w;
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("cache"));
  NetImageLoader loader(folder, w.server.baseUrl());
  // Nothing has made this folder before, so the loader's constructor must have created it.
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_EQ(
      QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
      QFile::Permissions());
  // The spaces around the path are dropped and the server's base address is put in front, so views
  // can pass the path as the server wrote it.
  const QString address = loader.addressOf(QStringLiteral(" /media/logo-bazaar.png "));
  EXPECT_EQ(address, w.server.baseUrl() + QStringLiteral("/media/logo-bazaar.png"));
  // Three views asking at once make one request.
  EXPECT_TRUE(loader.image(address).isNull());
  EXPECT_TRUE(loader.image(address).isNull());
  EXPECT_TRUE(loader.image(address).isNull());
  ASSERT_TRUE(w.waitFor([&] { return !loader.isPending(address); }));
  EXPECT_EQ(loader.requestsStarted(), 1);
  // The same call that gave null three times now gives the picture from what was loaded. The
  // server's own count below is still 1, so this read cost no request.
  const QImage image = loader.image(address);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(48, 48));
  EXPECT_EQ(w.server.requestsTo("GET", QStringLiteral("/media/logo-bazaar.png")).size(), 1u);
  EXPECT_GT(loader.memoryBytes(), 0);
}

TEST(NetImageLoader, RefusesWhatIsNotLoadable) {
  BusinessWindow w;
  QTemporaryDir dir;
  NetImageLoader loader(dir.filePath(QStringLiteral("c")), w.server.baseUrl());
  // In turn: plain http on another host, a server path outside /media/, a local file, an empty
  // value and a scheme that is not for the web.
  for (const char* value :
       {"http://plain.example/a.png", "/static/a.png", "file:///etc/passwd", "", "ftp://x.example/a"}) {
    EXPECT_TRUE(loader.addressOf(QString::fromLatin1(value)).isEmpty()) << value;
    // image gets the raw value here, not the empty result of addressOf, so a caller that skips
    // addressOf is refused as well.
    EXPECT_TRUE(loader.image(QString::fromLatin1(value)).isNull()) << value;
  }
  EXPECT_EQ(loader.requestsStarted(), 0);
}

// A picture of the server's that redirects elsewhere is not followed there: not to another
// host, and not into the local network.
TEST(NetImageLoader, FollowsNoRedirectAwayFromTheServer) {
  BusinessWindow w;
  QTemporaryDir dir;
  NetImageLoader loader(dir.filePath(QStringLiteral("c")), w.server.baseUrl());
  // The same fake server's picture under the name "localhost" stands for a local host that
  // answers.
  const QByteArray local =
      QByteArray(w.server.baseUrl().toUtf8()).replace("127.0.0.1", "localhost") + "/media/logo-bazaar.png";
  const QByteArray elsewhere[] = {local, "https://tracker.example/pixel.png", "http://192.168.0.1/a.png"};
  int i = 0;
  for (const QByteArray& target : elsewhere) {
    SCOPED_TRACE(target.toStdString());
    // The paths are moved-0, moved-1 and moved-2. A failed address is not asked for again at once,
    // so with one shared path the second and third targets would never be tried.
    const QString path = QStringLiteral("/media/moved-%1.png").arg(i++);
    w.server.script("GET", path, test::ScriptedAnswer{.status = 302, .body = {}, .contentType = "text/plain",
                                                      .location = target});
    const QString address = loader.addressOf(path);
    // The first address is acceptable in itself, so the null picture below can come only from
    // where the redirect leads.
    ASSERT_FALSE(address.isEmpty());
    loader.image(address);
    ASSERT_TRUE(w.waitFor([&] { return !loader.isPending(address); }));
    EXPECT_TRUE(loader.image(address).isNull());
  }
  // A hop that stays on the server's own media is followed.
  w.server.script("GET", QStringLiteral("/media/moved-home.png"),
                  test::ScriptedAnswer{.status = 302, .body = {}, .contentType = "text/plain",
                                       .location = (w.server.baseUrl() + QStringLiteral("/media/logo-bazaar.png")).toUtf8()});
  // The same 302 answer with a target under the server's own /media/ gives a picture, which shows
  // that the nulls above depend on the target and not on redirects as such.
  const QString home = loader.addressOf(QStringLiteral("/media/moved-home.png"));
  loader.image(home);
  ASSERT_TRUE(w.waitFor([&] { return !loader.isPending(home); }));
  EXPECT_FALSE(loader.image(home).isNull());
}

// The video site's still host is a name; when its lookup answers with an address of the local
// network the picture is not asked for at all.
TEST(NetImageLoader, AsksNoHostWhoseNameLeadsIntoTheLocalNetwork) {
  BusinessWindow w;
  // The empty answer is a lookup that finds nothing, and it counts as a refusal too. Only the
  // public address in the last case leads to a request.
  const struct {
    const char* answer;
    int requests;
  } cases[] = {{"192.168.1.5", 0}, {"127.0.0.1", 0}, {"fd12::1", 0}, {"", 0}, {"93.184.216.34", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    QTemporaryDir dir;
    NetImageLoader::Limits limits;
    // Declared before the loader because the resolver holds a reference to it, so it has to
    // outlive the loader.
    QStringList looked;
    // This takes the place of the real name lookup and calls done before it returns, so the
    // outcome can be checked right after image without waiting.
    limits.resolve = [&](const QString& host, QObject*, std::function<void(QList<QHostAddress>)> done) {
      looked.append(host);
      done(*c.answer ? QList<QHostAddress>{QHostAddress(QString::fromLatin1(c.answer))} : QList<QHostAddress>());
    };
    NetImageLoader loader(dir.filePath(QStringLiteral("c")), w.server.baseUrl(), limits);
    const QString still = QStringLiteral("https://i.ytimg.com/vi/abc/hqdefault.jpg");
    // The address passes addressOf unchanged in all five cases: the refusal comes later, when the
    // name has been looked up.
    ASSERT_EQ(loader.addressOf(still), still);
    loader.image(still);
    EXPECT_EQ(looked, QStringList{QStringLiteral("i.ytimg.com")});
    EXPECT_EQ(loader.requestsStarted(), c.requests);
    // A refused picture must not stay pending, or a view waiting for it would wait for ever.
    if (c.requests == 0) {
      EXPECT_FALSE(loader.isPending(still));
    }
  }
  // The server itself is not looked up.
  QTemporaryDir dir;
  NetImageLoader::Limits limits;
  bool lookedUp = false;
  // This resolver never calls done. If the loader did consult it for the server's own picture, no
  // request could start and the count below would stay 0.
  limits.resolve = [&](const QString&, QObject*, std::function<void(QList<QHostAddress>)>) { lookedUp = true; };
  NetImageLoader loader(dir.filePath(QStringLiteral("c")), w.server.baseUrl(), limits);
  const QString own = loader.addressOf(QStringLiteral("/media/logo-bazaar.png"));
  loader.image(own);
  EXPECT_FALSE(lookedUp);
  EXPECT_EQ(loader.requestsStarted(), 1);
}

TEST(NetImageLoader, KeepsMemoryWithinItsLimitAndDoesNotHammerAFailure) {
  BusinessWindow w;
  QTemporaryDir dir;
  NetImageLoader::Limits limits;
  // That is 30720 bytes at 4 bytes a pixel, while all eight pictures together would need 81920.
  limits.memoryBytes = 3 * 64 * 40 * 4;  // three of the server's 64 x 40 pictures
  NetImageLoader loader(dir.filePath(QStringLiteral("c")), w.server.baseUrl(), limits);
  w.server.addRunningAds(QStringLiteral("Navoiy"), 8);
  // With room for three of eight pictures, the later rounds keep coming back to ones that had to
  // be dropped, so dropping and loading again are both exercised.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 8; ++i) {
      const QString address = loader.addressOf(QStringLiteral("/media/run-Navoiy-%1.png").arg(i));
      loader.image(address);
      ASSERT_TRUE(w.waitFor([&] { return !loader.isPending(address); }));
      // Checked after each load and not just at the end, so going over the limit for a moment
      // fails as well.
      EXPECT_LE(loader.memoryBytes(), limits.memoryBytes);
    }
  }
  const QString missing = loader.addressOf(QStringLiteral("/media/gone.png"));
  loader.image(missing);
  ASSERT_TRUE(w.waitFor([&] { return !loader.isPending(missing); }));
  // Taken after the failed request has ended. The next call for the same address must give null
  // and leave this count as it is.
  const int asked = loader.requestsStarted();
  EXPECT_TRUE(loader.image(missing).isNull());
  EXPECT_EQ(loader.requestsStarted(), asked);
}

TEST(NetImage, ShowsTheServersPictureAndAPlaceholderOtherwise) {
  BusinessWindow w;
  auto* box = new QWidget;
  auto* picture = new NetImage(QStringLiteral("/media/logo-bazaar.png"), NetImage::Fit::Cover, Icon::Storefront, box);
  picture->setGeometry(0, 0, 48, 48);
  auto* refused =
      new NetImage(QStringLiteral("http://plain.example/a.png"), NetImage::Fit::Cover, Icon::Storefront, box);
  refused->setGeometry(50, 0, 48, 48);
  w.navigator->setHome(box);
  // Only the first picture is waited for: the refused one has an empty address and so nothing to
  // load.
  ASSERT_TRUE(w.waitFor([&] { return picture->showsPicture(); }));
  EXPECT_TRUE(refused->address().isEmpty());
  EXPECT_FALSE(refused->showsPicture());
  const QImage shot = renderPng(box, QSize(100, 48), QStringLiteral("net_image"));
  // The server's picture is green; the placeholder is a tint of the hint colour.
  EXPECT_EQ(QColor(shot.pixel(5, 5)).rgb(), qRgb(0x2E, 0xAD, 0x5B));
  // The second picture begins at x 50, so (55, 5) lies as far inside it as (5, 5) lies inside the
  // first.
  EXPECT_NE(QColor(shot.pixel(55, 5)).rgb(), qRgb(0x2E, 0xAD, 0x5B));
}

}  // namespace
}  // namespace norvel::testing
