// Opens the confined mini-app page view 11 times in one process, each to loadFinished of a local
// page given by setHtml at https://miniapp.test/: the first opening starts the web engine cold.
// The baseline is a plain QWebEngineView on the default profile loading the same page, opened as
// often in the same run. Prints the first opening, the medians, and later / baseline.
// Run offscreen; as root only with QTWEBENGINE_DISABLE_SANDBOX=1 (a test machine).

#include "app/features/webapp/web_app_page_loader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString kPage = QStringLiteral(
    "<!doctype html><html><body><h1>Mini-app</h1><script>"
    "window.TelegramWebviewProxy && window.TelegramWebviewProxy.postEvent('web_app_ready', '');"
    "</script></body></html>");
const QUrl kBase(QStringLiteral("https://miniapp.test/"));

double confinedOpening() {
  QEventLoop loop;
  norvel::WebAppPageSetup setup;
  setup.origin = QStringLiteral("https://miniapp.test");
  setup.token = QStringLiteral("abcdefghijklmnopqrstuvwxyz012345");
  setup.hooks.loaded = [&loop](bool) { loop.quit(); };
  setup.hooks.failed = [&loop] { loop.quit(); };
  QElapsedTimer timer;
  timer.start();
  std::unique_ptr<norvel::WebAppPage> page = norvel::makeEngineWebAppPage(setup);
  if (!page) return -1;
  page->widget()->resize(420, 700);
  page->widget()->show();
  page->setHtml(kPage, kBase);
  loop.exec();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double plainOpening() {
  QEventLoop loop;
  QElapsedTimer timer;
  timer.start();
  auto view = std::make_unique<QWebEngineView>();
  QObject::connect(view.get(), &QWebEngineView::loadFinished, &loop, [&loop](bool) { loop.quit(); });
  view->resize(420, 700);
  view->show();
  view->setHtml(kPage, kBase);
  loop.exec();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (!norvel::webEngineMayStart()) {
    std::fprintf(stderr, "the web engine cannot start here\n");
    return 1;
  }
  const double first = confinedOpening();
  std::vector<double> later;
  std::vector<double> plain;
  for (int i = 0; i < 10; ++i) {
    later.push_back(confinedOpening());
    plain.push_back(plainOpening());
  }
  std::printf("first confined opening (cold engine): %.0f ms\n", first);
  std::printf("later confined openings, median of 10: %.0f ms\n", median(later));
  std::printf("plain page view openings, median of 10: %.0f ms\n", median(plain));
  std::printf("later / plain: %.2f\n", median(later) / median(plain));
  return first < 0 ? 1 : 0;
}
