/*
 * Gives the composer a text field that sizes itself to its text and a round button that tells a
 * click, a long press and a recording hold apart. The field runs key and input-method events
 * through its own checks, strips mention properties from the format about to be typed with, and
 * leaves the editing to QTextEdit. On the button, a press starts a timer, and the flag its
 * callback sets decides whether the release ends a recording, is swallowed or goes on to
 * QAbstractButton as a click.
 */
#include "app/features/composer/composer_input.h"

#include "app/core/async/unhandled.h"
#include "app/features/composer/composer_glyphs.h"
#include "app/widgets/icons.h"
#include "app/widgets/ui_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace norvel {

ComposerInput::ComposerInput(QWidget* parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("composer_input"));
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setTabChangesFocus(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_InputMethodEnabled);
  document()->setDocumentMargin(8);
  applyFont();
  followTheme(this, [this](const Theme&) {
    applyFont();
    updateGeometry();
  });
}

void ComposerInput::applyFont() {
  const QFont font = themeOf(this).font(16);
  if (this->font() != font) setFont(font);
  document()->setDefaultFont(font);
}

void ComposerInput::setMaxLines(int lines) {
  // At least one line, so that fittingHeight never hands std::clamp a lower bound above its upper
  // one.
  maxLines_ = std::max(1, lines);
  updateGeometry();
}

int ComposerInput::fittingHeight() const {
  const QFontMetrics metrics(font());
  const int line = metrics.lineSpacing();
  // Counts the document margin on both sides and the frame: 2 * 8 + 0 = 16 as set up here. With a
  // line spacing of 20 and six lines the height stays between 36 and 136.
  const int margins = static_cast<int>(std::ceil(2 * document()->documentMargin())) + 2 * frameWidth();
  QTextDocument* doc = document();
  // The layout of the document at the viewport's width, which the field keeps up to date.
  const int content = static_cast<int>(std::ceil(doc->documentLayout()->documentSize().height()));
  const int low = line + margins;
  const int high = maxLines_ * line + margins;
  // documentSize already includes the document margin, so only the frame is added to the content.
  return std::clamp(content + 2 * frameWidth(), low, high);
}

QSize ComposerInput::sizeHint() const { return {200, fittingHeight()}; }
QSize ComposerInput::minimumSizeHint() const { return {60, fittingHeight()}; }

void ComposerInput::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The callback stands last in the chain, so it runs only once the other conditions hold. When it
  // answers false, the key goes on to the base class like any other.
  if (enter && !event->isAutoRepeat() && !(event->modifiers() & Qt::ShiftModifier) && !composing_ && onEnter_ &&
      onEnter_()) {
    event->accept();
    return;
  }
  // Must come before the base class inserts the character, which takes on the current format. Keys
  // without text, such as the arrows, leave the format alone.
  if (!event->text().isEmpty()) dropMentionFormat();
  QTextEdit::keyPressEvent(event);
}

void ComposerInput::inputMethodEvent(QInputMethodEvent* event) {
  // A plain commit arrives with an empty preedit string and so ends the composing state.
  composing_ = !event->preeditString().isEmpty();
  dropMentionFormat();
  QTextEdit::inputMethodEvent(event);
}

void ComposerInput::dropMentionFormat() {
  const QTextCharFormat current = currentCharFormat();
  if (!current.hasProperty(kMentionUser)) return;
  QTextCharFormat plain = current;
  plain.clearProperty(kMentionUser);
  plain.clearProperty(kMentionName);
  setCurrentCharFormat(plain);
}

bool ComposerInput::canInsertFromMimeData(const QMimeData* source) const { return source && source->hasText(); }

void ComposerInput::insertFromMimeData(const QMimeData* source) {
  // Pasted text comes in plain: the composer keeps no formatting of its own.
  if (!source || !source->hasText()) return;
  QTextCursor cursor = textCursor();
  // The explicit empty format keeps a mention at the cursor from passing its properties on. A
  // selection is replaced by the text.
  cursor.insertText(source->text(), QTextCharFormat());
}

void ComposerInput::contextMenuEvent(QContextMenuEvent* event) {
  if (!menuBuilder_) {
    QTextEdit::contextMenuEvent(event);
    return;
  }
  QMenu* menu = nullptr;
  catchAll("composer menu", [&] { menu = menuBuilder_(event->pos()); });
  if (menu == nullptr) return;
  // popup returns at once, so the menu outlives this call and has to delete itself.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

void ComposerInput::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) updateGeometry();
}

