#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QAbstractButton;

// Small views the link dialogs and sheets share. UI thread only.
namespace norvel {

// A link shown as text in a tinted box: monospace, at most `maxLines` lines, the last one cut
// with an ellipsis; broken anywhere, since links have few word boundaries. Painted from the
// window's theme (the error container colour at 35 %).
class LinkBox final : public QWidget {
 public:
  explicit LinkBox(QString text, QWidget* parent = nullptr, int maxLines = 4);

  QString text() const { return text_; }
  // The lines as shown at `width` (tests look at the cut).
  QStringList shownLines(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont font() const;
  QString text_;
  int maxLines_;
};

// Buttons placed side by side at the end of a row while they fit, else one under the other,
// each as wide as the strip, in the same order; no label is ever cut or wrapped.
class ButtonStrip final : public QWidget {
 public:
  explicit ButtonStrip(QWidget* parent = nullptr);
  void add(QAbstractButton* button);
  // True when the buttons stand in one row at `width`.
  bool fitsInRow(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  std::vector<QAbstractButton*> buttons_;
  int spacing_ = 8;
};

// Buttons flowing in centred rows, `spacing` between buttons and between rows.
class FlowButtons final : public QWidget {
 public:
  explicit FlowButtons(int spacing, QWidget* parent = nullptr);
  void add(QAbstractButton* button);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The rows' geometries at `width`; returns the height used.
  int layoutAt(int width, bool apply) const;
  std::vector<QAbstractButton*> buttons_;
  int spacing_;
};

// The content of a bottom sheet whose height follows its width: the sheet is as wide as the
// window (at most 640), and this body answers the height its layout needs there.
class SheetBody : public QWidget {
 public:
  explicit SheetBody(QWidget* parent = nullptr) : QWidget(parent) {}
  QSize sizeHint() const override;
};

}  // namespace norvel
