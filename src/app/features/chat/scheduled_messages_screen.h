#pragma once

#include "app/features/chat/found_message_rows.h"
#include "app/state/holder_container.h"
#include "app/widgets/painted_delegate.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QStackedLayout;

namespace norvel {

class AppBar;
class Strings;
class TelegramAccount;

// The title of a scheduled message's row: its preview with every line break a blank.
QString scheduledTitle(const td_api::Message& message, const TelegramAccount& account, const Strings& strings);
// When it goes out: the send date as local "yMMMd" and "Hm" in the strings' language, or
// "scheduled_when_online" for a message sent once the other side comes online.
QString scheduledWhen(const td_api::Message& message, const Strings& strings);
// The row menu's values in order: "now", "reschedule", "delete".
QStringList scheduledMenuValues();

// A scheduled message: a clock glyph, the title on up to two lines, the send time under it and
// the menu button (kMenuWidth) at the end; a 1-px divider under every row but the last.
class ScheduledMessageDelegate final : public PaintedDelegate {
 public:
  static constexpr int kMenuWidth = 48;
  ScheduledMessageDelegate(std::shared_ptr<TelegramAccount> account, QObject* parent);
  // The menu button of a row drawn in `row`.
  static QRect menuRect(const QRect& row);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  std::shared_ptr<TelegramAccount> account_;
};

// The messages scheduled in one chat, titled "scheduled_messages". Loads GetChatScheduledMessages
// when it opens, on a pull at the top of the list and after every action; a reload keeps the
// shown list until its answer replaces it. A row's menu sends the message now, moves it to a
// time from pickScheduleTime (no time chosen: nothing sent and nothing reloaded) or deletes it
// for everyone through ChatActions::deleteMessages, which the message archive records as the
// user's own deletion; each action runs through guard. A failed load puts the error's text in
// place of the list for the page's life. Pushed on the chat's navigator
// (routes::chat::ScheduledMessages); closes without a result. UI thread only.
class ScheduledMessagesScreen final : public QWidget {
 public:
  using MessagePtr = std::shared_ptr<const td_api::Message>;

  ScheduledMessagesScreen(ProviderContainer& container, std::int64_t chatId, QWidget* parent = nullptr);
  ~ScheduledMessagesScreen() override;

  std::int64_t chatId() const { return chatId_; }
  const std::optional<std::vector<MessagePtr>>& messages() const { return messages_; }
  // What the body shows: "error", "spinner", "empty" or "list".
  QString bodyState() const;
  QString errorText() const { return error_.value_or(QString()); }
  QListView* list() const { return list_; }
  PullRefresh* refresher() const { return refresher_; }
  int loads() const { return loads_; }

  // Loads the list again.
  void reload();
  // Opens the menu of the row of `messageId` under its button and carries out the choice.
  void openMenu(std::int64_t messageId);
  // Carries out a menu value for the message, then loads again (see the class comment).
  QCoro::Task<void> act(MessagePtr message, QString value);

 private:
  static QCoro::Task<void> load(QPointer<ScheduledMessagesScreen> self);
  static QCoro::Task<void> menu(QPointer<ScheduledMessagesScreen> self, MessagePtr message);
  void refresh();

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t chatId_;
  std::optional<std::vector<MessagePtr>> messages_;
  std::optional<QString> error_;
  int loads_ = 0;
  AppBar* bar_ = nullptr;
  QStackedLayout* body_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QWidget* spinner_ = nullptr;
  QWidget* empty_ = nullptr;
  QListView* list_ = nullptr;
  FoundMessagesModel* model_ = nullptr;
  ScheduledMessageDelegate* delegate_ = nullptr;
  PullRefresh* refresher_ = nullptr;
};

}  // namespace norvel
