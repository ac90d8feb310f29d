#pragma once

#include <QLabel>

namespace norvel {

// The label every screen uses: a QLabel that shows its text as plain text. A string that comes
// from the network (a name, a device, a title) therefore never draws links, line breaks or
// pictures of its own. A caller that builds its own markup asks for it with
// setTextFormat(Qt::RichText) and escapes what it puts in (QString::toHtmlEscaped).
// Lives on the UI thread like any widget; emits what QLabel emits.
class Label : public QLabel {
 public:
  explicit Label(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  explicit Label(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
};

// `text` as a tooltip that shows it as written. Qt lays out a tooltip that looks like markup as
// rich text, so a name from the network given as a tooltip goes through here: a text that Qt
// would take for markup comes back escaped inside markup of its own; any other comes back as it
// is.
QString plainToolTip(const QString& text);

}  // namespace norvel
