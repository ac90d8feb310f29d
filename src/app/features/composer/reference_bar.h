#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QToolButton;

namespace norvel {

// The bar above the composer's row that names the message being edited or answered: an edit
// or reply icon, a short bar in the accent colour, a first line ("editing" or the sender's
// name) and the message's preview on one line, both cut with an ellipsis, and a close button
// that runs onClose. Painted from the theme; child of the composer; UI thread.
class ReferenceBar final : public QWidget {
 public:
  explicit ReferenceBar(QWidget* parent = nullptr);

  void setContent(bool isEdit, QString title, QString preview);
  void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
  bool isEdit() const { return isEdit_; }
  QString title() const { return title_; }
  QString preview() const { return preview_; }
  QToolButton* closeButton() const { return close_; }
  // Where the two lines are drawn, for the width the bar has now.
  QRect textRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool isEdit_ = false;
  QString title_;
  QString preview_;
  QToolButton* close_ = nullptr;
  std::function<void()> onClose_;
};

// The card of the link preview above the composer's row: a link icon, the preview's title
// (its site name when the title is empty) and its description (its display address when the
// description is empty), each on one line, and a close button that runs onClose.
class DraftLinkPreview final : public QWidget {
 public:
  explicit DraftLinkPreview(QWidget* parent = nullptr);

  void setContent(QString title, QString description);
  void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
  QString title() const { return title_; }
  QString description() const { return description_; }
  QToolButton* closeButton() const { return close_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString title_;
  QString description_;
  QToolButton* close_ = nullptr;
  std::function<void()> onClose_;
};

}  // namespace norvel
