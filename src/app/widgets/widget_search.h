#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

namespace norvel {

// The widgets below `root` whose type is T and whose object name is `name` (a null name matches
// every name, as QObject::findChildren's does), in QObject::findChildren's order. For the many
// widget classes without a meta-object of their own (no Q_OBJECT) QObject::findChildren<T*>
// matches every widget and casts it to T unchecked; this looks at each widget's real type.
// scripts/typed-finds keeps findChild/findChildren off such classes.
template <class T>
QList<T*> widgetsOfType(const QObject* root, const QString& name,
                        Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
  QList<T*> found;
  for (QWidget* widget : root->findChildren<QWidget*>(name, options)) {
    if (T* typed = dynamic_cast<T*>(widget)) found.append(typed);
  }
  return found;
}

template <class T>
QList<T*> widgetsOfType(const QObject* root, Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
  return widgetsOfType<T>(root, QString(), options);
}

// The first widget below `root` of type T named `name` (any name when null), or null.
template <class T>
T* widgetOfType(const QObject* root, const QString& name, Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
  for (QWidget* widget : root->findChildren<QWidget*>(name, options)) {
    if (T* typed = dynamic_cast<T*>(widget)) return typed;
  }
  return nullptr;
}

template <class T>
T* widgetOfType(const QObject* root, Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
  return widgetOfType<T>(root, QString(), options);
}

}  // namespace norvel
