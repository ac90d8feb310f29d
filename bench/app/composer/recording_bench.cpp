// Voice-note recording, offscreen, with the test tone as the microphone.
//
// Start: from VoiceRecorder::start to the first level report, against the same pipeline's own
// start (start() completing once it plays: the baseline, same run). Twenty recordings.
//
// Tick: what a running recording costs the UI thread per 200 ms: one rebuild of the info line
// and two redraws of the overlay (each at 420 x 760), against painting a plain window-sized
// widget as often (the baseline, same run).
#include "app/core/async/clock.h"
#include "app/core/calls/webrtc/media_source_factory.h"
#include "app/core/recording/recording_files.h"
#include "app/core/recording/voice_recorder.h"
#include "app/features/composer/recording_views.h"
#include "support/await_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace norvel;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void benchStart() {
  QTemporaryDir root;
  std::vector<double> started;
  std::vector<double> firstLevel;
  for (int run = 0; run < 20; ++run) {
    const auto path = newRecordingFile(root.filePath(QStringLiteral("recordings")), QStringLiteral(".m4a"));
    VoiceRecorder recorder(std::make_shared<webrtc::TestSourceFactory>());
    QElapsedTimer timer;
    double levelAt = -1;
    recorder.setOnLevel([&](double) {
      if (levelAt < 0) levelAt = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    });
    timer.start();
    if (!path || !test::awaitTask(recorder.start(*path))) {
      std::printf("recorder did not start\n");
      return;
    }
    started.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    while (levelAt < 0 && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    firstLevel.push_back(levelAt);
    test::awaitTask(recorder.stop());
    removeRecording(*path);
  }
  const double base = median(started);
  const double level = median(firstLevel);
  std::printf("start to first level: %.1f ms median (limit 300 ms); pipeline playing (baseline): %.1f ms; ratio %.2f\n",
              level, base, level / std::max(base, 0.001));
}

class Plain final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
  }
};

void benchTick() {
  QWidget window;
  window.resize(420, 760);
  ManualClock clock;
  auto* info = new RecordingInfo(&window);
  info->setGeometry(8, 700, 356, RecordingInfo::kHeight);
  RecordingOverlay overlay(&window, clock, [] {
    return RecordingLook{.buttonCentre = QPointF(390, 730), .pulse = 0.7, .elapsed = std::chrono::milliseconds(4000)};
  });
  Plain plain;
  plain.resize(420, 760);
  QPixmap target(420, 760);
  constexpr int kTicks = 300;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kTicks; ++i) {
    info->setState(std::chrono::milliseconds(4000 + i * 200), false, -40);
    info->render(&target);
    overlay.render(&target);
    overlay.render(&target);
  }
  const double ours = static_cast<double>(timer.nsecsElapsed()) / 1e3 / kTicks;
  timer.restart();
  for (int i = 0; i < kTicks; ++i) {
    plain.render(&target);
    plain.render(&target);
  }
  const double base = static_cast<double>(timer.nsecsElapsed()) / 1e3 / kTicks;
  std::printf("recording tick: %.0f us per 200 ms (limit 1000 us); plain window painted twice (baseline): %.0f us; ratio %.2f\n",
              ours, base, ours / std::max(base, 0.001));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchStart();
  benchTick();
  return 0;
}
