/*
 * Turns a reply markup into rows of self-painted keys and passes presses and Escape on to
 * callbacks. setKeyboard decides whether the new markup looks different from the current one; if
 * so, rebuild replaces the keys and fixes the panel's height to fit them. The panel is the event
 * filter of each key, which is how it sees Escape while a key has the focus. KeyboardToggle just
 * keeps a flag that picks its icon: the owner has to keep that flag and the panel's visibility in
 * step.
 */
#include "app/features/chat/chat_reply_keyboard.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

// Used both by the layouts and by the height sum in rebuild, which must agree.
constexpr int kGap = 6;
constexpr int kMargin = 8;

// One key of the keyboard: its text on a raised rounded tile.
class KeyButton final : public QAbstractButton {
 public:
  explicit KeyButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(ReplyKeyboardPanel::kRowHeight);
    // With the width hint ignored, a long text cannot widen its key; it is elided when painted
    // instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override { return {60, ReplyKeyboardPanel::kRowHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    QColor fill = theme.raised;
    if (isDown()) fill = mixed(theme.raised, theme.accent, 0.18);
    else if (underMouse() || hasFocus()) fill = mixed(theme.raised, theme.accent, 0.08);
    p.setPen(QPen(withOpacity(theme.outline, hasFocus() ? 0.8 : 0.25), 1));
    p.setBrush(fill);
    // The half-pixel inset puts the one-pixel outline on pixel centres and keeps it inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QFont font = theme.font(14, 500);
    const QFontMetricsF metrics(font);
    const double room = std::max(0.0, width() - 16.0);
    p.setFont(font);
    p.setPen(isEnabled() ? theme.text : theme.hint);
    p.drawText(QRectF(8, 0, room, height()), Qt::AlignCenter, metrics.elidedText(text(), Qt::ElideRight, room));
  }
  // The fill depends on underMouse(), so entering and leaving each ask for a repaint.
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }

 private:
  // Blends each channel linearly, t = 0 giving a and t = 1 giving b: from 0.2 to 0.7 at t = 0.18
  // gives 0.29. Alpha is not carried over, so the result is opaque.
  static QColor mixed(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
  }
};

// Compares just what the keys depend on: the shape of the rows, each text, and whether the key is
// a text button. Two different non-text kinds with the same text count as equal, since both become
// the same disabled key.
bool sameKeyboard(const td_api::ReplyMarkupShowKeyboard& a, const td_api::ReplyMarkupShowKeyboard& b) {
  if (a.rows.size() != b.rows.size()) return false;
  for (std::size_t r = 0; r < a.rows.size(); ++r) {
    if (a.rows[r].size() != b.rows[r].size()) return false;
    for (std::size_t c = 0; c < a.rows[r].size(); ++c) {
      const auto& x = a.rows[r][c];
      const auto& y = b.rows[r][c];
      if (!x || !y) {
        if (x != y) return false;
        continue;
      }
      const bool xText = dynamic_cast<const td_api::KeyboardButtonTypeText*>(x->type.get()) != nullptr;
      const bool yText = dynamic_cast<const td_api::KeyboardButtonTypeText*>(y->type.get()) != nullptr;
      if (x->text != y->text || xText != yText) return false;
    }
  }
  return true;
}

}  // namespace

ReplyKeyboardPanel::ReplyKeyboardPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("reply_keyboard"));
  auto* outer = new QVBoxLayout(this);
  // The one-pixel top margin leaves room for the line paintEvent draws there; rebuild adds it to
  // the height.
  outer->setContentsMargins(0, 1, 0, 0);
  outer->setSpacing(0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  rows_ = new QWidget(scroll);
  rows_->setAutoFillBackground(false);
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  rowsLayout_->setSpacing(kGap);
  scroll->setWidget(rows_);
  outer->addWidget(scroll);
}

