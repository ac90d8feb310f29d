/*
 * Builds a themed button in a dialog card's button row and ties its click to the given callback.
 */
#include "app/features/services/dialog_buttons.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/ui_theme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace norvel {

QPushButton* addFilledButton(DialogCard* card, const QString& text, std::function<void()> onClick) {
  const Theme& theme = themeOf(card);
  auto* button = new QPushButton(text, card);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(theme.controlHeight);
  button->setFont(theme.font(theme.textButton.label));
  // Without a row of this name the button stays a child of the card but joins no layout.
  if (auto* row = card->findChild<QHBoxLayout*>(QStringLiteral("buttons"))) row->addWidget(button);
  QObject::connect(button, &QPushButton::clicked, card,
                   [onClick = std::move(onClick)] { catchAll("dialog button", onClick); });
  return button;
}

}  // namespace norvel
