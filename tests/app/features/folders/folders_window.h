#pragma once

#include "app/core/async/task_helpers.h"
#include "app/core/secure_store.h"
#include "app/features/folders/folder_destinations.h"
#include "app/features/home/home_destinations.h"
#include "app/features/settings/settings_destinations.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/preferences.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/widget_fixture.h"
#include "support/render_png.h"
#include "support/route_log.h"
#include "support/stand_in_accounts.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A window as the root view builds one, on a signed-in stand-in account whose folders the
// stand-in keeps as TDLib does: a change is answered and then reported in updateChatFolders.
// Every page a tap opens is recorded.
namespace norvel::testing {

namespace si = stand_in;
using si::Json;
using test::StandInAccounts;

inline Json folderInfo(std::int64_t id, const std::string& name, const std::string& icon = {}) {
  Json info = {
      {"@type", "chatFolderInfo"},
      {"id", id},
      {"name", {{"@type", "chatFolderName"}, {"text", si::formattedText(name)}, {"animate_custom_emoji", false}}},
      // TDLib names an icon for every folder it lists.
      {"icon", {{"@type", "chatFolderIcon"}, {"name", icon.empty() ? "Custom" : icon}}},
      {"color_id", -1},
      {"is_shareable", false},
      {"has_my_invite_links", false}};
  return info;
}

inline Json chatFolder(const std::string& name, Json fields = Json::object()) {
  Json folder = {
      {"@type", "chatFolder"},
      {"name", {{"@type", "chatFolderName"}, {"text", si::formattedText(name)}, {"animate_custom_emoji", false}}},
      {"icon", nullptr},
      {"color_id", -1},
      {"is_shareable", false},
      {"pinned_chat_ids", Json::array()},
      {"included_chat_ids", Json::array()},
      {"excluded_chat_ids", Json::array()},
      {"exclude_muted", false},
      {"exclude_read", false},
      {"exclude_archived", false},
      {"include_contacts", false},
      {"include_non_contacts", false},
      {"include_bots", false},
      {"include_groups", false},
      {"include_channels", false}};
  for (const auto& [key, value] : fields.items()) folder[key] = value;
  return folder;
}

// Whether two JSON values are equal whatever the order of their keys.
inline bool same(const Json& a, const Json& b) {
  return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

inline Json chats(const std::vector<std::int64_t>& ids) {
  return {{"@type", "chats"}, {"total_count", ids.size()}, {"chat_ids", ids}};
}

// The account's folders as the network keeps them.
struct FolderServer {
  std::vector<Json> folders;
  bool tags = false;
  Json recommended = Json::array();
  // Leaves reorderChatFolders to the test's own rules (a held request, say).
  bool passReorder = false;

  Json update() const {
    return {{"@type", "updateChatFolders"},
            {"chat_folders", folders},
            {"main_chat_list_position", 0},
            {"are_tags_enabled", tags}};
  }
  void install(si::TdStandIn& standIn) {
    standIn.handle("reorderChatFolders", [this](int, const Json& request) -> std::optional<Json> {
      if (passReorder) return std::nullopt;
      std::vector<Json> next;
      for (const auto& id : request["chat_folder_ids"]) {
        for (const Json& folder : folders) {
          if (folder["id"] == id) next.push_back(folder);
        }
      }
      folders = next;
      return si::answerThen(si::ok(), {update()});
    });
    standIn.handle("toggleChatFolderTags", [this](int, const Json& request) -> std::optional<Json> {
      tags = request["are_tags_enabled"].get<bool>();
      return si::answerThen(si::ok(), {update()});
    });
    standIn.handle("deleteChatFolder", [this](int, const Json& request) -> std::optional<Json> {
      std::erase_if(folders, [&](const Json& folder) { return folder["id"] == request["chat_folder_id"]; });
      return si::answerThen(si::ok(), {update()});
    });
    standIn.handle("getRecommendedChatFolders", [this](int, const Json&) -> std::optional<Json> {
      return Json{{"@type", "recommendedChatFolders"}, {"chat_folders", recommended}};
    });
    standIn.handle("createChatFolder", [this](int, const Json& request) -> std::optional<Json> {
      const std::int64_t id = 100 + static_cast<std::int64_t>(folders.size());
      Json info = folderInfo(id, request["folder"]["name"]["text"]["text"].get<std::string>());
      folders.push_back(info);
      return si::answerThen(info, {update()});
    });
  }
};

struct FoldersWindowOptions {
  const char* language = "en";
  bool dark = false;
  bool premium = false;
  QSize size = QSize(420, 860);
  std::vector<Json> users;
  std::vector<Json> chats;
};

struct FoldersWindow {
  StandInAccounts td;
  QTemporaryDir prefs;
  FolderServer server;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  // Ghost mode reaches the account as the program's account holder does it.
  ProviderContainer::Subscription ghostFollow;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  // The pages opened, with their routes.
  test::RouteLog opened;

  // `script` is called with the stand-in before the account starts, to answer its requests.
  explicit FoldersWindow(FoldersWindowOptions options = {}, std::vector<Json> folders = {},
                         const std::function<void(si::TdStandIn&)>& script = {}) {
    si::ScriptedAccount account_;
    account_.me = si::user({.id = 1, .firstName = "Anvar", .isPremium = options.premium});
    account_.users = options.users;
    account_.chats = options.chats;
    account_.install(standIn());
    server.folders = std::move(folders);
    server.install(standIn());
    if (script) script(standIn());
    account = td.start();
    StandInAccounts::apply(*account, server.update());
    auto table = std::make_shared<DestinationTable>();
    addHomeDestinations(*table);
    addSettingsDestinations(*table);
    addFolderDestinations(*table);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        accountProvider.overrideWithValue(account),
        sharedPreferencesProvider.overrideWithValue(Preferences::open(prefs.filePath("prefs.json"))),
        secureStoreProvider.overrideWithValue(std::shared_ptr<SecureStore>(std::make_shared<MemorySecureStore>())),
        clockProvider.overrideWithValue(&td.clock),
        destinationTableProvider.overrideWithValue(opened.record(*table))});
    ghostFollow = followGhostMode(*container, account);
    const DressedWindow dressed =
        dressWindow(window.get(), *container, td.clock, options.language, options.dark, options.size);
    scope = dressed.scope;
    navigator = dressed.navigator;
    snacks = dressed.snacks;
    settle();
  }
  ~FoldersWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  // Opens `route` as a tap would and returns the page on top.
  template <RouteType Route>
  QWidget* open(Route route) {
    spawn(openerOf(std::move(route)).open(navigator), "open a page");
    settle();
    return navigator->top();
  }
  template <typename Screen, RouteType Route>
  Screen* openPage(Route route) {
    return dynamic_cast<Screen*>(open(std::move(route)));
  }
  // Starts `task` as a tap would and lets it run until it waits.
  void run(QCoro::Task<void>&& task) {
    spawn(std::move(task), "test action");
    settle();
  }

