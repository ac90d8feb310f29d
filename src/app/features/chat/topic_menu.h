#pragma once

#include "app/features/chat/message_glyphs.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace norvel {

class TelegramAccount;

// One row of a forum topic's menu: its glyph, the text key of its label and the action key the
// sheet closes with. The delete row is drawn in the error colour.
struct TopicMenuEntry {
  MessageGlyph glyph = MessageGlyph::PushPin;
  QString label;
  QString action;
  bool destructive = false;
  bool operator==(const TopicMenuEntry&) const = default;
};

// The rows of `topic`'s menu, top to bottom, by its unread counts, pin, mute, General-ness,
// closed and hidden state. Every row is offered whatever the user's rights: a request the user
// may not make fails and the error is shown.
std::vector<TopicMenuEntry> topicMenuEntries(const td_api::ForumTopic& topic);

// The menu of one topic of the forum `chatId`: the topic fetched afresh (the tile's copy when
// that fails), the sheet of its rows, then the chosen action through the error guard. True
// when an entry was chosen (the caller then reloads its list), false when the sheet was
// dismissed or `screen` went meanwhile. UI thread.
QCoro::Task<bool> showTopicMenu(QWidget* screen, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                std::shared_ptr<const td_api::ForumTopic> tileTopic);

// The rows of a pinned-order sheet: one per pinned topic (its title and a drag handle), in
// the order the person made. QListView's internal move of a dropped row lands in moveRows,
// which moves it and reports the whole new order. UI thread; owned by its sheet.
class PinnedTopicOrderModel final : public QAbstractListModel {
 public:
  using OnOrder = std::function<void(const std::vector<std::int64_t>& ids)>;
  // Topic ids with their titles, in the order shown.
  using Rows = std::vector<std::pair<std::int64_t, QString>>;
  PinnedTopicOrderModel(Rows rows, OnOrder onOrder, QObject* parent = nullptr);

  const std::vector<std::int64_t>& order() const { return ids_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                int destinationChild) override;

 private:
  std::vector<std::int64_t> ids_;
  std::vector<QString> names_;
  OnOrder onOrder_;
};

// The sheet of pinned topics to drag into order ("pinned_order", its list "pinned_rows"), at
// most 70 % of the window high; `onOrder` is told the whole order after every drop. Completes
// when the sheet is closed. UI thread.
QCoro::Task<void> showPinnedOrderSheet(QWidget* context, PinnedTopicOrderModel::Rows rows,
                                       PinnedTopicOrderModel::OnOrder onOrder);

// The pinned order of the forum `chatId`'s topics: with fewer than two pinned the toast
// "pinned_topics_min" and false; else a sheet of the pinned topics to drag into order, each drop
// sending the whole order at once without waiting for the answer, and true once the sheet has
// closed (the caller then reloads). UI thread.
QCoro::Task<bool> reorderPinnedTopics(QWidget* screen, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                      std::vector<std::shared_ptr<const td_api::ForumTopic>> pinned);

}  // namespace norvel
