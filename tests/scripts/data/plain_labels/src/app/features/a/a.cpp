#include "app/features/a/a.h"

/* new QLabel in a block comment
   spanning lines */
void a(QWidget* parent) {
  auto* name = new QLabel(parent);
  auto* plain = new Label(parent);
  QLabel local;
  auto owned = std::make_unique<QLabel>();
  name->setTextFormat(Qt::AutoText);
  plain->setTextFormat(Qt::RichText);
  auto* found = parent->findChild<QLabel*>();
  const char* text = "new QLabel";
  const char quote = '"';
  QLabel::staticMetaObject.className();
  log(R"(new QLabel)");
  auto* bare = new QLabel;
}
