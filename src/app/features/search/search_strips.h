#pragma once

#include "app/state/holder_container.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace norvel {

class PaintedAvatars;

// A painted row that scrolls sideways when its content is wider than it is: the mouse wheel
// and a touchpad's sideways swipe move it; a wheel turn it cannot use (the content fits, or it
// is at its end) passes on to the list it lies in. UI thread.
class SideScroller : public QWidget {
 public:
  explicit SideScroller(QWidget* parent = nullptr) : QWidget(parent) {}
  double offset() const { return offset_; }
  void scrollTo(double offset);

 protected:
  virtual double contentWidth() const = 0;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double offset_ = 0;
};

// Chips painted in a row: a label, optionally a user's avatar before it and a delete glyph after
// it. `Wrap` lays them out in lines (as high as its chips need at a width), `Strip` in one line
// 48 high that scrolls sideways. A tap on a chip calls onTap with its index, on its delete glyph
// onDelete.
class ChipFlow final : public SideScroller {
 public:
  enum class Mode { Wrap, Strip };
  struct Chip {
    QString label;
    std::int64_t userId = 0;  // an avatar of 24 before the label when not 0
    bool deletable = false;
  };

  ChipFlow(ProviderContainer& container, Mode mode, QWidget* parent = nullptr);

  void setChips(std::vector<Chip> chips);
  const std::vector<Chip>& chips() const { return chips_; }
  std::function<void(int index)> onTap;
  std::function<void(int index)> onDelete;

  // Where chip `index` and its delete glyph lie now, in the widget.
  QRectF chipRect(int index) const;
  QRectF deleteRect(int index) const;

  bool hasHeightForWidth() const override { return mode_ == Mode::Wrap; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  double contentWidth() const override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The chips' boxes laid out at `width`, before the sideways offset.
  std::vector<QRectF> layoutAt(int width) const;
  double chipWidth(const Chip& chip) const;

  ProviderContainer& container_;
  Mode mode_;
  std::vector<Chip> chips_;
  PaintedAvatars* avatars_;
};

// The strip of the recent chats: items 76 wide, each the chat's avatar (54, with its online dot)
// over its title in one line; 96 high, scrolling sideways. A tap calls onTap with the chat id, a
// press held for half a second (or the context-menu click) calls onLongPress.
class ChatStrip final : public SideScroller {
 public:
  static constexpr int kHeight = 96;
  static constexpr int kItemWidth = 76;
  static constexpr int kAvatar = 54;

  ChatStrip(ProviderContainer& container, QWidget* parent = nullptr);

  void setChats(std::vector<std::int64_t> chatIds);
  const std::vector<std::int64_t>& chats() const { return chats_; }
  std::function<void(std::int64_t chatId)> onTap;
  std::function<void(std::int64_t chatId)> onLongPress;
  QRectF itemRect(int index) const;

  QSize sizeHint() const override { return {kItemWidth * 4, kHeight}; }

 protected:
  double contentWidth() const override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int indexAt(const QPointF& point) const;

  ProviderContainer& container_;
  std::vector<std::int64_t> chats_;
  PaintedAvatars* avatars_;
  QTimer hold_;
  int pressed_ = -1;
  bool held_ = false;
};

}  // namespace norvel
