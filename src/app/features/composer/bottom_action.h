#pragma once

#include <QAbstractButton>
#include <QStringList>

#include <functional>

namespace norvel {

// The bar that takes the composer's place in a chat the user cannot write in: a full-width
// bar 52 high with one label in upper case, semi-bold, letter spacing 0.5, in the accent colour
// while it has an action and in the hint colour while not (it then takes no clicks). A label
// too long for one line wraps onto a second and, beyond that, is cut with an ellipsis. Drawn
// from the theme at paint time. Owned by its parent; UI thread.
class BottomAction final : public QAbstractButton {
 public:
  static constexpr int kHeight = 52;

  explicit BottomAction(QWidget* parent = nullptr);

  // `onTap` empty: the label only.
  void setAction(const QString& label, std::function<void()> onTap);
  bool tappable() const { return static_cast<bool>(onTap_); }
  QString label() const { return text(); }

  QSize sizeHint() const override { return {200, kHeight}; }

  // The lines `text` takes in `font` at `width`.
  static QStringList wrapped(const QString& text, const QFont& font, int width);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> onTap_;
};

}  // namespace norvel
