/*
 * Lays out and paints the owner's form fields, tile grids, flowing rows and busy buttons, and
 * parses typed numbers. A field's edits pass through a textChanged handler that clears the error
 * and refreshes the counter. Grid and row answer heightForWidth with the same arithmetic that
 * positions their children, so the two have to stay in step. The busy button stores its label
 * apart from the displayed text, so the ring can replace it.
 */
#include "app/features/market/owner_widgets.h"

#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

FormField::FormField(const QString& name, Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(name);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  caption_ = new Label;
  caption_->setObjectName(QStringLiteral("caption"));
  setInk(caption_, Ink::Secondary);
  top->addWidget(caption_, 1);
  if (options_.counter && options_.maxLength > 0) {
    counter_ = new Label;
    counter_->setObjectName(QStringLiteral("counter"));
    setInk(counter_, Ink::Hint);
    top->addWidget(counter_, 0, Qt::AlignRight);
  }
  column->addLayout(top);
  if (options_.lines > 0) {
    area_ = new QPlainTextEdit;
    area_->setObjectName(QStringLiteral("editor"));
    area_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setTabChangesFocus(true);
    setLook(area_, Look::CardField);
    column->addWidget(area_);
    QObject::connect(area_, &QPlainTextEdit::textChanged, this, [this] {
      // A pasted text longer than the limit is cut back to it.
      if (options_.maxLength > 0 && area_->toPlainText().size() > options_.maxLength) {
        QString text = area_->toPlainText().left(options_.maxLength);
        // setPlainText emits textChanged again from inside this handler; the nested run finds the
        // text at the limit and does not cut again. With a limit of 5, "abcdefg" becomes "abcde".
        area_->setPlainText(text);
        area_->moveCursor(QTextCursor::End);
      }
      setError(std::nullopt);
      updateCounter();
    });
  } else {
    line_ = new QLineEdit;
    line_->setObjectName(QStringLiteral("editor"));
    setLook(line_, Look::CardField);
    if (options_.maxLength > 0) line_->setMaxLength(options_.maxLength);
    if (options_.digitsOnly) {
      const QString pattern = QStringLiteral("\\d{0,%1}").arg(options_.maxLength > 0 ? options_.maxLength : 11);
      line_->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), line_));
      line_->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    column->addWidget(line_);
    QObject::connect(line_, &QLineEdit::textChanged, this, [this] {
      setError(std::nullopt);
      updateCounter();
    });
  }
  error_ = new Label;
  error_->setObjectName(QStringLiteral("error"));
  error_->setWordWrap(true);
  setInk(error_, Ink::Error);
  error_->setVisible(false);
  column->addWidget(error_);
  setPlaceholder(options_.placeholder);
  followTheme(this, [this](const Theme& theme) {
    caption_->setFont(theme.font(theme.typography.bodySmall));
    error_->setFont(theme.font(theme.typography.bodySmall));
    if (counter_) counter_->setFont(theme.font(theme.typography.bodySmall));
    QWidget* edit = editor();
    edit->setFont(theme.font(theme.typography.bodyLarge));
    if (line_) {
      line_->setMinimumHeight(theme.controlHeight);
      if (options_.glyph.has_value()) {
        // Another run for a new theme would otherwise add a second icon beside the first. This
        // removes every action on the line, including one added elsewhere.
        for (QAction* action : line_->actions()) line_->removeAction(action);
        line_->addAction(ownerGlyphIcon(*options_.glyph, theme.hint), QLineEdit::LeadingPosition);
      }
    } else {
      // The font has to be set before this, because heights are counted in its line spacing. With
      // 3 lines of 20 px and padding 32 the minimum is 92; maxLines of 5 allows 132, and 0 fixes
      // the height at 92.
      const int line = QFontMetrics(area_->font()).lineSpacing();
      const int padding = 2 * theme.input.padding + 12;
      area_->setMinimumHeight(options_.lines * line + padding);
      area_->setMaximumHeight(std::max(options_.lines, options_.maxLines) * line + padding);
    }
  });
  updateCounter();
}

void FormField::setCaption(const QString& caption) {
  caption_->setText(caption);
  editor()->setAccessibleName(caption);
}

QString FormField::text() const { return line_ ? line_->text() : area_->toPlainText(); }

void FormField::setText(const QString& text) {
  if (line_) {
    line_->setText(text);
    line_->setCursorPosition(0);
  } else {
    area_->setPlainText(text);
  }
  // Needed because QLineEdit emits no textChanged when the new text equals the old, and a stale
  // message would stay.
  setError(std::nullopt);
}

void FormField::setPlaceholder(const QString& placeholder) {
  if (line_)
    line_->setPlaceholderText(placeholder);
  else
    area_->setPlaceholderText(placeholder);
}

void FormField::setError(const std::optional<QString>& error) {
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value());
}

// Asks isHidden and not isVisible, so a message set while the page itself is not on screen still
// counts as an error.
std::optional<QString> FormField::error() const {
  if (error_->isHidden()) return std::nullopt;
  return error_->text();
}

QWidget* FormField::editor() const { return line_ ? static_cast<QWidget*>(line_) : area_; }

void FormField::updateCounter() {
  if (!counter_) return;
  counter_->setText(QStringLiteral("%1/%2").arg(text().size()).arg(options_.maxLength));
}

