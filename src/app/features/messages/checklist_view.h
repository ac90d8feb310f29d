#pragma once

#include "app/features/messages/content_text.h"
#include "app/features/messages/media_view.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace norvel {

class MediaHost;

// A checklist inside a bubble, 260 wide and painted (no widget): the title, the progress from
// "checklist_progress" and one row per task in list order: a check circle when it is done (its
// text struck through in the quiet colour) or an empty radio mark, and, where others may mark
// tasks, the name of whoever completed it under the text. With the right to mark tasks a tap on
// a row marks it done or not done through ChatActions::markChecklistTask under guard; the view
// changes when TDLib's updated message arrives. Plain value like every media view; UI thread.
class ChecklistView final : public MediaView {
 public:
  static constexpr double kWidth = 260;

  ChecklistView(std::shared_ptr<const td_api::Message> message, std::shared_ptr<const td_api::Checklist> checklist,
                double maxWidth, const MediaContext& context, const Theme& theme);

  const QString& progress() const { return progress_; }
  QRectF rowRect(int index) const;
  // Whether row `index` shows the completing sender's name under its text.
  bool showsCompleter(int index) const;

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  struct Row {
    QRectF rect;
    WrappedText text;
    std::int64_t id = 0;
    bool done = false;
    std::shared_ptr<const td_api::MessageSender> completer;  // shown under the text; null: none
  };

  std::shared_ptr<const td_api::Message> message_;
  std::shared_ptr<const td_api::Checklist> checklist_;
  QString progress_;
  double width_ = kWidth;
  WrappedText title_;
  std::vector<Row> rows_;
};

}  // namespace norvel