  static si::TdStandIn& standIn() { return StandInAccounts::standIn(); }
  void settle() {
    StandInAccounts::settle();
    spinEvents();
  }
  // Pushes folder updates as TDLib would.
  void report() {
    StandInAccounts::apply(*account, server.update());
    settle();
  }
  static int sent(const std::string& type) { return static_cast<int>(standIn().requests(0, type).size()); }
  static Json last(const std::string& type) {
    const auto request = standIn().lastRequest(type);
    return request ? request->request : Json();
  }
  void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  // The button of the dialog or sheet on top whose object name is `name`.
  QAbstractButton* topButton(const QString& name) const {
    if (!navigator->topIsModal()) return nullptr;
    return navigator->top()->findChild<QAbstractButton*>(name);
  }
  void dismiss() {
    ASSERT_TRUE(navigator->topIsModal());
    navigator->removeRoute(navigator->top());
    settle();
  }
  // The widgets of type T on the route on top (by their C++ type: these views have no meta
  // object of their own, so findChildren would match any widget).
  template <typename T>
  std::vector<T*> onTop() const {
    std::vector<T*> found;
    if (auto* typed = dynamic_cast<T*>(navigator->top())) found.push_back(typed);
    for (QWidget* widget : navigator->top()->findChildren<QWidget*>()) {
      if (auto* typed = dynamic_cast<T*>(widget)) found.push_back(typed);
    }
    return found;
  }
  template <typename T>
  T* firstOnTop() const {
    const auto found = onTop<T>();
    return found.empty() ? nullptr : found.front();
  }
  QString toast() const { return snacks->currentText(); }
  QString t(QStringView key, const Strings::Params& params = {}) const {
    return Strings(QStringLiteral("en")).t(key, params);
  }
};

}  // namespace norvel::testing
