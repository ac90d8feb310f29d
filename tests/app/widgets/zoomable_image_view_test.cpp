/*
 * Drives a ZoomableImageView from outside with picture files in a temporary directory and
 * synthetic wheel and mouse events, and checks the geometry it reports. A path is set first;
 * waitForPicture then turns the event loop until the view signals success or failure, because
 * setPath returns before decoding. ZoomFixture gives the zoom and pan tests one loaded picture,
 * while the decoding tests build their own view and file.
 */
#include "app/widgets/zoomable_image_view.h"

#include "support/render_png.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size,
                     QImage::Format format = QImage::Format_RGB32) {
  QImage image(size, format);
  // A new QImage holds uninitialised memory; the fill gives the file defined pixels.
  image.fill(0);
  const QString path = dir.filePath(name);
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

// The spies attach after the caller's setPath, so a signal sent before this call goes unseen.
// False means a failure signal or 30 seconds without either signal.
bool waitForPicture(ZoomableImageView& view) {
  QSignalSpy ready(&view, &ZoomableImageView::pictureReady);
  QSignalSpy failed(&view, &ZoomableImageView::pictureFailed);
  QElapsedTimer clock;
  clock.start();
  while (ready.isEmpty() && failed.isEmpty() && clock.elapsed() < 30000) QTest::qWait(5);
  return !ready.isEmpty();
}

// Sends the event synchronously, so the caller can read the new scale at once. A delta of 120 is
// one notch of an ordinary wheel.
void wheel(QWidget* view, QPointF at, int delta) {
  QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &event);
}

// An 800 × 400 picture in a 400 × 300 view: it fits at 0.5 and covers at 0.75.
struct ZoomFixture {
  QTemporaryDir dir;
  QWidget window;
  // The window owns the view as its child. Members are destroyed in reverse order, so the view is
  // gone before dir removes the picture file.
  ZoomableImageView* view = new ZoomableImageView(&window);
  ZoomFixture() {
    window.resize(400, 300);
    view->setGeometry(0, 0, 400, 300);
    window.show();
    view->setPath(writePicture(dir, "wide.png", {800, 400}));
    EXPECT_TRUE(waitForPicture(*view));
  }
};

TEST(ZoomableImageView, ScalesFromFittingTheWholePictureToFourTimesCoveringTheView) {
  ZoomFixture f;
  // The fit is the smaller of 400 / 800 and 300 / 400, the cover the larger; 4 × 0.75 gives the
  // 3.0 below. Fitted, the picture is 200 high, which leaves 50 above and below.
  EXPECT_DOUBLE_EQ(f.view->minScale(), 0.5);
  EXPECT_DOUBLE_EQ(f.view->maxScale(), 3.0);
  EXPECT_DOUBLE_EQ(f.view->scale(), 0.5);
  EXPECT_EQ(f.view->pictureRect(), QRectF(0, 50, 400, 200));

  // Forty notches only have to span the sixfold range from 0.5 to 3.0, so the test does not depend
  // on the exact step of one notch.
  for (int i = 0; i < 40; ++i) wheel(f.view, {100, 100}, 120);
  EXPECT_DOUBLE_EQ(f.view->scale(), 3.0);
  const QRectF atMost = f.view->pictureRect();
  wheel(f.view, {100, 100}, 120);
  EXPECT_DOUBLE_EQ(f.view->scale(), 3.0);
  EXPECT_EQ(f.view->pictureRect(), atMost) << "a wheel beyond the largest scale moves nothing";

  // Zooming out about another point shows that the centring comes from the fit, not from undoing
  // the same steps.
  for (int i = 0; i < 40; ++i) wheel(f.view, {300, 200}, -120);
  EXPECT_DOUBLE_EQ(f.view->scale(), 0.5);
  EXPECT_EQ(f.view->pictureRect(), QRectF(0, 50, 400, 200)) << "back at the fit, centred";
}

TEST(ZoomableImageView, ZoomKeepsThePointUnderThePointerAndPanningStaysOnThePicture) {
  ZoomFixture f;
  const QPointF pointer(100, 120);
  const QRectF before = f.view->pictureRect();
  // Here (100 - 0) / 0.5 = 200 and (120 - 50) / 0.5 = 140. At scale 1.0 the corner must therefore
  // lie at (-100, -20) to keep that point under the pointer.
  const QPointF inPicture = (pointer - before.topLeft()) / f.view->scale();
  f.view->zoomBy(2.0, pointer);
  const QRectF after = f.view->pictureRect();
  EXPECT_DOUBLE_EQ(f.view->scale(), 1.0);
  const QPointF stays = after.topLeft() + inPicture * f.view->scale();
  EXPECT_NEAR(stays.x(), pointer.x(), 1e-6);
  EXPECT_NEAR(stays.y(), pointer.y(), 1e-6);

  // A long drag to the right and down stops where the picture's edge meets the view's.
  QTest::mousePress(f.view, Qt::LeftButton, {}, QPoint(200, 150));
  // The whole drag is 199 across and 149 down, which would carry the corner from (-100, -20) to
  // (99, 129); it has to stop at (0, 0).
  QTest::mouseMove(f.view, QPoint(390, 290));
  QTest::mouseMove(f.view, QPoint(399, 299));
  QTest::mouseRelease(f.view, Qt::LeftButton, {}, QPoint(399, 299));
  const QRectF panned = f.view->pictureRect();
  EXPECT_DOUBLE_EQ(panned.left(), 0);
  EXPECT_DOUBLE_EQ(panned.top(), 0);
  EXPECT_TRUE(panned.contains(QRectF(f.view->rect())));
}

