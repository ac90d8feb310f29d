#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

namespace norvel {

class OrderList;
class SettingsGroup;
class SettingsRow;
class TelegramAccount;
class ViewWatch;

// The longest folder name the network takes, in UTF-16 units.
inline constexpr int kFolderNameLimit = 12;

// The text a name field holds after an edit turned `before` into `after`: `after` itself while
// it is within `limit` UTF-16 units, else with whole user-perceived characters (an emoji
// sequence, a surrogate pair) taken off the end of what the edit inserted until it fits, so no
// character is ever cut in half. When it cuts, `cursor` (when given) is set to the end of what
// stayed of the inserted text.
QString fitFolderName(const QString& before, const QString& after, int limit, int* cursor = nullptr);

// What the editor's preview shows: the number of chats a folder would hold and the icon the
// network would give it.
struct FolderPreview {
  std::int32_t chatCount = 0;
  QString iconName;
  bool operator==(const FolderPreview&) const = default;
};
// The preview of the folder whose TDLib JSON text is the key: its chat count and default icon
// name, both asked for at once; failed when either request fails. Released when no view
// watches it.
extern const Family<QString, AsyncProvider<FolderPreview>> folderPreviewProvider;

// The chat type keys of a folder in the order shown ("contacts", "non_contacts", "groups",
// "channels", "bots"); the label of a key is the text of "folder_type_" and the key.
const std::vector<QString>& folderChatTypes();

// The editor of one chat folder: new without a folder id, else the folder loaded first (its
// failure shown, the editor then at its initial values). The name (at most 12 UTF-16 units,
// with a counter), the preview of the chats it holds, the chat types, the chats included one by
// one (picked from the main list), and the three exclusions; the check mark sends it and closes
// the page on success. What the editor does not show (icon, colour, sharing, pinned and
// excluded chats) is sent as loaded. Pushed on a navigator; UI thread.
class FolderEditScreen final : public SettingsPage {
 public:
  FolderEditScreen(ProviderContainer& container, const QWidget* context, std::optional<std::int64_t> folderId);

  // The folder as the editor describes it now, named `name`.
  std::shared_ptr<const td_api::ChatFolder> folder(const QString& name) const;
  // The preview's key now: the JSON text of folder("-").
  QString previewKey() const;
  QCoro::Task<void> addChats();
  QCoro::Task<void> save();

  bool isLoading() const { return loading_; }
  QLineEdit* nameField() const { return name_; }
  QLabel* counter() const { return counter_; }
  QToolButton* saveButton() const { return save_; }
  SettingsRow* previewRow() const { return preview_; }
  SettingsRow* typeRow(const QString& key) const;
  SettingsRow* addChatsRow() const { return addChats_; }
  OrderList* chatRows() const { return chatList_; }
  SettingsRow* exclusion(const QString& key) const;
  const std::vector<std::int64_t>& includedChats() const { return chats_; }
  // Checks or unchecks a chat type, as a tap on its row does.
  void toggleType(const QString& key);
  void removeChat(std::int64_t id);

 private:
  QCoro::Task<void> load(std::int64_t folderId);
  void build(const QWidget* context);
  void showValues();
  void showChats();
  void showPreview(ViewWatch& w);

  ProviderContainer& container_;
  Strings strings_;
  std::optional<std::int64_t> folderId_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::ChatFolder> loaded_;
  std::vector<QString> types_;
  std::vector<std::int64_t> chats_;
  bool excludeMuted_ = false;
  bool excludeRead_ = false;
  bool excludeArchived_ = true;
  bool loading_ = false;
  QWidget* spinner_ = nullptr;
  QWidget* content_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLabel* counter_ = nullptr;
  QToolButton* save_ = nullptr;
  SettingsRow* preview_ = nullptr;
  QWidget* previewGroup_ = nullptr;
  std::vector<std::pair<QString, SettingsRow*>> typeRows_;
  SettingsRow* addChats_ = nullptr;
  OrderList* chatList_ = nullptr;
  std::vector<std::pair<QString, SettingsRow*>> exclusions_;
  ViewWatch* previewWatch_ = nullptr;
};

}  // namespace norvel
