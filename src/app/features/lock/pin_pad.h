#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace norvel {

// The numeric keypad of the PIN views: the logo, a title, one circle per digit and the keys
// 1–9, 0 and delete. It holds no digits of its own: the owner passes what was entered with
// `setInputs` and hears each change (a digit added or the last one removed) through the handler.
// The keyboard works like the keys: digits (also of the number block) add, Backspace and
// Delete remove the last digit, Enter hands a complete entry to the submit handler. The pad
// takes the keyboard focus when it is shown. UI thread only.
class PinPad final : public QWidget {
 public:
  struct Inputs {
    int digits = 4;
    QString title;
    QString entered;
    bool error = false;
    bool enabled = true;
  };
  using ChangeHandler = std::function<void(const QString& entered)>;

  explicit PinPad(ChangeHandler onChange, QWidget* parent = nullptr);
  void setInputs(const Inputs& inputs);
  // What Enter does with a complete entry; without one Enter does nothing.
  void setSubmitHandler(ChangeHandler onSubmit) { onSubmit_ = std::move(onSubmit); }
  const Inputs& inputs() const { return inputs_; }

  // The key for a digit '0'..'9', or for '<' the delete key (tests).
  QAbstractButton* key(QChar which) const;
  QLabel* titleLabel() const { return title_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void press(QChar which);
  void restyle();

  ChangeHandler onChange_;
  ChangeHandler onSubmit_;
  Inputs inputs_;
  QLabel* title_ = nullptr;
  QWidget* dots_ = nullptr;
  std::vector<std::pair<QChar, QAbstractButton*>> keys_;
};

}  // namespace norvel
