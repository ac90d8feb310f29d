#include "app/widgets/label.h"

#include <QTextDocument>

namespace norvel {

Label::Label(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags) { setTextFormat(Qt::PlainText); }

Label::Label(const QString& text, QWidget* parent, Qt::WindowFlags flags) : Label(parent, flags) { setText(text); }

QString plainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace norvel
