#pragma once

#include "app/core/async/clock.h"

#include <QAbstractButton>
#include <QPointF>
#include <QTextEdit>
#include <QTextFormat>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>

class QMenu;

namespace norvel {

// The composer's text field: plain text only, one to `maxLines` lines high (it grows with its
// text and scrolls beyond that), the font of the theme at 16 points times the text scale.
// Enter is offered to `onEnter` first: a key press (not a repeat) of Return or the keypad's
// Enter without Shift and outside an input-method composition; when it answers true the key is
// taken, else the field inserts a line break as usual. Child of the composer; UI thread.
//
// A mention is a run of characters carrying kMentionUser (the user id) and kMentionName (the
// name as inserted) in their character format, so that it moves with the text around it.
// Whatever is typed or pasted never takes those properties on, also right after or inside a
// mention: a mention edited by hand no longer matches its name and goes out as plain text.
class ComposerInput final : public QTextEdit {
 public:
  static constexpr int kMentionUser = QTextFormat::UserProperty + 1;
  static constexpr int kMentionName = QTextFormat::UserProperty + 2;

  explicit ComposerInput(QWidget* parent = nullptr);

  void setOnEnter(std::function<bool()> onEnter) { onEnter_ = std::move(onEnter); }
  // Builds the selection menu at a point of the field (the caller's menu is shown and deleted
  // when it closes); without one the field's standard menu shows.
  void setMenuBuilder(std::function<QMenu*(const QPoint&)> builder) { menuBuilder_ = std::move(builder); }
  void setMaxLines(int lines);
  // Whether an input method is composing text right now.
  bool composing() const { return composing_; }
  // The height for the text as it is now, between one and maxLines lines.
  int fittingHeight() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void applyFont();
  // Typing goes on without the mention properties of the character before the cursor.
  void dropMentionFormat();

  std::function<bool()> onEnter_;
  std::function<QMenu*(const QPoint&)> menuBuilder_;
  int maxLines_ = 6;
  bool composing_ = false;
};

// The round button at the end of the composer's row: a microphone (or a camera in video
// mode) without text, else a send arrow, or a check mark while a message is being edited. A
// change of kind fades and scales the new icon in over 160 ms. A click runs onClick; a long
// press or a right click runs onOptions instead (when set). Colours come from the theme at
// paint time.
//
// As a microphone or camera it records: a press held for the platform's press-and-hold time
// (on the hold clock) runs the hold's `began`, every move then `moved` with the offset from
// where the press started, and the release `ended`; a press let go sooner is a click. While
// recording (setRecording) the recording overlay draws the button and this one stays blank.
class ActionButton final : public QAbstractButton {
 public:
  enum class Kind { Mic, Camera, Send, Check };
  struct Hold {
    std::function<void()> began;
    std::function<void(QPointF)> moved;
    std::function<void()> ended;
  };

  explicit ActionButton(QWidget* parent = nullptr);
  void setKind(Kind kind);
  Kind kind() const { return kind_; }
  // Whether the icon is still changing.
  bool switching() const { return animation_.state() == QAbstractAnimation::Running; }
  // Ends a change of icon at once, drawn as it ends (for pictures of the settled button).
  void finishSwitching() {
    if (switching()) animation_.setCurrentTime(animation_.duration());
  }
  void setOnOptions(std::function<void()> onOptions) { onOptions_ = std::move(onOptions); }
  void setHold(Hold hold, Clock* clock);
  bool holding() const { return holding_; }
  void setRecording(bool recording);

  QSize sizeHint() const override { return {48, 48}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool records() const { return kind_ == Kind::Mic || kind_ == Kind::Camera; }

  Kind kind_ = Kind::Mic;
  Kind previous_ = Kind::Mic;
  QVariantAnimation animation_;
  QTimer hold_;
  bool held_ = false;
  std::function<void()> onOptions_;
  Hold recordHold_;
  Clock* clock_ = nullptr;
  Clock::TimerHandle recordTimer_;
  QPointF pressAt_;
  bool holding_ = false;
  bool recording_ = false;
};

}  // namespace norvel
