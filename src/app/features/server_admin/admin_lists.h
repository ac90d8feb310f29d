#pragma once

#include "app/core/api/market_models.h"
#include "app/core/api/velq_api.h"
#include "app/core/async/clock.h"
#include "app/features/business/business_widgets.h"
#include "app/features/server_admin/admin_cards.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QStackedLayout;

namespace norvel {

class BusySpinner;
class CardList;
class PullToRefresh;
class SegmentRow;

// The reason of a rejection: a dialog with one field (at most 256 characters) whose reject
// button closes it only once the trimmed text has 3 characters or more. The trimmed reason;
// nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askRejectReason(const QWidget* context);

// Loads a receipt through apiGuard and, when bytes came back that decode as a picture and
// `context` is still shown, opens them in a dialog that fits the picture whole and zooms up to
// five times. Nothing is kept: every call loads again. A load that fails opens nothing.
QCoro::Task<void> showReceipt(QWidget* context, std::function<QCoro::Task<QByteArray>()> load);

// A picture that the administrator pans (drag) and zooms (wheel, up to five times the fitted
// scale); fitted whole at first.
class ReceiptView final : public QWidget {
 public:
  static constexpr double kMaxZoom = 5.0;
  explicit ReceiptView(QImage picture, QWidget* parent = nullptr);
  double zoom() const { return zoom_; }
  void zoomBy(double factor, QPointF at);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  double fitScale() const;
  void clampPan();

  QImage picture_;
  double zoom_ = 1.0;
  QPointF pan_;
  std::optional<QPointF> dragFrom_;
};

// A queue of the moderation panel: the segmented choice of what to list, then the list of the
// server's records for it, in the server's order, with pull-to-refresh. The first load shows a
// progress ring; a reload keeps what is shown until its answer comes, and only the newest
// load's answer is shown. A failed load shows its text with a retry button; an empty list the
// text "admin_no_pending". Loads again after every change of segment, pull, retry and
// successful action. A refused administrator key is a failure like any other: the key stays
// stored until the administrator logs out. UI thread.
template <typename Record>
class ModerationQueue : public QWidget {
 public:
  void reload();
  QCoro::Task<void> reloadAndWait();
  const std::vector<Record>& records() const { return records_; }
  ServerStateView* state() const { return state_; }
  SegmentRow* segments() const { return segments_; }
  CardList* list() const { return list_; }
  PullToRefresh* pull() const { return pull_; }
  // "list", "empty", "failure" or "loading".
  QString shown() const;
  int loadsFinished() const { return loadsFinished_; }

 protected:
  ModerationQueue(std::shared_ptr<VelqApi> api, std::vector<SegmentRow::Segment> segments, QWidget* parent);
  // Builds the list once the subclass is complete.
  void build(std::function<QWidget*()> make, std::function<void(QWidget*, const Record&)> bind);
  virtual QCoro::Task<std::vector<Record>> fetch(int segment) = 0;
  // Runs `call` through apiGuard; on success, toasts `doneKey` and reloads.
  QCoro::Task<void> act(std::function<QCoro::Task<void>()> call, const char16_t* doneKey);

  std::shared_ptr<VelqApi> api_;

 private:
  QCoro::Task<void> load(int generation, int segment);

  SegmentRow* segments_ = nullptr;
  ServerStateView* state_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  CardList* list_ = nullptr;
  QWidget* empty_ = nullptr;
  PullToRefresh* pull_ = nullptr;
  std::vector<Record> records_;
  bool loadedOnce_ = false;
  int generation_ = 0;
  int loadsFinished_ = 0;
};

// The advertisements waiting for review ("admin_pending") or running ("admin_active"). A card
// offers its receipt, rejection with a reason and, while waiting, approval.
class AdsQueue final : public ModerationQueue<Ad> {
 public:
  AdsQueue(std::shared_ptr<VelqApi> api, QWidget* parent = nullptr);
  bool running() const;

  QCoro::Task<void> decide(Ad ad, bool approve);

 protected:
  QCoro::Task<std::vector<Ad>> fetch(int segment) override;
};

// The shops waiting for review, asking to close, and running. Approving, rejecting (with a
// reason) and keeping ask nothing more; closing asks for confirmation.
class AdminShopsQueue final : public ModerationQueue<Shop> {
 public:
  AdminShopsQueue(std::shared_ptr<VelqApi> api, QWidget* parent = nullptr);
  ShopTab tab() const;

  QCoro::Task<void> onAction(Shop shop, ShopCard::Action action);

 protected:
  QCoro::Task<std::vector<Shop>> fetch(int segment) override;
};

// The customers of the server, searched by text and paged as the administrator scrolls: the
// search waits 400 ms after the last keystroke, a new search or a pull starts again from the
// first customer (superseding a load still running), the next page loads when less than 400 px
// remain below the view (also when the first page does not fill it). The old list stays on
// screen until a new search's answer replaces it. UI thread.
class AdminUsersList final : public QWidget {
 public:
  static constexpr int kSearchDelayMs = 400;
  static constexpr int kLoadAhead = 400;

  AdminUsersList(std::shared_ptr<VelqApi> api, Clock& clock, QWidget* parent = nullptr);

  const std::vector<AdminCustomer>& customers() const { return customers_; }
  std::int64_t total() const { return total_; }
  const QString& query() const { return query_; }
  bool loading() const { return loading_; }
  QLineEdit* searchField() const { return search_; }
  QLabel* totalLine() const { return totalLine_; }
  CardList* list() const { return list_; }
  // "list", "empty" or "loading".
  QString shown() const;

  void search(const QString& text);
  // A new first page (`reset`) or the page after the customers loaded.
  void load(bool reset);

 private:
  QCoro::Task<void> run(int generation, bool reset, std::int64_t offset, QString query);
  void showState();
  void maybeLoadMore();
  void retext();

  std::shared_ptr<VelqApi> api_;
  Clock& clock_;
  Clock::TimerHandle searchTimer_;
  QLineEdit* search_ = nullptr;
  QAction* searchIcon_ = nullptr;
  QLabel* totalLine_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  CardList* list_ = nullptr;
  QWidget* empty_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  PullToRefresh* pull_ = nullptr;
  std::vector<AdminCustomer> customers_;
  std::int64_t total_ = 0;
  QString query_;
  bool loading_ = false;
  // The last page came back empty although the total promised more: ask again only after a reset.
  bool exhausted_ = false;
  int generation_ = 0;
};

}  // namespace norvel
