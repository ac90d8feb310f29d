#include "app/widgets/text_follow.h"

#include "app/widgets/label.h"
#include "app/widgets/ui_theme.h"

#include <QAbstractButton>
#include <QLabel>

namespace norvel {

void followToolTip(QWidget* widget, QStringView key) {
  followTexts(widget, [widget, key = key.toString()] {
    const QString text = stringsOf(widget).t(key);
    widget->setToolTip(plainToolTip(text));
    widget->setAccessibleName(text);
  });
}

void followText(QAbstractButton* button, QStringView key) {
  followTexts(button, [button, key = key.toString()] { button->setText(stringsOf(button).t(key)); });
}

void followText(QLabel* label, QStringView key) {
  followTexts(label, [label, key = key.toString()] { label->setText(stringsOf(label).t(key)); });
}

}  // namespace norvel
