#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/observable.h"
#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QListView;
class QStackedWidget;

namespace norvel {

class TelegramAccount;
using ShortcutPtr = std::shared_ptr<const td_api::QuickReplyShortcut>;

// The one-line text of a quick-reply message: its content's preview with line breaks as blanks.
QString quickReplyPreview(const td_api::QuickReplyMessage* message, const Strings& strings);
// The shortcuts the list shows: those of the network's order first (ids it does not hold are
// skipped), then the other cached ones in the cache's order; never "hello" or "away".
std::vector<ShortcutPtr> listedShortcuts(const TelegramAccount& account);
// A typed shortcut name: trimmed, without its first "/".
QString shortcutNameFrom(const QString& typed);

// Asks for a text and adds it to the shortcut `name` (made with it when there is none), or, with
// `editMessageId` and `shortcutId`, replaces that message's text. Shows its own failures.
QCoro::Task<void> addQuickReplyText(QWidget* context, std::shared_ptr<TelegramAccount> account, QString name,
                                    std::optional<std::int64_t> editMessageId = std::nullopt,
                                    std::optional<std::int64_t> shortcutId = std::nullopt, QString initial = {});
// Picks photos and adds them as one album (2 to 10; of more the first 10 go).
QCoro::Task<void> addQuickReplyAlbum(QWidget* context, std::shared_ptr<TelegramAccount> account, QString name);
// Asks for "@bot query", lets the user choose one of the bot's inline results and adds it.
QCoro::Task<void> addQuickReplyFromInlineBot(QWidget* context, std::shared_ptr<TelegramAccount> account, QString name);

// The pictures an album is sent from, in the order picked: readable images only, at most 10,
// each no wider than 2,560 pixels (wider ones scaled down into `folder` as JPEG of quality 90).
// Files that are no image, or too large to decode, are left out. The folder keeps the newest 40
// scaled pictures, at most 64 MB (those of this album always).
QStringList albumPictures(const QStringList& picked, const QString& folder);

// The list model of the shortcuts: one row per listed shortcut, dragged rows ask for the new
// order (the shown order follows the network's update, not the drag).
class QuickReplyListModel final : public QAbstractListModel {
 public:
  enum Role { IdRole = Qt::UserRole + 1, NameRole, PreviewRole, CountRole };

  explicit QuickReplyListModel(QObject* parent = nullptr);
  void setShortcuts(std::vector<ShortcutPtr> shortcuts, const Strings& strings);
  const std::vector<ShortcutPtr>& shortcuts() const { return shortcuts_; }
  // The ids in the shown order with `id` moved to `to` (a place among the shown rows).
  std::vector<std::int64_t> orderWithMoved(std::int64_t id, int to) const;
  // Called with the order a drop asks for.
  std::function<void(std::vector<std::int64_t>)> onReorder;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 private:
  std::vector<ShortcutPtr> shortcuts_;
  QStringList previews_;
};

// The account's quick-reply shortcuts, dragged into a new order, opened, and made with a name
// checked by the network and a first text. Follows the account's cache; changes nothing itself.
class QuickRepliesScreen final : public SettingsPage {
 public:
  QuickRepliesScreen(ProviderContainer& container, const QWidget* context);
  QuickReplyListModel* model() const { return model_; }
  QListView* list() const { return list_; }
  QWidget* emptyText() const;

 private:
  void refresh();
  QCoro::Task<void> create();
  QCoro::Task<void> open(std::int64_t shortcutId);

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  QuickReplyListModel* model_ = nullptr;
  QListView* list_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  Subscription revision_;
};

// The messages of one shortcut, as the network's updates report them: added, edited, sent
// again after a failure and deleted; the shortcut renamed and deleted (asked first). The
// reserved "hello" and "away" read as the greeting and away message and have no menu. A failed
// message offers its retry only when TDLib would send it again, and is sent again once the wait
// TDLib named has passed; a second tap while it waits or is under way sends nothing more.
class QuickReplyMessagesScreen final : public SettingsPage {
 public:
  QuickReplyMessagesScreen(ProviderContainer& container, const QWidget* context, std::int64_t shortcutId);

  bool hasMessages() const { return messages_.has_value(); }
  const std::vector<std::shared_ptr<const td_api::QuickReplyMessage>>& messages() const;
  QWidget* rowsBox() const { return rows_; }
  QWidget* menuButton() const { return menu_; }

 private:
  void refresh();
  void showMessages();
  QCoro::Task<void> add();
  QCoro::Task<void> messageMenu(std::shared_ptr<const td_api::QuickReplyMessage> message);
  QCoro::Task<void> menu();
  QCoro::Task<void> readd(std::int64_t messageId);

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t shortcutId_;
  std::string name_;
  std::optional<std::vector<std::shared_ptr<const td_api::QuickReplyMessage>>> messages_;
  // When the messages above came: their resend waits count from then.
  Clock::TimePoint messagesAt_{};
  std::set<std::int64_t> resending_;
  QWidget* rows_ = nullptr;
  QWidget* group_ = nullptr;
  QLabel* gone_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* menu_ = nullptr;
  QWidget* fab_ = nullptr;
  Subscription revision_;
  Subscription events_;
};

}  // namespace norvel