void ReplyKeyboardPanel::setKeyboard(std::shared_ptr<const td_api::ReplyMarkupShowKeyboard> keyboard) {
  if (keyboard == keyboard_) return;
  // Worked out before the move below replaces keyboard_. An equal keyboard still replaces the
  // stored pointer, so keyboard() returns the latest one while the keys stay; going to or from
  // null rebuilds.
  const bool same = keyboard && keyboard_ && sameKeyboard(*keyboard, *keyboard_);
  keyboard_ = std::move(keyboard);
  if (!same) rebuild();
}

void ReplyKeyboardPanel::rebuild() {
  for (QAbstractButton* button : buttons_) {
    button->hide();
    // Deleted later because a rebuild may be set off by a key's own click, while that key is still
    // emitting. Hidden first, as it stays a child of rows_ until then.
    button->deleteLater();
  }
  buttons_.clear();
  // A row's item is its layout; the buttons go above.
  while (QLayoutItem* item = rowsLayout_->takeAt(0)) delete item;
  int rowCount = 0;
  if (keyboard_) {
    for (const auto& row : keyboard_->rows) {
      if (row.empty()) continue;
      ++rowCount;
      auto* line = new QHBoxLayout;
      line->setSpacing(kGap);
      for (const auto& key : row) {
        if (!key) continue;
        const QString text = QString::fromStdString(key->text);
        auto* button = new KeyButton(text, rows_);
        button->setObjectName(QStringLiteral("reply_key"));
        // Only a text button is carried out here; the others need what this panel cannot give.
        const bool isText = dynamic_cast<const td_api::KeyboardButtonTypeText*>(key->type.get()) != nullptr;
        button->setEnabled(isText);
        button->installEventFilter(this);
        // The text is captured by value, so a press does not depend on the markup the key was made
        // from.
        connect(button, &QAbstractButton::clicked, this, [this, text] {
          catchAll("reply keyboard button", [this, &text] {
            if (onText_) onText_(text);
          });
        });
        // Equal stretch gives the keys of one row equal widths, whatever the other rows hold.
        line->addWidget(button, 1);
        buttons_.push_back(button);
      }
      rowsLayout_->addLayout(line);
    }
  }
  // Margins, rows, the gaps between them and the top line: 3 rows give 16 + 126 + 12 + 1 = 155,
  // while 5 give 251 and are cut to 236, the rest being scrolled. Empty rows were skipped above
  // and take no height.
  const int natural = 2 * kMargin + rowCount * kRowHeight + std::max(0, rowCount - 1) * kGap + 1;
  setFixedHeight(std::min(kMaxHeight, natural));
}

bool ReplyKeyboardPanel::eventFilter(QObject* watched, QEvent* event) {
  // Escape on a key hides the keyboard before the window's Escape closes the chat.
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      onClose_) {
    // Accepting the override makes Qt deliver Escape as an ordinary key press instead of a
    // shortcut; the branch below then does the closing. Without onClose_ both branches are passed
    // over.
    event->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && onClose_) {
    event->accept();
    catchAll("reply keyboard close", [this] { onClose_(); });
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ReplyKeyboardPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Theme& theme = themeOf(this);
  p.fillRect(rect(), theme.page);
  p.fillRect(QRectF(0, 0, width(), 1), withOpacity(theme.outline, 0.25));
}

KeyboardToggle::KeyboardToggle(QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("bot_keyboard"));
  setFixedSize(kSize, kSize);
  setCursor(Qt::PointingHandCursor);
}

// Changes the icon alone; the panel itself is not touched.
void KeyboardToggle::setKeyboardHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  update();
}

void KeyboardToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
  p.setPen(QPen(withOpacity(theme.outline, hasFocus() ? 0.9 : 0.35), 1));
  p.setBrush(theme.raised);
  p.drawEllipse(circle);
  const double s = 24;
  paintIcon(p, hidden_ ? Icon::Keyboard : Icon::KeyboardHide,
            QRectF(circle.center().x() - s / 2, circle.center().y() - s / 2, s, s), theme.hint);
}

}  // namespace norvel
