#pragma once

#include "app/widgets/widget_search.h"

#include <QCoro/QCoroTask>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QWidgetAction>

#include <functional>
#include <optional>

namespace norvel {

// A popup menu whose entries each stand for a value: the chat's and a message's menus. Owned by
// its parent; deleted when closed. UI thread only.
class PickMenu : public QMenu {
 public:
  // The entry values in display order.
  QStringList values() const;
  // Closes the menu as if the entry with this value had been chosen.
  void choose(const QString& value);

 protected:
  explicit PickMenu(QWidget* parent);

  // Adds the entry `row` (a widget with setActive) for `value`, named `text`; hovering it makes it
  // the one active row of its kind.
  template <typename Row>
  void addEntry(Row* row, const QString& value, const QString& text) {
    auto* action = new QWidgetAction(this);
    action->setDefaultWidget(row);
    action->setData(value);
    action->setText(text);
    connect(action, &QAction::triggered, this, [this, value] { chosen_ = value; });
    connect(action, &QAction::hovered, this, [this, row] {
      for (Row* other : widgetsOfType<Row>(this)) other->setActive(other == row);
    });
    addAction(action);
  }

  // Shows the menu at what `place` gives for its polished size (global coordinates) and gives
  // the chosen value, or nothing when it was dismissed or its parent went first.
  QCoro::Task<std::optional<QString>> popupAndPick(std::function<QPoint(QSize)> place);

 private:
  std::optional<QString> chosen_;
};

}  // namespace norvel
