#pragma once

#include <QLabel>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <string>

namespace norvel::testing {

// A string another device, a user or a bot could choose so that a label guessing its format
// draws a link and a line of its own.
inline const std::string kMarkup = "<a href=\"https://x\">x</a><br>fake";

// What the labels under a widget make of kMarkup: how many show it character for character, and
// the object name and shown text of each that laid it out as markup instead.
struct MarkupShown {
  int literal = 0;
  QStringList interpreted;
};

// The text a label puts on the screen: its source for plain text, the laid-out document's text
// for rich text (QLabel's own test for Qt::AutoText).
inline QString shownText(const QLabel& label) {
  const bool rich =
      label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
  if (!rich) return label.text();
  QTextDocument document;
  document.setHtml(label.text());
  return document.toPlainText();
}

inline MarkupShown markupShown(const QWidget& root) {
  const QString markup = QString::fromStdString(kMarkup);
  MarkupShown out;
  for (const QLabel* label : root.findChildren<QLabel*>()) {
    const QString shown = shownText(*label);
    if (shown.contains(markup)) {
      ++out.literal;
    } else if (label->text().contains(QStringLiteral("fake"))) {
      out.interpreted << label->objectName() + QStringLiteral(": ") + shown;
    }
  }
  return out;
}

}  // namespace norvel::testing