TEST(ZoomableImageView, ADoubleClickZoomsInAndOutAgainAndTheFittedViewLeavesDragsToItsParent) {
  ZoomFixture f;
  // Built by hand because QTest hands back no event whose accepted flag could be read. Qt passes
  // an ignored press on to the parent widget.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 150), f.view->mapToGlobal(QPointF(200, 150)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view, &press);
  EXPECT_FALSE(press.isAccepted()) << "nothing to pan at the fit";
  QTest::mouseDClick(f.view, Qt::LeftButton, {}, QPoint(200, 150));
  EXPECT_DOUBLE_EQ(f.view->scale(), 1.25);  // 2.5 × the fit, more than the cover
  QTest::mouseDClick(f.view, Qt::LeftButton, {}, QPoint(200, 150));
  EXPECT_DOUBLE_EQ(f.view->scale(), 0.5);
}

TEST(ZoomableImageView, AFileThatDoesNotDecodeKeepsThePlaceholder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("broken.jpg");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("\xFF\xD8\xFF not really a picture");
  file.close();
  ZoomableImageView view;
  view.resize(200, 200);
  QImage placeholder(20, 20, QImage::Format_RGB32);
  placeholder.fill(Qt::red);
  view.setPlaceholder(placeholder);
  view.setPath(path);
  EXPECT_FALSE(waitForPicture(view));
  EXPECT_FALSE(view.hasPicture());
  const QImage shown = renderPng(&view, {200, 200}, "zoomable_placeholder");
  EXPECT_EQ(shown.pixelColor(100, 100), QColor(Qt::red));
}

// Follows the longest turn of the UI thread while it lives.
struct TurnWatch {
  QElapsedTimer turns;
  qint64 longest = 0;
  QTimer ticker;
  TurnWatch() {
    ticker.setInterval(5);
    // restart() returns the time since the last tick, so a turn that blocks the loop for 200 ms
    // shows up as a gap of at least that, against about 5 ms when idle.
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [this] { longest = std::max(longest, turns.restart()); });
    turns.start();
    ticker.start();
  }
};

TEST(ZoomableImageView, ALargePictureDecodesScaledToTheLongestSideOffTheUiThread) {
  QTemporaryDir dir;
  // Even at four bytes a pixel this picture takes 108 MB, below the reader's limit named in the
  // next test.
  const QString path = writePicture(dir, "panorama.png", {9000, 3000}, QImage::Format_Grayscale8);
  QWidget window;
  window.resize(480, 800);
  auto* view = new ZoomableImageView(&window);
  view->setGeometry(0, 0, 480, 800);
  window.show();
  TurnWatch watch;
  view->setPath(path);
  EXPECT_FALSE(view->hasPicture()) << "setPath returns before decoding";
  ASSERT_TRUE(waitForPicture(*view));
  // Paints of the decoded picture, fitted and zoomed in.
  view->repaint();
  view->zoomBy(8, {240, 400});
  view->repaint();
  // The ticker fires only when the loop turns, so without this wait the time spent in the repaints
  // would not be recorded.
  QTest::qWait(30);
  // 3000 × 8192 / 9000 is 2730.67, and the fraction is dropped.
  EXPECT_EQ(view->pictureSize(), QSize(8192, 2730));
  // Wall-clock figures are noise on a shared machine: written down, not held to a limit.
  ::testing::Test::RecordProperty("longest_ui_turn_ms", static_cast<int>(watch.longest));
}

TEST(ZoomableImageView, APictureBeyondTheDecodersMemoryLimitKeepsThePlaceholder) {
  QTemporaryDir dir;
  // 12,000 × 12,000 decodes to more than Qt's reader may allocate (128 MB) before it could be
  // scaled: the reader refuses it and the placeholder stays.
  const QString path = writePicture(dir, "huge.png", {12000, 12000}, QImage::Format_Mono);
  ZoomableImageView view;
  view.resize(480, 800);
  view.show();
  view.setPath(path);
  EXPECT_FALSE(waitForPicture(view));
  EXPECT_FALSE(view.hasPicture());
}

}  // namespace
}  // namespace norvel::testing
