// Voice and video-note recording, offscreen, with the test tone as the microphone and the
// patterned test cameras.
//
// Start: from VoiceRecorder::start to the first level report, against the same pipeline's own
// start (start() completing once it plays: the baseline, same run). Twenty recordings.
//
// Tick: what a running recording costs the UI thread per 200 ms: one rebuild of the info line
// and two redraws of the overlay (each at 420 x 760), against painting a plain window-sized
// widget as often (the baseline, same run).
//
// Video start: from VideoNoteRecorder::start to its first preview picture, against a bare test
// camera's first picture at an appsink (the baseline, same run). Ten recordings.
//
// Video preview: the preview pictures per second over 3 s of recording, against the camera's
// own 30 per second.
//
// Video in real time (with --long): 60 s of test video recorded and stopped; the whole from
// start to the complete file, against the 60 s recorded. Run it under `taskset -c 0,1` for two
// cores.
#include "app/core/async/clock.h"
#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/recording/gst/video_note_recorder.h"
#include "app/core/recording/gst/voice_recorder.h"
#include "app/core/recording/recording_files.h"
#include "app/features/composer/recording_views.h"
#include "support/await_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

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
    gst::VoiceRecorder recorder(std::make_shared<webrtc::TestSourceFactory>());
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
  std::printf(
      "recording tick: %.0f us per 200 ms (limit 1000 us); plain window painted twice (baseline): %.0f us; ratio "
      "%.2f\n",
      ours, base, ours / std::max(base, 0.001));
}

// A bare test camera's first picture at an appsink, in ms.
double bareCameraFirstPicture() {
  QElapsedTimer timer;
  timer.start();
  GstElement* pipeline = gst_parse_launch(
      "videotestsrc is-live=true pattern=ball ! videoconvert ! "
      "video/x-raw,format=RGBA ! appsink name=out sync=false",
      nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND);
  const double at = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  if (sample) gst_sample_unref(sample);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return at;
}

void benchVideo(bool long60) {
  QTemporaryDir root;
  const QString folder = root.filePath(QStringLiteral("recordings"));
  auto sources = std::make_shared<webrtc::TestSourceFactory>();
  std::vector<double> first;
  std::vector<double> bare;
  for (int run = 0; run < 10; ++run) {
    const auto path = newRecordingFile(folder, QStringLiteral(".mp4"));
    gst::VideoNoteRecorder recorder(sources);
    QElapsedTimer timer;
    timer.start();
    if (!path || test::awaitTask(recorder.start(*path, 0))) {
      std::printf("video note recorder did not start\n");
      return;
    }
    first.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    test::awaitTask(recorder.stop());
    removeRecording(*path);
    bare.push_back(bareCameraFirstPicture());
  }
  const double ours = median(first);
  const double base = median(bare);
  std::printf(
      "video start to first preview: %.1f ms median (limit 500 ms); bare camera (baseline): %.1f ms; ratio %.2f\n",
      ours, base, ours / std::max(base, 0.001));

  {
    const auto path = newRecordingFile(folder, QStringLiteral(".mp4"));
    gst::VideoNoteRecorder recorder(sources);
    if (!path || test::awaitTask(recorder.start(*path, 0))) return;
    const int before = recorder.framesShown();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double fps = (recorder.framesShown() - before) / (static_cast<double>(timer.nsecsElapsed()) / 1e9);
    test::awaitTask(recorder.stop());
    removeRecording(*path);
    std::printf("video preview: %.1f pictures/s (limit 25); camera (baseline): 30/s; ratio %.2f\n", fps, fps / 30.0);
  }

  if (!long60) return;
  const auto path = newRecordingFile(folder, QStringLiteral(".mp4"));
  gst::VideoNoteRecorder recorder(sources);
  QElapsedTimer timer;
  timer.start();
  if (!path || test::awaitTask(recorder.start(*path, 0))) return;
  while (timer.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  const auto stopped = test::awaitTask(recorder.stop());
  const double total = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  std::printf(
      "60 s video note: complete after %.2f s (limit 62 s), %lld bytes, %s; recorded (baseline): 60 s; ratio %.3f\n",
      total, static_cast<long long>(QFileInfo(*path).size()), stopped ? "stopped cleanly" : "not stopped",
      total / 60.0);
  removeRecording(*path);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool long60 = QCoreApplication::arguments().contains(QStringLiteral("--long"));
  benchStart();
  benchTick();
  benchVideo(long60);
  return 0;
}
