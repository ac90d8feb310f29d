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
  plain->setToolTip(name->text());
  plain->setToolTip(plainToolTip(name->text()));
  plain->setToolTip(QString());
  plain->setToolTip("a literal <b>");
  plain->setToolTip(plainToolTip(first) + second);
  QToolTip::showText(pos, title, plain);
  QToolTip::showText(pos, plainToolTip(title), plain);
  QToolTip::showText(pos, QString());
  // setToolTip(name) in a comment
}

QVariant data(int role) {
  if (role == Qt::ToolTipRole) return title;
  if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) return plainToolTip(title);
  return {};
}
