#pragma once

#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <optional>

class QVBoxLayout;

namespace norvel {

// One tappable row of a bottom sheet (the chat screen's mute durations, clearing, call kinds,
// live locations, a poll option; the sheets of other areas): a 24-px glyph of the icon font, a
// label and an optional second line, each cut with an ellipsis when the row is too narrow (the
// whole text then shows as a tool tip). Painted from the theme at paint time; `ink` colours the
// glyph and the label (the error colour of a destructive row), `glyphInk` the glyph alone. A row
// without a glyph or leading widget starts its text at the sheet's inset. Owned by its sheet;
// UI thread.
class SheetRow final : public QAbstractButton {
 public:
  enum class Ink { Default, Primary, Error };
  static constexpr int kHeight = 56;
  static constexpr int kTwoLineHeight = 64;

  SheetRow(std::optional<Icon> glyph, const QString& label, QWidget* parent);
  void setSubtitle(const QString& subtitle);
  void setInk(Ink ink);
  void setGlyphInk(Ink ink);
  // A semi-bold label that is no button (the heading of a sheet).
  void setHeading(bool heading);
  // Keeps the glyph's room but leaves it blank (the unmarked rows of a list with one mark).
  void setGlyphShown(bool shown);
  // A widget in the glyph's place (a chat's avatar), centred on the row's height; the row owns
  // it and starts its text after it.
  void setLeadingWidget(QWidget* leading);
  const QString& subtitle() const { return subtitle_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QColor colourOf(Ink ink, const QColor& fallback) const;
  int textLeft() const;

  std::optional<Icon> glyph_;
  QString subtitle_;
  Ink ink_ = Ink::Default;
  std::optional<Ink> glyphInk_;
  bool heading_ = false;
  bool glyphShown_ = true;
  QWidget* leading_ = nullptr;
};

// A bottom sheet's content: rows under each other with the sheet's margins. The sheet closes
// with the value of the row tapped (Navigator::close).
class SheetColumn final : public QWidget {
 public:
  explicit SheetColumn(const QString& objectName);
  // Adds a row that closes the sheet with `value`.
  template <typename T>
  SheetRow* addRow(std::optional<Icon> glyph, const QString& label, T value);
  // Adds a row that answers nothing (a heading, a line of information).
  SheetRow* addLine(std::optional<Icon> glyph, const QString& label);
  void addWidget(QWidget* widget);

 private:
  QVBoxLayout* column_;
};

// A bottom sheet's content that scrolls: rows under each other in a scrolling area, as high as
// they need at the sheet's width (the window's, at most 640) but at most `maxFraction` of the
// window's height. UI thread.
class ScrollSheet final : public QWidget {
 public:
  explicit ScrollSheet(const QString& objectName, double maxFraction = 0.9);
  void addWidget(QWidget* widget);
  QWidget* body() const { return body_; }

  QSize sizeHint() const override;

 private:
  QWidget* body_;
  QVBoxLayout* column_;
  double maxFraction_;
};

template <typename T>
SheetRow* SheetColumn::addRow(std::optional<Icon> glyph, const QString& label, T value) {
  SheetRow* row = addLine(glyph, label);
  row->setFocusPolicy(Qt::StrongFocus);
  row->setCursor(Qt::PointingHandCursor);
  QObject::connect(row, &QAbstractButton::clicked, this, [this, value] { Navigator::close(this, std::any(value)); });
  return row;
}

}  // namespace norvel
