/*
 * Wraps a subclass's painting and measuring in what all rows share: the theme lookup, the
 * painter's saved state and a size cache. The view calls paint and sizeHint, which pass an
 * initialised option and the theme on to paintRow and measureRow; a cached size skips the
 * measuring.
 */
#include "app/widgets/painted_delegate.h"

#include "app/widgets/app_scope.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/ui_theme.h"

#include <QAbstractItemView>
#include <QPainter>

namespace norvel {

PaintedDelegate::PaintedDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

int PaintedDelegate::rowWidth(const QStyleOptionViewItem& option) {
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) return view->viewport()->width();
  return option.rect.width();
}

const Theme& PaintedDelegate::themeFor(const QWidget* widget) const {
  if (widget == nullptr) return themeOf(widget);
  const QWidget* window = widget->window();
  // The scope is weak and turns null when it dies, and a widget moved to another window may fall
  // under another scope, so each of these forces a new search.
  if (scope_ == nullptr || scopedWidget_ != widget || scopedWindow_ != window) {
    scope_ = AppScope::of(widget);
    scopedWidget_ = widget;
    scopedWindow_ = window;
    if (scope_ == nullptr) return themeOf(widget);
  }
  return scope_->theme();
}

std::uint64_t PaintedDelegate::sizeKey(const QModelIndex& index) const {
  // Rows with equal keys share their sizes, and data without an id converts to 0.
  return static_cast<std::uint64_t>(index.data(ListModelBase::IdRole).toLongLong());
}

void PaintedDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem styled = option;
  initStyleOption(&styled, index);
  painter->save();
  paintRow(painter, styled, index, themeFor(option.widget));
  painter->restore();
}

QSize PaintedDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const Theme& theme = themeFor(option.widget);
  const int width = rowWidth(option);
  if (theme.textScale != cachedScale_) {
    sizes_.clear();
    cachedScale_ = theme.textScale;
  }
  const std::uint64_t key = sizeKey(index);
  auto found = sizes_.find(key);
  if (found != sizes_.end()) {
    for (const auto& [at, size] : found->second) {
      if (at == width) return size;
    }
  } else if (sizes_.size() >= kMaxCachedSizes) {
    sizes_.clear();
  }
  ++measurements_;
  QStyleOptionViewItem styled = option;
  initStyleOption(&styled, index);
  const QSize size = measureRow(styled, index, width, theme);
  // Measuring may have dropped entries (a subclass forgetting), so the slot is looked up again.
  Widths& widths = sizes_.try_emplace(key, Widths{{{-1, QSize()}, {-1, QSize()}}}).first->second;
  // The newest size pushes out the older: with widths 284 and 300 held, measuring at 400 leaves
  // 400 and 284.
  widths[1] = widths[0];
  widths[0] = {width, size};
  return size;
}

void PaintedDelegate::forgetAt(std::uint64_t key, int width) {
  const auto found = sizes_.find(key);
  if (found == sizes_.end()) return;
  Widths& widths = found->second;
  // The older slot is cleared first, so the shift below cannot carry the same width forward. Slot
  // 0 is filled before slot 1, so an empty slot 0 means the key has no sizes left.
  if (widths[1].first == width) widths[1] = {-1, QSize()};
  if (widths[0].first == width) {
    widths[0] = widths[1];
    widths[1] = {-1, QSize()};
  }
  if (widths[0].first == -1) sizes_.erase(found);
}

void PaintedDelegate::paintRowBackground(QPainter* painter, const QStyleOptionViewItem& option, const Theme& theme) {
  // Stays invalid for a row neither selected nor hovered, and then nothing is filled.
  QColor fill;
  if (option.state & QStyle::State_Selected) {
    fill = theme.scheme.secondaryContainer;
  } else if (option.state & QStyle::State_MouseOver) {
    fill = withOpacity(theme.scheme.onSurface, 0.06);
  }
  if (fill.isValid()) painter->fillRect(option.rect, fill);
}

}  // namespace norvel
