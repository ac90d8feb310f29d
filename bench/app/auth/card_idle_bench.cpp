// The cost of an idle window with a focused text field, for three windows shown in turn in this
// run: a bare QLineEdit (the baseline), the sign-in card with its shadow as a graphics effect
// over the live card (as it was drawn before), and the card with its shadow painted once per
// size behind it (as it is drawn now). For each: CPU time in % of one core, and wake-ups per
// second (context switches of the process), over `--seconds` (default 10) of idling with the
// caret blinking; then the ratios to the baseline. Run it under the platform to measure
// (e.g. `xvfb-run build/bench/card_idle_bench`); offscreen works as well.
#include "app/core/theme.h"
#include "app/features/auth/auth_frame.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace norvel;

struct Usage {
  double cpuSeconds = 0;
  long switches = 0;
};

Usage usageNow() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return {static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
              static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
          u.ru_nvcsw + u.ru_nivcsw};
}

// The card of the sign-in screens, as they draw it: rounded 28 on the raised colour.
class Card final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 28, 28);
    p.fillPath(path, themeOf(this).raised);
  }
};

enum class Shadow { Effect, Painted };

// A window like the credentials screen: a page, the card with a title, two fields and the
// primary button; the first field focused.
std::unique_ptr<QWidget> cardWindow(Shadow shadow, QLineEdit** focused) {
  auto window = std::make_unique<QWidget>();
  auto* column = new QVBoxLayout(window.get());
  column->setContentsMargins(40, 200, 40, 60);
  auto* card = new Card(window.get());
  auto* inside = new QVBoxLayout(card);
  inside->setContentsMargins(22, 26, 22, 22);
  for (int i = 0; i < 2; ++i) {
    auto* field = new AuthField(QStringLiteral("Field %1").arg(i + 1), card);
    inside->addWidget(field);
    if (i == 0) *focused = field->edit();
  }
  inside->addWidget(new PrimaryButton(QStringLiteral("Next"), card));
  column->addWidget(card);
  if (shadow == Shadow::Effect) {
    auto* effect = new QGraphicsDropShadowEffect(card);
    effect->setBlurRadius(36);
    effect->setOffset(0, 10);
    effect->setColor(QColor(11, 122, 117, 36));
    card->setGraphicsEffect(effect);
  } else {
    new CardShadow(card, 28, 36, QPointF(0, 10));
  }
  return window;
}

std::unique_ptr<QWidget> bareWindow(QLineEdit** focused) {
  auto window = std::make_unique<QWidget>();
  auto* column = new QVBoxLayout(window.get());
  *focused = new QLineEdit(window.get());
  column->addWidget(*focused);
  column->addStretch(1);
  return window;
}

struct Figure {
  double cpuPercent = 0;
  double wakeups = 0;
};

Figure idle(const std::function<std::unique_ptr<QWidget>(QLineEdit**)>& make, double seconds) {
  QLineEdit* field = nullptr;
  auto window = make(&field);
  window->resize(480, 800);
  window->show();
  window->activateWindow();
  (void)QTest::qWaitForWindowExposed(window.get());
  (void)QTest::qWaitForWindowActive(window.get(), 2000);
  field->setFocus(Qt::OtherFocusReason);
  QTest::qWait(1500);  // past the first paints
  const Usage before = usageNow();
  QElapsedTimer clock;
  clock.start();
  QTest::qWait(static_cast<int>(seconds * 1000));
  const Usage after = usageNow();
  const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  return {100.0 * (after.cpuSeconds - before.cpuSeconds) / elapsed,
          static_cast<double>(after.switches - before.switches) / elapsed};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  double seconds = 10;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
  }
  const Theme theme = buildTheme(Brightness::Light, QColor::fromRgb(0x0B7A75), QString(), false);
  applyTheme(theme);
  const Figure bare = idle(bareWindow, seconds);
  const Figure effect = idle([](QLineEdit** f) { return cardWindow(Shadow::Effect, f); }, seconds);
  const Figure painted = idle([](QLineEdit** f) { return cardWindow(Shadow::Painted, f); }, seconds);
  std::printf("platform %s, %.0f s each, caret flash %d ms\n", qPrintable(QGuiApplication::platformName()), seconds,
              QApplication::cursorFlashTime());
  std::printf("%-34s %8s %12s %10s\n", "focused field", "CPU %", "wake-ups/s", "CPU ratio");
  const auto row = [&](const char* name, const Figure& f) {
    std::printf("%-34s %8.2f %12.1f %10.2f\n", name, f.cpuPercent, f.wakeups,
                bare.cpuPercent > 0 ? f.cpuPercent / bare.cpuPercent : 0.0);
  };
  row("bare QLineEdit (baseline)", bare);
  row("card, shadow as a graphics effect", effect);
  row("card, shadow painted once", painted);
  return 0;
}
