#pragma once

#include "app/core/api/market_models.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace norvel {

class AdMediaPreview;
class LocalVideoPlayer;

// An ad's video playing muted and looped while it is active, over the ad's still preview,
// which it shows whenever no picture of the video is there (before the player is ready, after
// it failed, while another view holds the program's one live player). Takes the live player
// (LivePlayerSlot) only while active and gives it back when made inactive or destroyed. A
// failure writes "ad video failed: " and the error to the debug log; nothing is shown.
class AdLoopingVideo final : public QWidget {
 public:
  AdLoopingVideo(const QString& mediaUrl, const QString& baseUrl, QWidget* parent = nullptr);
  ~AdLoopingVideo() override;

  void setActive(bool active);
  bool failed() const { return failed_; }
  bool playing() const { return !player_.isNull(); }
  // The address handed to the player: "/media/" paths resolved.
  const QString& address() const { return address_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString address_;
  AdMediaPreview* preview_;
  QPointer<LocalVideoPlayer> player_;
  bool active_ = false;
  bool failed_ = false;
};

// One ad as a wide banner: its picture (or, where the caller allows it, its playable video)
// filling the card, a gradient darkening the lower part, and the title (one line) and text (two
// lines) at the bottom in white. Tappable only with `onTap` (the pointing hand shows it). Every
// caller places it in a box of aspect ratio 2.2 with rounded corners.
class AdBannerCard final : public QWidget {
 public:
  // `parent` is the view the card is made in (its window's server decides what loads).
  AdBannerCard(const Ad& ad, bool videoAllowed, std::function<void()> onTap, QWidget* parent);

  // Whether a video of the ad may be playing now (the banner strip's current page).
  void setActive(bool active);
  // The ad's video is played here (not only its still).
  bool playsVideo() const { return video_ != nullptr; }
  bool tappable() const { return static_cast<bool>(onTap_); }
  const Ad& ad() const { return ad_; }
  // A press that turned into a swipe of the strip is no tap.
  void cancelPress() { pressed_ = false; }
  void tap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Ad ad_;
  std::function<void()> onTap_;
  QWidget* background_;
  AdLoopingVideo* video_ = nullptr;
  QWidget* overlay_;
  bool pressed_ = false;
};

// Whether an ad's video may play in a card: a video, not a video site's, at a loadable address
// (https, or the server's own media at `baseUrl`).
bool isPlayableAdVideo(const Ad& ad, const QString& baseUrl);

}  // namespace norvel
