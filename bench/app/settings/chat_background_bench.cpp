// The chat background over a 4000 x 3000 picture wallpaper in a 1280 x 800 chat area: the first
// decode (off the UI thread, through the picture cache) once, then repaints of the area. The
// baseline is a bare drawPixmap of a 1280 x 800 pixmap into the same image, in the same run:
// "ratio" is a repaint's time over it. Offscreen; run on one core: taskset -c 0 build/bench/chat_background_bench
#include "app/core/async/clock.h"
#include "app/core/theme.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/chat_background.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/theme_style.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace norvel;

namespace {

constexpr int kRepaints = 200;

// Taking the vector by value lets the sort leave the caller's samples in the order they were
// measured. An even count gives the upper of the two middle values: 200 samples yield v[100], the
// 101st smallest. The vector must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("wallpaper_1.jpg"));
  {
    // The block frees this image, about 48 MB at four bytes a pixel, before anything is timed.
    QImage picture(4000, 3000, QImage::Format_RGB32);
    QPainter p(&picture);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(220, 140, 60));
    p.fillRect(picture.rect(), gradient);
    // The painter has to let go of the image before it is saved.
    p.end();
    picture.save(path, "JPEG", 85);
  }
  ManualClock clock;
  auto prefs = Preferences::open(folder.filePath(QStringLiteral("prefs.json")));
  ProviderContainer container({sharedPreferencesProvider.overrideWithValue(prefs),
                               clockProvider.overrideWithValue(static_cast<Clock*>(&clock))});
  // Set before the view is built, so its first paint already has a picture to ask for. The file
  // lives in the temporary folder, which must outlast the decode.
  container.notifier(settingsProvider).setWallpaper(QStringLiteral("file:") + path);
  QWidget window;
  auto* scope = new AppScope(&window, container, clock);
  const Theme theme = buildTheme(Brightness::Dark, QColor::fromRgba(0xFF0B7A75u), {}, false);
  applyTheme(theme, &window);
  scope->setTheme(theme);
  auto* view = new ChatBackground(container, new QWidget, std::nullopt, &window);
  view->setGeometry(0, 0, 1280, 800);
  window.resize(1280, 800);
  window.show();
  QCoreApplication::processEvents();
  QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);

  QElapsedTimer first;
  first.start();
  {
    QPainter p(&image);
    view->render(&p);
  }
  const double asked = first.nsecsElapsed() / 1e6;
  // This wait blocks without running the event loop, so whatever the decode posts back to this
  // thread is handled only by the processEvents that follows. Swapping the two could leave the
  // view on its plain colour.
  PictureCache::pool().waitForDone();
  QCoreApplication::processEvents();
  // Counted from the same start as the first paint, so it includes that paint's time.
  const double decoded = first.nsecsElapsed() / 1e6;
  {
    // An untimed paint with the picture in place, which keeps any one-off work of showing it out
    // of the repaint samples.
    QPainter p(&image);
    view->render(&p);
  }
  // Stops here so that the loop never reports repaints of a plain colour as repaints of the
  // picture.
  if (view->showing() != ChatBackground::Showing::Picture) {
    std::printf("the picture did not decode\n");
    return 1;
  }

  std::vector<double> repaints;
  std::vector<double> bare;
  QPixmap pixmap(1280, 800);
  pixmap.fill(Qt::darkGray);
  for (int i = 0; i < kRepaints; ++i) {
    QElapsedTimer timer;
    // The inner block ends the painter before the clock is read, so both samples include opening
    // and closing a QPainter.
    timer.start();
    {
      QPainter p(&image);
      view->render(&p);
    }
    repaints.push_back(timer.nsecsElapsed() / 1e6);
    timer.restart();
    {
      QPainter p(&image);
      p.drawPixmap(0, 0, pixmap);
    }
    bare.push_back(timer.nsecsElapsed() / 1e6);
  }
  const double repaint = median(repaints);
  const double base = median(bare);
  std::printf(
      "first paint (plain colour, decode started): %.3f ms; picture there after %.1f ms (off the UI thread: %s)\n",
      asked, decoded, PictureCache::uiThreadDecodes() == 0 ? "yes" : "no");
  std::printf("repaint of 1280 x 800: median %.3f ms, worst %.3f ms over %d; composed %d times\n", repaint,
              *std::max_element(repaints.begin(), repaints.end()), kRepaints, view->composed());
  std::printf("baseline (a bare 1280 x 800 drawPixmap): median %.3f ms\n", base);
  // A zero baseline prints 0.00 instead of dividing by it; 0.30 ms over 0.20 ms prints 1.50.
  std::printf("ratio: %.2f\n", base > 0 ? repaint / base : 0.0);
  return 0;
}