ActionButton::ActionButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("composer_action"));
  setFixedSize(48, 48);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(static_cast<int>(160));
  QObject::connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  hold_.setSingleShot(true);
  hold_.setInterval(500);
  QObject::connect(&hold_, &QTimer::timeout, this, [this] {
    // A press that moved off the button is no longer down and opens nothing. held_ stays set until
    // the release, which it keeps from clicking.
    if (!onOptions_ || !isDown()) return;
    held_ = true;
    setDown(false);
    onOptions_();
  });
}

void ActionButton::setKind(Kind kind) {
  if (kind == kind_) return;
  previous_ = kind_;
  kind_ = kind;
  // start() does nothing on a running animation, so stop() is needed for a change made mid-fade to
  // begin from 0 again.
  animation_.stop();
  animation_.start();
  update();
}

namespace {

Icon iconOf(ActionButton::Kind kind) {
  switch (kind) {
    case ActionButton::Kind::Mic:
    case ActionButton::Kind::Camera:
      return Icon::Mic;
    case ActionButton::Kind::Send:
      return Icon::Send;
    case ActionButton::Kind::Check:
      return Icon::Check;
  }
  return Icon::Send;
}

}  // namespace

// The clock is not owned and must stay alive while presses can use it. Without a clock or a
// `began`, a microphone press falls back to the options timer.
void ActionButton::setHold(Hold hold, Clock* clock) {
  recordHold_ = std::move(hold);
  clock_ = clock;
}

void ActionButton::setRecording(bool recording) {
  if (recording == recording_) return;
  recording_ = recording;
  update();
}

void ActionButton::paintEvent(QPaintEvent*) {
  if (recording_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  // At t = 0.25 the old icon is drawn at opacity 0.75 and scale 0.9, the new one at 0.25 and 0.7.
  // Outside a change t is 1 and only the current kind is drawn.
  const double t = animation_.state() == QAbstractAnimation::Running ? animation_.currentValue().toDouble() : 1.0;
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  // The microphone and camera sit on the page; send and check on the accent circle.
  auto paintKind = [&](Kind kind, double opacity, double scale) {
    if (opacity <= 0) return;
    p.save();
    p.setOpacity(opacity);
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());
    QColor ink = theme.hint;
    if (kind != Kind::Mic && kind != Kind::Camera) {
      p.setPen(Qt::NoPen);
      p.setBrush(isDown() ? theme.accent.darker(115) : theme.accent);
      p.drawEllipse(box);
      ink = theme.onAccent;
    }
    const double size = 24;
    const QRectF iconBox(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    if (kind == Kind::Camera) {
      glyphs::paint(p, glyphs::kVideocam, iconBox, ink);
    } else {
      paintIcon(p, iconOf(kind), iconBox, ink);
    }
    p.restore();
  };
  if (t < 1.0) paintKind(previous_, 1.0 - t, 1.0 - 0.4 * t);
  paintKind(kind_, t, 0.6 + 0.4 * t);
}

void ActionButton::mousePressEvent(QMouseEvent* event) {
  held_ = false;
  holding_ = false;
  // The base class decides first whether the press counts: isDown() stays false for the right
  // button, for example. After that one timer starts, for recording or for the options, never
  // both.
  QAbstractButton::mousePressEvent(event);
  if (!isDown()) return;
  if (records() && recordHold_.began && clock_) {
    pressAt_ = event->globalPosition();
    const Clock::Duration delay(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    recordTimer_ = clock_->singleShot(delay, this, [this] {
      if (!isDown()) return;
      holding_ = true;
      setDown(false);
      recordHold_.began();
    });
    return;
  }
  hold_.start();
}

void ActionButton::mouseMoveEvent(QMouseEvent* event) {
  // The base class would set the button down again with the pointer over it, so moves during a
  // hold stop here.
  if (holding_) {
    event->accept();
    if (recordHold_.moved) recordHold_.moved(event->globalPosition() - pressAt_);
    return;
  }
  QAbstractButton::mouseMoveEvent(event);
}

void ActionButton::mouseReleaseEvent(QMouseEvent* event) {
  hold_.stop();
  recordTimer_.reset();
  if (holding_) {
    // Cleared before the callback, so holding() is already false inside `ended`.
    holding_ = false;
    event->accept();
    if (recordHold_.ended) recordHold_.ended();
    return;
  }
  if (held_) {
    // The long press already opened the options: no click as well.
    held_ = false;
    setDown(false);
    event->accept();
    return;
  }
  QAbstractButton::mouseReleaseEvent(event);
}

void ActionButton::contextMenuEvent(QContextMenuEvent* event) {
  // Accepted even without a callback, so the event does not travel on to the parent.
  event->accept();
  if (onOptions_) onOptions_();
}

}  // namespace norvel
