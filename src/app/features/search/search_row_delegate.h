#pragma once

#include "app/features/search/search_results_model.h"
#include "app/widgets/painted_delegate.h"

#include <QPointer>

#include <functional>

class QAbstractItemView;

namespace norvel {

class PaintedAvatars;
class ProviderContainer;

// Paints the rows of a SearchResultsModel from the theme and the account's caches at paint
// time: section headers in the primary colour (with their action at the end), chat rows
// (avatar with its online dot, title and subtitle on one line each, a close or menu button at
// the end), message rows (title and time on the first line, the preview cut after two lines),
// the public post action, the stories row and the "nothing found" line. A Widget row is as
// high as `widgetHeight` says and paints nothing: its widget lies over it. Owned by its view;
// UI thread.
class SearchRowDelegate final : public PaintedDelegate {
 public:
  static constexpr int kChatRowHeight = 62;
  static constexpr int kMessageRowHeight = 74;
  static constexpr int kHeaderHeight = 40;
  static constexpr int kInset = 16;

  SearchRowDelegate(ProviderContainer& container, QAbstractItemView* view);

  void setWidgetHeight(std::function<int(const SearchRow& row, int width)> height) {
    widgetHeight_ = std::move(height);
  }

  // Where a row's button at the end lies (a chat's close button, a sponsored chat's menu), and
  // a header's action, in the row's rectangle.
  static QRectF trailingButtonRect(const QRect& row);
  static QRectF headerActionRect(const QRect& row, const QString& label, const Theme& theme);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  ProviderContainer& container_;
  QPointer<QAbstractItemView> view_;
  PaintedAvatars* avatars_;
  std::function<int(const SearchRow&, int)> widgetHeight_;
};

}  // namespace norvel