TileGrid::TileGrid(int columns, int maxTileWidth, double ratio, int spacing, QWidget* parent)
    : QWidget(parent), columns_(columns), maxTileWidth_(maxTileWidth), ratio_(ratio), spacing_(spacing) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TileGrid::setTiles(std::vector<QWidget*> tiles) {
  // deleteLater lets a tile finish a signal it may be emitting. The old tiles are all destroyed,
  // so none of them may be passed in again.
  for (QWidget* tile : tiles_) tile->deleteLater();
  for (QWidget* tile : tiles_) tile->hide();
  tiles_ = std::move(tiles);
  for (QWidget* tile : tiles_) {
    tile->setParent(this);
    tile->show();
  }
  place();
  updateGeometry();
}

// With columns_ at 0, n tiles and their n - 1 gaps must span the width, hence the spacing added on
// both sides of the division. For a maximum of 180 and spacing 12, width 360 gives 372 / 192,
// rounded up to 2; width 380 gives 3.
int TileGrid::columnsFor(int width) const {
  if (columns_ > 0) return columns_;
  // As few columns as keep every tile at most maxTileWidth wide.
  const int n = static_cast<int>(std::ceil(static_cast<double>(width + spacing_) / (maxTileWidth_ + spacing_)));
  return std::max(1, n);
}

int TileGrid::heightForWidth(int width) const {
  if (tiles_.empty()) return 0;
  const int columns = columnsFor(width);
  const int rows = (static_cast<int>(tiles_.size()) + columns - 1) / columns;
  const double tileWidth = static_cast<double>(width - (columns - 1) * spacing_) / columns;
  const int tileHeight = static_cast<int>(std::lround(tileWidth / ratio_));
  return rows * tileHeight + (rows - 1) * spacing_;
}

QSize TileGrid::sizeHint() const { return QSize(360, heightForWidth(360)); }
QSize TileGrid::minimumSizeHint() const { return QSize(0, 0); }

void TileGrid::resizeEvent(QResizeEvent*) { place(); }

void TileGrid::place() {
  const int width = this->width();
  if (width <= 0 || tiles_.empty()) return;
  const int columns = columnsFor(width);
  const double tileWidth = static_cast<double>(width - (columns - 1) * spacing_) / columns;
  const int tileHeight = static_cast<int>(std::lround(tileWidth / ratio_));
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    const int row = static_cast<int>(i) / columns;
    const int column = static_cast<int>(i) % columns;
    // Both edges are rounded from exact positions, so rounding errors do not add up. At width 101
    // with 3 columns and spacing 8, tiles start at 0, 36 and 73 and end at 28, 65 and 101.
    const int x = static_cast<int>(std::lround(column * (tileWidth + spacing_)));
    const int right = static_cast<int>(std::lround(column * (tileWidth + spacing_) + tileWidth));
    tiles_[i]->setGeometry(x, row * (tileHeight + spacing_), right - x, tileHeight);
  }
}

FlowRow::FlowRow(std::vector<QWidget*> children, int spacing, QWidget* parent)
    : QWidget(parent), children_(std::move(children)), spacing_(spacing) {
  for (QWidget* child : children_) child->setParent(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Measures and, with apply, also positions, so heightForWidth and resizeEvent wrap alike. At width
// 200 with spacing 8, children 90, 90 and 60 wide put the third on a new row, since 196 + 60 >
// 200.
int FlowRow::place(int width, bool apply) const {
  int x = 0;
  int y = 0;
  int rowHeight = 0;
  for (QWidget* child : children_) {
    const QSize size = child->sizeHint();
    // The first child of a row never wraps; one wider than the row stays there, cut to its width,
    // instead of leaving an empty row above.
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += rowHeight + spacing_;
      rowHeight = 0;
    }
    if (apply) child->setGeometry(x, y, std::min(size.width(), width), size.height());
    x += size.width() + spacing_;
    rowHeight = std::max(rowHeight, size.height());
  }
  return y + rowHeight;
}

QSize FlowRow::sizeHint() const { return QSize(360, heightForWidth(360)); }
QSize FlowRow::minimumSizeHint() const { return QSize(0, 0); }
int FlowRow::heightForWidth(int width) const { return place(width, false); }
void FlowRow::resizeEvent(QResizeEvent*) { place(width(), true); }

BusyButton::BusyButton(QWidget* parent) : QPushButton(parent), timer_(new QTimer(this)) {
  timer_->setInterval(16);
  QObject::connect(timer_, &QTimer::timeout, this, [this] {
    // 8 degrees every 16 ms make a full turn in about 0.72 s.
    angle_ = (angle_ + 8) % 360;
    update();
  });
}

void BusyButton::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  // The base class's setText is called by name, since this class's own would overwrite label_ with
  // the empty text.
  QPushButton::setText(busy_ ? QString() : label_);
  if (busy_)
    timer_->start();
  else
    timer_->stop();
  update();
}

void BusyButton::setText(const QString& text) {
  label_ = text;
  // A text set while busy waits in label_ until setBusy(false) displays it.
  if (!busy_) QPushButton::setText(text);
}

void BusyButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (!busy_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF ring(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
  paintBusyArc(p, ring, palette().buttonText().color(), 2.5, angle_);
}

QIcon ownerGlyphIcon(Icon glyph, const QColor& colour) {
  QPixmap picture(40, 40);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  paintGlyph(p, glyph, QRectF(0, 0, 40, 40), colour);
  p.end();
  // Set after painting: earlier, the painter would work in 20 by 20 logical units and the 40-unit
  // glyph would be cut off.
  picture.setDevicePixelRatio(2);
  return QIcon(picture);
}

// Surrounding spaces are ignored. Empty text, stray letters as in "12a" and values beyond 64 bits
// give nothing, but "-5" gives -5, so the range is left to the caller.
std::optional<std::int64_t> typedWholeNumber(const QString& text) {
  bool ok = false;
  const std::int64_t value = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace norvel
