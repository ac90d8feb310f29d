#include "app/widgets/rows.h"
void look(QWidget* root) {
  root->findChild<Plain*>();
  root->findChildren<Plain *>(QStringLiteral("row"), Qt::FindDirectChildrenOnly);
  root->findChild<Meta*>();
  root->findChild<QLabel*>();
  root->findChild<norvel::Derived*>();
  root->findChildren<
      Outer*>();
  root->findChild<Detail*>();
  root->findChild<Kind*>();
  // root->findChild<Plain*>();   a comment: not a search
  const char* text = "findChild<Plain*>()";
  widgetOfType<Plain>(root);
}
