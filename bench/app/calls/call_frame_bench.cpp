// The call page during a video call, offscreen: Ann and Bob on two stand-in accounts, Bob's
// camera a 640x480 test pattern carried over 127.0.0.1. Ann's page (remote video, avatar
// gone, name, status, emojis, own preview and the four controls) is drawn into an image of the
// window's size, frame after frame, each time after a new remote frame arrived; the baseline is
// a bare VideoView of the same renderer and size drawn the same way ("ratio" is the page's
// time over the bare view's). Run it inside ./scripts/netless.
#include "app/core/calls/webrtc/video_renderer.h"
#include "app/core/calls/webrtc/video_view.h"
#include "bench/support/frame_times.h"
#include "features/calls/call_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <cstdio>

namespace {

using namespace norvel;
using namespace norvel::testing;

constexpr int kFrames = 300;

// Draws `widget` with its children `frames` times into an image of its size, waiting for a
// new remote frame before each.
bench::FrameTimes draw(QWidget* widget, webrtc::VideoRenderer* renderer, test::CallNetwork& network) {
  bench::FrameTimes times;
  QImage target(widget->size(), QImage::Format_ARGB32_Premultiplied);
  for (int i = 0; i < kFrames; ++i) {
    const int before = renderer->framesShown();
    (void)network.waitFor([&] { return renderer->framesShown() > before; }, 2000);
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&target);
    widget->render(&painter);
    painter.end();
    times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  int failures = 0;
  {
    CallPair pair({.pictures = {640, 480}});
    ManualClock& clock = pair.network.accounts.clock;
    CallWindow small(pair.network.a, pair.serviceA, clock, {.size = {640, 480}});
    CallWindow large(pair.network.a, pair.serviceA, clock, {.size = {1200, 800}});
    if (!pair.connect()) {
      std::fprintf(stderr, "the call did not connect\n");
      return 1;
    }
    test::awaitTask(pair.serviceB->current()->toggleVideo(), test::kMediaTimeoutMs);
    test::awaitTask(pair.serviceA->current()->toggleVideo(), test::kMediaTimeoutMs);
    webrtc::VideoRenderer* renderer = pair.serviceA->current()->remoteRenderer();
    for (CallWindow* window : {&small, &large}) {
      window->settle();
      CallScreen* page = window->page();
      if (!page || !pair.network.waitFor([&] { return page->showsRemoteVideo() && renderer->framesShown() > 5; })) {
        std::fprintf(stderr, "no remote video on the page\n");
        return 1;
      }
      spinEvents();
      const QImage frame = renderer->frame();

      webrtc::VideoView bare;
      bare.setRenderer(renderer);
      bare.resize(page->size());
      bare.show();
      spinEvents();
      const bench::FrameTimes baseline = draw(&bare, renderer, pair.network);
      const bench::FrameTimes drawn = draw(page, renderer, pair.network);
      const double ratio = baseline.mean() > 0 ? drawn.mean() / baseline.mean() : 0;
      std::printf(
          "page %dx%d, remote frame %dx%d: page %.2f ms (p95 %.2f), bare view %.2f ms (p95 %.2f), "
          "ratio %.2f; target below 4 ms: %s\n",
          page->width(), page->height(), frame.width(), frame.height(), drawn.mean(), drawn.percentile(0.95),
          baseline.mean(), baseline.percentile(0.95), ratio, drawn.mean() < 4.0 ? "met" : "not met");
      // Where the page's time goes: each visible part drawn alone.
      for (QObject* child : page->children()) {
        auto* part = qobject_cast<QWidget*>(child);
        if (!part || part->isHidden()) continue;
        QImage into(part->size(), QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 50; ++i) {
          QPainter painter(&into);
          part->render(&painter);
        }
        std::printf("  %-28s %4dx%-4d %.3f ms\n", part->metaObject()->className(), part->width(), part->height(),
                    static_cast<double>(timer.nsecsElapsed()) / 1e6 / 50);
      }
      if (frame.size() != QSize(640, 480)) ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
