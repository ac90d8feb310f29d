#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace norvel {

class ProviderContainer;
class StatGraphCard;
class TelegramAccount;

// The headline values of a statistics page, two cells a row: each the value written short in
// large bold type, its change since the previous period behind it when there is one ("+250
// (25.0%)" in green for a rise, the drop in the theme's error colour), and its label under it.
class ValueGrid final : public QWidget {
 public:
  struct Cell {
    QString label;
    double value = 0;
    double previous = 0;
    double growth = 0;
  };
  explicit ValueGrid(std::vector<Cell> cells, QWidget* parent = nullptr);

  const std::vector<Cell>& cells() const { return cells_; }
  // The change text of a cell, empty when the value did not change; and whether it is a rise.
  static QString changeText(const Cell& cell);
  static bool rise(const Cell& cell) { return cell.value >= cell.previous; }
  // The colour of a rise, the same in both brightnesses.
  static QColor riseColor();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Cell> cells_;
};

// The statistics of a supergroup or a channel over its last period: the period, the headline
// values, the graphs, and the most active members, administrators and inviters of a group or
// the recent posts of a channel (a post opens its own statistics). Read once per opening with
// the theme's brightness; a failure shows TDLib's message in the middle of the page.
class ChatStatisticsScreen final : public QWidget {
 public:
  ChatStatisticsScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId);

  const std::shared_ptr<const td_api::ChatStatistics>& statistics() const { return statistics_; }
  QLabel* errorLabel() const { return error_; }
  QWidget* content() const { return content_; }
  // The cards, value grid and recent-post rows shown (null or empty before the answer).
  const std::vector<StatGraphCard*>& cards() const { return cards_; }
  ValueGrid* values() const { return values_; }
  // Opens the post statistics of recent post `index` (in the order shown).
  void openPost(int index);

  QCoro::Task<void> load();

 private:
  void show(std::shared_ptr<const td_api::ChatStatistics> statistics);
  void addPeriod(const td_api::DateRange* period);
  void addCard(const QString& key, const std::shared_ptr<const td_api::StatisticalGraph>& graph);
  void addHeading(const QString& key);
  QWidget* addUserRow(std::int64_t userId, const QString& subtitle);

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t chatId_;
  bool dark_ = false;
  QStackedLayout* stack_ = nullptr;
  QWidget* spinner_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  ValueGrid* values_ = nullptr;
  std::vector<StatGraphCard*> cards_;
  std::vector<std::int64_t> posts_;
  std::shared_ptr<const td_api::ChatStatistics> statistics_;
};

// The statistics of one channel post: a row that opens the post, the number of its public
// shares and its interaction and reaction graphs. Both requests are sent once per opening.
class MessageStatisticsScreen final : public QWidget {
 public:
  MessageStatisticsScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId,
                          std::int64_t messageId);

  QWidget* content() const { return content_; }
  QWidget* emptyText() const { return empty_; }
  QWidget* goToRow() const { return goTo_; }
  QWidget* sharesRow() const { return shares_; }
  const std::vector<StatGraphCard*>& cards() const { return cards_; }

  QCoro::Task<void> load();

 private:
  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t chatId_;
  std::int64_t messageId_;
  bool dark_ = false;
  QStackedLayout* stack_ = nullptr;
  QWidget* spinner_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* goTo_ = nullptr;
  QWidget* shares_ = nullptr;
  std::vector<StatGraphCard*> cards_;
};

}  // namespace norvel
