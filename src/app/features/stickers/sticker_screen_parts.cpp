#include "app/features/stickers/sticker_screen_parts.h"

#include "app/widgets/busy_spinner.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>

namespace norvel {

BusySpinner* addSpinnerPage(QStackedWidget* body) {
  auto* spinner = new BusySpinner(body);
  spinner->setObjectName(QStringLiteral("spinner"));
  body->addWidget(spinner);
  return spinner;
}

QLabel* newEmptyText(const QString& objectName, QWidget* parent) {
  auto* label = new Label(parent);
  label->setObjectName(objectName);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setContentsMargins(24, 24, 24, 24);
  setInk(label, Ink::Hint);
  return label;
}

QToolButton* newBarButton(const QString& objectName, QWidget* bar) {
  auto* button = new QToolButton(bar);
  button->setObjectName(objectName);
  button->setAutoRaise(true);
  button->setIconSize(QSize(24, 24));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

int handleRoom(const QWidget* view) { return themeOf(view).bottomSheet.dragHandleSize.height() + 16; }

}  // namespace norvel
