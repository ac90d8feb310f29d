/*
 * Makes the button at the end of a settings row and the line that holds both; the widgets have no
 * parent until a layout takes them.
 */
#include "app/features/boosts/row_button.h"

#include "app/widgets/settings_row.h"
#include "app/widgets/ui_theme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace norvel {

QPushButton* rowButton(const QString& text, const QString& name, const QWidget* context) {
  auto* button = new QPushButton(text);
  button->setObjectName(name);
  // A control height of 44 gives a button of at least 36.
  button->setMinimumHeight(themeOf(context).controlHeight - 8);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QWidget* withButton(SettingsRow* row, QPushButton* button) {
  auto* line = new QWidget;
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 12, 0);
  layout->setSpacing(8);
  layout->addWidget(row, 1);
  if (button != nullptr) layout->addWidget(button, 0, Qt::AlignVCenter);
  return line;
}

}  // namespace norvel
