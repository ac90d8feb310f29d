#pragma once

#include "app/features/messages/content_text.h"
#include "app/features/messages/media_view.h"
#include "app/features/messages/pending_poll_answers.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace norvel {

class MediaHost;

// A poll inside a bubble, 260 wide and painted (no widget): the question, the "poll_closed",
// "poll_anonymous" or "poll_public" label, one row per option in list order and the footer with
// the votes and "poll_view_votes"; "poll_add_option" under it while the poll is open and options
// may be added. Results (percentages as the server gives them, bars) show once any option is
// chosen or the poll is closed. A tap on a row votes through ChatActions::vote under guard (not
// when closed); a long press on a row opens the option's menu. The voters list, the option menu
// and adding an option open through their destinations and are offered only when registered.
// Plain value like every media view; UI thread.
class PollView final : public MediaView {
 public:
  static constexpr double kWidth = 260;

  PollView(std::shared_ptr<const td_api::Message> message, std::shared_ptr<const td_api::Poll> poll, bool canAddOption,
           double maxWidth, const MediaContext& context, const Theme& theme);

  bool showsResults() const { return results_; }
  // The box of option `position`'s row in the view (tests); empty for none.
  QRectF rowRect(int position) const;
  QRectF votersButton() const { return voters_; }
  QRectF addOptionButton() const { return addOption_; }
  const QString& footerText() const { return votes_; }
  const QString& label() const { return label_; }

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;
  bool hold(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  struct Row {
    QRectF rect;  // the whole row, in the view
    WrappedText text;
    int percentage = 0;
    bool chosen = false;
  };
  int rowAt(QPointF inView) const;

  std::shared_ptr<const td_api::Message> message_;
  std::shared_ptr<const td_api::Poll> poll_;
  bool results_ = false;
  bool optionMenu_ = false;
  QString label_;
  QString votes_;
  QString votersText_;
  QString addText_;
  double width_ = kWidth;
  double percentBox_ = 40;
  WrappedText question_;
  std::vector<Row> rows_;
  QRectF footer_;
  QRectF voters_;
  QRectF addOption_;
};

}  // namespace norvel
