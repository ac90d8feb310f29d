#pragma once

#include "app/features/messages/media_view.h"

namespace norvel {

// The card that stands in for a file the user's file guard blocked: a disc of 24 radius in the
// error colour at 12 % with a crossed shield, then "file_blocked" (error colour, weight 600),
// the file's name on one line and the guard's kind ("file_guard_kind_" and the kind) in the
// hint colour. 8 pixels around it, 4 below. It takes every tap and does nothing with it.
class BlockedFileView final : public MediaView {
 public:
  static constexpr double kDiscRadius = 24;

  BlockedFileView(const QString& fileName, const FileVerdict& verdict, double maxWidth, const Strings& strings,
                  const Theme& theme);

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

  const QString& title() const { return title_; }
  const QString& name() const { return name_; }
  const QString& kindText() const { return kind_; }

 private:
  QString title_;
  QString name_;
  QString kind_;
  int kindLines_ = 1;
};

// The blocked card of an album cell: the crossed shield over "file_blocked", centred, on a box
// of the error colour at 12 %.
void paintBlockedTile(QPainter& painter, const QRectF& box, const QString& title, const Theme& theme);

// The name of the file of a video, document, audio file or animation; empty for other contents.
QString mediaFileName(const td_api::MessageContent* content);

}  // namespace norvel
