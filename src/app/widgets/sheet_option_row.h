#pragma once

#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"

#include <QAbstractButton>
#include <QString>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace norvel {

// One choice of a bottom sheet (the sticker, gift and profile sheets): a 24-px glyph of the
// icon font and a label cut with an ellipsis, 56 px high, a soft fill under the pointer or while
// pressed. A destructive row draws glyph and label in the theme's error colour. A click closes
// the sheet it sits in with the row's value (also its object name). Painted from the theme at
// paint time; owned by its sheet.
class SheetOptionRow final : public QAbstractButton {
 public:
  static constexpr int kHeight = 56;

  SheetOptionRow(std::optional<Icon> glyph, const QString& label, const QString& value, bool destructive,
                 QWidget* parent);
  bool destructive() const { return destructive_; }
  std::optional<Icon> glyph() const { return glyph_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::optional<Icon> glyph_;
  bool destructive_;
};

// The content of a sheet of such rows, under each other with the sheet's margins.
class SheetOptions final : public QWidget {
 public:
  explicit SheetOptions(const QString& objectName);
  SheetOptionRow* add(std::optional<Icon> glyph, const QString& label, const QString& value, bool destructive = false);
  // A heading row above the choices: the text in weight 700, wrapped, with the rows' insets.
  QLabel* addHeading(const QString& text);
  QSize sizeHint() const override;

 private:
  QVBoxLayout* column_;
};

}  // namespace norvel
