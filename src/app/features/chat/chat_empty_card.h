#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace norvel {

// The card in the middle of an empty private chat: "no_messages" (16 pt, bold), the hint
// "empty_chat_hint" and under them a waving hand (56 pt) that runs onWave when pressed, on a
// rounded card of translucent black. A greeting sticker view, when the program has one, takes
// the hand's place (it is handed the hand to show while it has no sticker). Owned by the
// chat screen; UI thread.
class EmptyChatCard final : public QWidget {
 public:
  static constexpr int kWidth = 280;

  explicit EmptyChatCard(QWidget* parent = nullptr);

  void setTexts(const QString& title, const QString& hint);
  void setOnWave(std::function<void()> onWave) { onWave_ = std::move(onWave); }
  // The hand, to hand to a greeting sticker view; then setGreeting with that view.
  QToolButton* wave() const { return wave_; }
  void setGreeting(QWidget* greeting);
  QLabel* titleLabel() const { return title_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyFonts();

  QLabel* title_ = nullptr;
  QLabel* hint_ = nullptr;
  QToolButton* wave_ = nullptr;
  QWidget* greetingPlace_ = nullptr;
  std::function<void()> onWave_;
};

}  // namespace norvel
