#pragma once

#include "app/widgets/ui_theme.h"

#include <QPointer>
#include <QSize>
#include <QStyledItemDelegate>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>

class QAbstractItemView;

namespace norvel {

class AppScope;

// The base of every painted row: no widget per row, colours and fonts read from the theme of
// the view's window at paint time (so a live theme switch needs only a repaint), and row
// heights measured once per (row, width, text scale).
//
// A subclass paints a row in paintRow() and measures it in measureRow(), both given the theme
// in force. Measured sizes are kept per sizeKey() (the row's id unless the subclass says
// otherwise, e.g. a digest of what the row shows) and width, for the last two widths a key was
// measured at (a list whose scroll bar comes and goes lays its rows out at both; a window
// resized back finds its sizes); a change of the text scale measures everything again, and
// forget()/forgetAll() drop sizes whose row content changed. The cache holds sizes of at most
// kMaxCachedSizes keys; past that it starts over.
//
// The width is the view's viewport width when the delegate paints for an item view (a list's
// rows span it), else the option's rectangle. Lives on the UI thread; owned by its view.
class PaintedDelegate : public QStyledItemDelegate {
 public:
  static constexpr std::size_t kMaxCachedSizes = 20'000;

  explicit PaintedDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const final;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const final;

  void forget(std::uint64_t key) { sizes_.erase(key); }
  // Drops the size kept for `key` at `width` only: the one at its other width stays.
  void forgetAt(std::uint64_t key, int width);
  void forgetAll() { sizes_.clear(); }
  std::size_t cachedSizes() const { return sizes_.size(); }
  // How many times measureRow ran: what the cache saves is visible to a test or a benchmark.
  std::uint64_t measurements() const { return measurements_; }

  // The width rows are laid out at for `option`.
  static int rowWidth(const QStyleOptionViewItem& option);

 protected:
  virtual void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                        const Theme& theme) const = 0;
  virtual QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                           const Theme& theme) const = 0;
  // The key the row's size is kept under; by default the model's id role.
  virtual std::uint64_t sizeKey(const QModelIndex& index) const;

  // The row's background from the theme: the selection, a hover, or nothing.
  static void paintRowBackground(QPainter* painter, const QStyleOptionViewItem& option, const Theme& theme);

 private:
  // The theme of `widget`'s app scope (themeOf), the scope remembered for the widget and its
  // window: a layout asks for every row, and finding the scope walks up the widget tree.
  const Theme& themeFor(const QWidget* widget) const;

  // A key's sizes at the widths it was last measured at, the newest first (width -1: none).
  using Widths = std::array<std::pair<int, QSize>, 2>;
  // Mutable: sizeHint is const in Qt's interface, the cache is not part of what it answers.
  mutable std::unordered_map<std::uint64_t, Widths> sizes_;
  mutable double cachedScale_ = 0;
  mutable std::uint64_t measurements_ = 0;
  mutable QPointer<const QWidget> scopedWidget_;
  mutable const QWidget* scopedWindow_ = nullptr;
  mutable QPointer<AppScope> scope_;
};

}  // namespace norvel
