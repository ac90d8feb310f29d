#pragma once

#include "app/core/api/market_models.h"
#include "app/core/async/clock.h"
#include "app/state/holder_container.h"
#include "app/widgets/icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace norvel {

class AdBannerCard;

// The ads the server runs in a region, in its order.
struct ActiveAds {
  std::vector<Ad> ads;
  // The same ads, shown the same (their ids, texts, media and links).
  bool operator==(const ActiveAds& other) const;
};
// A failure of the server logs "active ads unavailable: " and gives the empty list. Let go when
// no strip shows the region.
extern const Family<QString, AsyncProvider<ActiveAds>> activeAdsProvider;

// The built-in card shown when a region runs no ad: it invites the user to advertise and opens
// the business home.
struct Promo {
  const char16_t* titleKey;
  const char16_t* textKey;
  Icon glyph;
  QColor from;
  QColor to;
};
const Promo& adPromo();

// Opens an ad's link: only an http or https address with a host, through the program's link
// opening (its warnings for risky links); any other scheme, and an empty link, open nothing.
void openAdLink(QWidget* from, const Ad& ad);

// The strip at the top of the hub: the running ads of the chosen region one per page (the
// promotional card when there is none), turning to the next page every 6 s when there are two
// or more, with a row of page marks under them. A swipe (a drag) or the arrow keys turn pages
// too; the next turn goes on from the page shown. Of 50 pages only the shown one and its two
// neighbours exist as views, so a long strip costs what a short one does. The timer runs on
// the window's clock and ends with the strip. UI thread.
class HubBanners final : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kTurn{6000};
  static constexpr double kAspect = 2.2;

  explicit HubBanners(ProviderContainer& container, QWidget* parent = nullptr);
  ~HubBanners() override;

  int currentIndex() const { return current_; }
  int pageCount() const { return pageCount_; }
  int adCount() const { return static_cast<int>(ads_.size()); }
  // The key of the paged view: a new one when the region or the number of ads changes.
  const QString& viewKey() const { return key_; }
  int viewsMade() const { return viewsMade_; }
  // The page views that exist now (the shown page and its neighbours).
  std::vector<QWidget*> pageViews() const;
  QWidget* currentView() const;
  bool marksShown() const { return pageCount_ >= 2; }
  // Turns to page `index` as a swipe would.
  void showPage(int index, bool animated = true);
  // One tick of the rotation (what the timer runs).
  void turn();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply(const QString& region, std::vector<Ad> ads);
  void placePages();
  QWidget* makePage(int index);
  void scheduleTurn();
  void setOffset(double offset);
  QRect pagerRect() const;

  ProviderContainer& container_;
  Clock* clock_ = nullptr;
  Clock::TimerHandle timer_;
  std::vector<Ad> ads_;
  QString region_;
  QString key_;
  int current_ = 0;
  int pageCount_ = 1;
  int viewsMade_ = 0;
  // Page index -> its view, for the pages that exist.
  std::map<int, QWidget*> pages_;
  QWidget* viewport_;
  // Scroll position in pages (current_ while still).
  double offset_ = 0;
  QVariantAnimation* animation_;
  // The drag in progress: where it began, and the offset then.
  std::optional<QPointF> dragFrom_;
  double dragOffset_ = 0;
  bool dragging_ = false;
};

}  // namespace norvel
