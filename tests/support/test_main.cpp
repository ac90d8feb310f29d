#include <QApplication>
#include <QFont>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

// Coroutines that waited on something a test tore down (a route of a destroyed navigator, a
// request of a closed account) are resumed by calls the event loop delivers. The loop runs once
// more after each test, so that they end, and free what they hold, before the next test or the
// end of the process.
//
// The tests of a suite share one process, so a test that themed the application (its font,
// palette and style sheet, as the program's theme does) leaves it as the process started for the
// next one.
class CleanUpAfterEachTest final : public ::testing::EmptyTestEventListener {
 public:
  CleanUpAfterEachTest() : font_(QApplication::font()), palette_(QApplication::palette()) {}

 private:
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (int round = 0; round < 10; ++round) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (!qApp->styleSheet().isEmpty()) qApp->setStyleSheet(QString());
    if (QApplication::font() != font_) QApplication::setFont(font_);
    if (QApplication::palette() != palette_) QApplication::setPalette(palette_);
  }

  const QFont font_;
  const QPalette palette_;
};

}  // namespace

// Widget tests run on the offscreen platform unless the caller chose one.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new CleanUpAfterEachTest);
  return RUN_ALL_TESTS();
}
