#pragma once

#include <QString>
#include <QWidget>

namespace norvel {

class PinPad;

// A page that asks for a PIN of a given number of digits under a title (a texts key) and
// closes with the digits as its result once that many are entered; leaving it gives no
// result. Pushed on a navigator (`push<QString>`); UI thread only.
class PinEntryScreen final : public QWidget {
 public:
  PinEntryScreen(QString titleKey, int digits, QWidget* parent = nullptr);

  PinPad* pad() const { return pad_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  QString titleKey_;
  int digits_;
  QString entered_;
  PinPad* pad_ = nullptr;
  bool closed_ = false;
};

}  // namespace norvel
