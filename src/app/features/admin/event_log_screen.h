#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

class QLineEdit;
class QListView;
class QStackedLayout;
class QToolButton;

namespace norvel {

class ProviderContainer;
class Strings;
class TelegramAccount;
struct RetryBox;

// The two lines an event shows under its author: what happened, and the changed thing (the
// message's preview on one line, a name, a new title, "@name", the slow-mode delay) or nothing.
struct EventText {
  QString summary;
  QString detail;
};
EventText eventDetail(const td_api::ChatEventAction& action, const TelegramAccount& account, const Strings& strings);

// The events shown, in the order TDLib gave them; pages are appended at the end. UI thread.
class EventLogModel final : public QAbstractListModel {
 public:
  struct Row {
    std::shared_ptr<const td_api::ChatEvent> event;
    QString author;
    EventText text;
    QString time;
    bool reportable = false;  // a deleted message the anti-spam may have taken wrongly
  };
  using QAbstractListModel::QAbstractListModel;

  void reset(std::vector<Row> rows);
  void append(std::vector<Row> rows);
  const Row& at(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  int count() const { return static_cast<int>(rows_.size()); }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<Row> rows_;
};

// The recent actions of a supergroup or channel: a search field (Enter searches, the text
// trimmed; empty: everything), the events newest first, 100 a page, the next page read from
// the last event shown as the list nears its end until TDLib answers with no new event. The
// refresh button, F5 and pulling the list down past its top read the log again. A new search or
// refresh starts a new list: an answer for an earlier one is dropped. A failed first read shows
// the failure with "retry"; a failed later page is said in a toast and asked again on the next
// scroll. A deleted message the network marks as reportable offers "not_spam".
class EventLogScreen final : public QWidget {
 public:
  EventLogScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId);
  ~EventLogScreen() override;

  static constexpr int kPageSize = 100;

  EventLogModel* model() const { return model_; }
  QListView* list() const { return list_; }
  QLineEdit* searchField() const { return search_; }
  QToolButton* refreshButton() const { return refresh_; }
  QWidget* emptyText() const { return empty_; }
  QWidget* failure() const;
  QWidget* spinner() const { return spinner_; }
  const QString& query() const { return query_; }
  bool atEnd() const { return atEnd_; }
  bool loadingPage() const { return loading_; }

  // Submits the search field's text, as Enter does.
  void search();
  // Reads the log again from the newest event, keeping the shown rows until the answer.
  void refresh();
  // Reads the next page when there is one and none is on its way.
  void loadMore();
  QCoro::Task<void> reportFalsePositive(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<void> load(std::uint64_t generation, std::int64_t fromEventId);
  void startOver(bool keepRows);
  EventLogModel::Row rowOf(std::shared_ptr<const td_api::ChatEvent> event, const Strings& strings) const;
  void showState();
  void checkNearEnd();

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t chatId_;
  QString query_;
  std::uint64_t generation_ = 0;
  bool loading_ = false;
  bool atEnd_ = false;
  bool loaded_ = false;  // the current list has had its first answer
  bool failed_ = false;  // its first read failed
  std::unordered_set<std::int64_t> seen_;
  int pull_ = 0;  // how far the list was pulled down past its top

  QLineEdit* search_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* spinner_ = nullptr;
  QWidget* empty_ = nullptr;
  std::unique_ptr<RetryBox> failure_;
  QListView* list_ = nullptr;
  EventLogModel* model_ = nullptr;
};

}  // namespace norvel
