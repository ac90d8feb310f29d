#pragma once

#include "app/core/api/place_models.h"
#include "app/core/async/clock.h"
#include "app/core/geolocation.h"
#include "app/features/hub/places_feed.h"
#include "app/state/holder_container.h"
#include "app/widgets/painted_delegate.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QStackedLayout;
class QTimer;

namespace norvel {

class AppBar;
class ServerStateView;
class ViewWatch;

// The places list's rows: one per place loaded, then the footer (a spinner while more follow,
// the data-source note at the end). A reload removes the rows; a page appends its own.
class PlacesListModel final : public QAbstractListModel {
 public:
  enum Role { PlaceRole = Qt::UserRole + 1, FooterBusyRole };

  explicit PlacesListModel(QObject* parent = nullptr);
  // Follows `feed`: appends what was added since the last call, or starts over after a reload.
  void follow(const PlacesFeed& feed);
  // The rows of `generation`: those of another generation go first; more places than shown are
  // appended.
  void show(int generation, const std::vector<Place>& places, bool more);
  const Place* place(int row) const;
  bool isFooter(int row) const { return row == static_cast<int>(places_.size()); }
  bool footerBusy() const { return busy_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<Place> places_;
  int generation_ = -1;
  bool busy_ = true;
};

// A place as a card: the category's tile, the name with the verified badge, the category,
// subcategory and district line, the address, the 24/7 badge and the distance, and the round
// call button when the place has a phone number. Paints from the window's theme.
class PlaceCardDelegate final : public PaintedDelegate {
 public:
  static constexpr int kGap = 10;
  static constexpr int kSide = 12;

  explicit PlaceCardDelegate(QObject* parent = nullptr);
  // The call button of the card painted in `row` (the item's rectangle).
  static QRect callButtonRect(const QRect& row);
  // The line under the name: the category's label, the subcategory when it says more, the
  // district; joined with " · ".
  static QString metaLine(const Place& place, const QString& categoryLabel);
  // The spinner's turn, advanced by the screen while the footer spins.
  void setSpin(double turn) { spin_ = turn; }

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;
  std::uint64_t sizeKey(const QModelIndex& index) const override;

 private:
  double spin_ = 0;
};

// What the area picker gives: the region and, for one district, its name.
struct AreaChoice {
  QString region;
  std::optional<QString> district;
};

// The places of everyday need in the chosen region and district: the area and nearest pills,
// the search field, the category chips with their counts and the paged list of places, each
// opening its details. Pushed by the hub with a category or none; owns its loads, its search
// timer and its position request, and drops their answers once it is closed. UI thread.
class PlacesScreen final : public QWidget {
 public:
  PlacesScreen(ProviderContainer& container, std::optional<QString> category, QWidget* parent = nullptr);
  ~PlacesScreen() override;

  // The position source nearest mode asks (the system's default without one); for tests and
  // the fixture program.
  void setPositionSource(Geolocation::SourceFactory factory);

  PlacesFeed& feed() const { return *feed_; }
  QLineEdit* searchField() const { return search_; }
  QListView* list() const { return list_; }
  QAbstractButton* areaPill() const { return areaPill_; }
  QAbstractButton* nearestPill() const { return nearestPill_; }
  // The chip of a category key; the "all" chip for none.
  QAbstractButton* chip(const std::optional<QString>& category) const;
  bool locating() const { return locating_; }
  // "list", "error" or "empty".
  QString shownState() const;
  PlaceCardDelegate* delegate() const { return delegate_; }
  ServerStateView* serverState() const { return state_; }

  QCoro::Task<void> reload();
  QCoro::Task<void> toggleNearest();
  QCoro::Task<void> pickArea();
  void onSearch(const QString& text);
  void selectCategory(std::optional<QString> category);
  // A tap on the card of `row` at `pos` (in the list's viewport).
  void tapRow(int row, QPoint pos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void maybeLoadMore(bool scrolled);
  QString areaLabel() const;

  ProviderContainer& container_;
  std::unique_ptr<PlacesFeed> feed_;
  Geolocation::SourceFactory positionSource_;
  std::unique_ptr<Geolocation> geolocation_;
  bool locating_ = false;
  Clock::TimerHandle debounce_;

  AppBar* bar_ = nullptr;
  QAbstractButton* areaPill_ = nullptr;
  QAbstractButton* nearestPill_ = nullptr;
  QLineEdit* search_ = nullptr;
  std::vector<std::pair<std::optional<QString>, QAbstractButton*>> chips_;
  QStackedLayout* stack_ = nullptr;
  QListView* list_ = nullptr;
  PlacesListModel* model_ = nullptr;
  PlaceCardDelegate* delegate_ = nullptr;
  ServerStateView* state_ = nullptr;
  QWidget* empty_ = nullptr;
  QTimer* spinner_ = nullptr;
  ViewWatch* watch_ = nullptr;
};

}  // namespace norvel
