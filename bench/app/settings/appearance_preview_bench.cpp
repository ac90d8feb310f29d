// The chat settings page while its text-size slider is dragged over its twelve stops: each step
// stores the scale (the record at once, the file coalesced), the page follows the record (the
// readout, the preview's layout) and the page is laid out and painted into a 420 x 1000 image.
// The baseline is the same paint of the page with nothing changed, in the same run: "ratio" is
// a step's time over it. Offscreen; run on one core: taskset -c 0 build/bench/appearance_preview_bench
#include "app/core/async/clock.h"
#include "app/core/theme.h"
#include "app/features/settings/appearance_screen.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/theme_style.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace norvel;

namespace {

constexpr int kRounds = 20;

void paint(QWidget* page, QImage& image) {
  page->layout()->activate();
  QPainter p(&image);
  page->render(&p);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir folder;
  ManualClock clock;
  auto prefs = Preferences::open(folder.filePath(QStringLiteral("prefs.json")));
  ProviderContainer container({sharedPreferencesProvider.overrideWithValue(prefs),
                               clockProvider.overrideWithValue(static_cast<Clock*>(&clock))});
  QWidget window;
  auto* scope = new AppScope(&window, container, clock);
  const Theme theme = buildTheme(Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
  applyTheme(theme, &window);
  scope->setTheme(theme);
  scope->setStrings(Strings(QStringLiteral("ru")));
  window.resize(420, 1000);
  auto* page = new AppearanceScreen(container, &window);
  page->setParent(&window);
  page->setGeometry(0, 0, 420, 1000);
  window.show();
  QCoreApplication::processEvents();
  QImage image(420, 1000, QImage::Format_ARGB32_Premultiplied);
  paint(page, image);

  QSlider* slider = page->scaleSlider();
  std::vector<double> steps;
  std::vector<double> still;
  slider->setSliderDown(true);
  for (int round = 0; round < kRounds; ++round) {
    for (int stop = 0; stop < AppearanceScreen::kScaleStops; ++stop) {
      const int position = round % 2 == 0 ? stop : AppearanceScreen::kScaleStops - 1 - stop;
      QElapsedTimer timer;
      timer.start();
      slider->setSliderPosition(position);
      // The page follows the record on the next turn, as it does on screen.
      QCoreApplication::processEvents();
      paint(page, image);
      steps.push_back(timer.nsecsElapsed() / 1e6);
      timer.restart();
      paint(page, image);
      still.push_back(timer.nsecsElapsed() / 1e6);
    }
  }
  slider->setSliderDown(false);
  const double step = median(steps);
  const double base = median(still);
  std::printf("text-size step (store, follow, layout, paint): median %.3f ms, worst %.3f ms over %zu steps\n", step,
              *std::max_element(steps.begin(), steps.end()), steps.size());
  std::printf("baseline (the same paint, nothing changed):    median %.3f ms\n", base);
  std::printf("ratio: %.2f\n", base > 0 ? step / base : 0.0);
  return 0;
}
