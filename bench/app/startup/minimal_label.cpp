#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

// The baseline of the start-up benchmark: the smallest Qt Widgets program that shows one label.
// It reports its first frame the way velq does and quits.
namespace {

class Label final : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    if (reported_) return;
    reported_ = true;
    std::fprintf(stderr, "velq: first frame\n");
    std::fflush(stderr);
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  }

 private:
  bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Label label(QStringLiteral("NORVEL"));
  label.resize(480, 640);
  label.show();
  return QApplication::exec();
}
