#include "app/features/chat/chat_empty_card.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/label.h"
#include "app/widgets/ui_theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

// The pill and card colour of the chat background: black at 22 %.
const QColor kCardFill(0, 0, 0, 56);

}  // namespace

EmptyChatCard::EmptyChatCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("empty_chat_card"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 14);
  column->setSpacing(8);
  title_ = new Label(this);
  title_->setObjectName(QStringLiteral("empty_chat_title"));
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  hint_ = new Label(this);
  hint_->setObjectName(QStringLiteral("empty_chat_hint"));
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setWordWrap(true);
  // White on the card whatever the theme: the card is dark on every chat background.
  for (QLabel* label : {title_, hint_}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
  }
  column->addWidget(title_);
  column->addWidget(hint_);
  greetingPlace_ = new QWidget(this);
  auto* place = new QVBoxLayout(greetingPlace_);
  place->setContentsMargins(0, 0, 0, 0);
  wave_ = new QToolButton(greetingPlace_);
  wave_->setObjectName(QStringLiteral("wave"));
  wave_->setAutoRaise(true);
  wave_->setText(QStringLiteral("\U0001F44B"));
  wave_->setCursor(Qt::PointingHandCursor);
  place->addWidget(wave_, 0, Qt::AlignHCenter);
  column->addWidget(greetingPlace_);
  connect(wave_, &QToolButton::clicked, this, [this] {
    catchAll("wave", [this] {
      if (onWave_) onWave_();
    });
  });
  applyFonts();
}

void EmptyChatCard::setTexts(const QString& title, const QString& hint) {
  title_->setText(title);
  hint_->setText(hint);
}

void EmptyChatCard::setGreeting(QWidget* greeting) {
  if (greeting == nullptr) return;
  greeting->setParent(greetingPlace_);
  greetingPlace_->layout()->addWidget(greeting);
  if (greeting != wave_ && wave_->parent() == greetingPlace_) wave_->hide();
}

void EmptyChatCard::applyFonts() {
  const Theme& theme = themeOf(this);
  title_->setFont(theme.font(16, 700));
  hint_->setFont(theme.font(14));
  QFont hand = theme.font(56);
  wave_->setFont(hand);
  const int side = QFontMetrics(hand).height() + 8;
  wave_->setMinimumSize(side, side);
}

void EmptyChatCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) applyFonts();
}

void EmptyChatCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kCardFill);
  p.drawRoundedRect(QRectF(rect()), 18, 18);
}

}  // namespace norvel
