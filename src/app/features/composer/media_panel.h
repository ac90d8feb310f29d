#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QStackedWidget;
class QTextEdit;

namespace norvel {

class EmojiTab;
class MediaTabBar;
class ProviderContainer;

// The panel the composer shows below its input row while the person has it open: the tab
// views above, the tab bar below. Everything picked goes back to the composer: an emoji into
// its input, a sticker, a GIF or an inline result to the actions it was given. A tab's view is
// made the first time it is chosen and lives as long as the panel, so switching tabs keeps
// each tab's state; the composer deletes the panel when it closes it. UI thread only.
class MediaPanel final : public QWidget {
 public:
  static constexpr int kHeight = 300;
  static constexpr int kTabBarHeight = 40;

  enum class Tab { Emoji, Stickers, Gifs };

  struct Actions {
    std::function<void(std::shared_ptr<const td_api::Sticker>)> sendSticker;
    std::function<void(std::shared_ptr<const td_api::Animation>)> sendAnimation;
    std::function<void(std::int64_t queryId, QString resultId)> sendInlineResult;
  };

  MediaPanel(ProviderContainer& container, QTextEdit* input, std::int64_t chatId, Actions actions,
             QWidget* parent = nullptr);
  ~MediaPanel() override;

  // The tabs the bar offers, in order.
  const std::vector<Tab>& tabs() const { return tabs_; }
  Tab current() const { return current_; }
  void setCurrent(Tab tab);
  // The view of `tab`, or null while it was never chosen.
  QWidget* view(Tab tab) const;
  EmojiTab* emojiTab() const { return emojiTab_; }
  MediaTabBar* tabBar() const { return tabBar_; }

 private:
  QWidget* makeView(Tab tab);

  ProviderContainer& container_;
  QPointer<QTextEdit> input_;
  const std::int64_t chatId_;
  Actions actions_;
  std::vector<Tab> tabs_;
  Tab current_ = Tab::Emoji;
  QStackedWidget* stack_ = nullptr;
  std::vector<std::pair<Tab, QWidget*>> views_;
  EmojiTab* emojiTab_ = nullptr;
  MediaTabBar* tabBar_ = nullptr;
};

// The tab bar of the media panel: one label per tab over the whole width, the chosen one and
// its indicator in the primary colour, the others in the hint colour.
class MediaTabBar final : public QWidget {
 public:
  MediaTabBar(MediaPanel& panel, QWidget* parent);

  QString label(MediaPanel::Tab tab) const;
  QRect tabRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  MediaPanel& panel_;
};

}  // namespace norvel
