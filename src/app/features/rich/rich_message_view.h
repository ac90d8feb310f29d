#pragma once

#include "app/features/instant_view/page_block_view.h"
#include "app/features/messages/media_view.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QWidget;

namespace norvel {

class TelegramAccount;

// A rich message inside a chat bubble, painted (no widget): a column 300 wide (less in a
// narrower bubble) on the leading side, right to left when the message is, with the first
// kMaxBlocks blocks drawn by the page renderer; when the message has more blocks, or holds
// only part of its content, a "read_more" button with an article icon follows, which opens the
// full screen (openFullRichMessage) with the account of the window. Taps on the blocks' links
// go to the link router, on photos and videos to their viewers. Plain value like every media
// view; UI thread.
class RichMessageView final : public MediaView {
 public:
  static constexpr double kWidth = 300;
  static constexpr std::size_t kMaxBlocks = 6;
  static constexpr double kButtonHeight = 36;
  static constexpr double kButtonIcon = 18;

  RichMessageView(std::shared_ptr<const td_api::Message> message, std::shared_ptr<const td_api::RichMessage> rich,
                  double maxWidth, const MediaContext& context, const Theme& theme);
  ~RichMessageView() override;

  const std::vector<std::unique_ptr<PageBlockView>>& blocks() const { return views_; }
  // Empty when the message shows whole.
  QRectF readMoreButton() const { return button_; }
  bool rightToLeft() const { return env_.rightToLeft; }

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  std::shared_ptr<const td_api::Message> message_;
  std::shared_ptr<const td_api::RichMessage> rich_;
  PageEnv env_;
  double width_ = kWidth;
  std::vector<std::unique_ptr<PageBlockView>> views_;
  std::vector<double> tops_;
  QString buttonText_;
  QRectF button_;
};

// Opens the full screen of a chat message's rich message on `context`'s navigator: as it is
// when it is whole, else after asking TDLib for all of it (under guard; a failure, or a view no
// longer shown, opens nothing). The whole message is not kept: the next call asks again.
QCoro::Task<void> openFullRichMessage(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                      std::shared_ptr<const td_api::Message> message,
                                      std::shared_ptr<const td_api::RichMessage> rich);

// Puts the view of rich messages (RichMessageView) into the bubbles' table of content views.
void addRichMessageViews(ContentViews& views);

}  // namespace norvel
