#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

namespace norvel {

// The widgets below `root` whose type is T, in QObject::findChildren's order. For the many widget
// classes without a meta-object of their own (no Q_OBJECT) QObject::findChildren<T*> matches every
// widget and casts it to T unchecked; this looks at each widget's real type.
template <class T>
QList<T*> widgetsOfType(const QObject* root, Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
  QList<T*> found;
  for (QWidget* widget : root->findChildren<QWidget*>(QString(), options)) {
    if (T* typed = dynamic_cast<T*>(widget)) found.append(typed);
  }
  return found;
}

// The first widget below `root` of type T, or null.
template <class T>
T* widgetOfType(const QObject* root, Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
  for (QWidget* widget : root->findChildren<QWidget*>(QString(), options)) {
    if (T* typed = dynamic_cast<T*>(widget)) return typed;
  }
  return nullptr;
}

}  // namespace norvel
