#include "td_stand_in/scripted_account.h"
#include "td_stand_in/scripted_clients.h"

#include "td_stand_in/scripted_history.h"
#include "td_stand_in/td_json_builders.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace norvel::stand_in {

namespace {

std::optional<Json> findById(const std::vector<Json>& list, std::int64_t id) {
  for (const auto& item : list) {
    if (item.value("id", std::int64_t{0}) == id) return item;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The answers of one scripted account; nothing for the request types it does not play.
std::optional<Json> answerAs(const ScriptedAccount& account, std::set<int>& loadedClients, TdStandIn& standIn,
                             const std::string& type, int client, const Json& r) {
  if (type == "setTdlibParameters") {
    if (!account.signedIn) return answerThen(ok(), {updateAuthorizationState("authorizationStateWaitPhoneNumber")});
    std::vector<Json> updates{updateAuthorizationState("authorizationStateReady"),
                              updateOption("my_id", optionValueInteger(account.me.value("id", std::int64_t{0}))),
                              updateUser(account.me)};
    for (const auto& u : account.users) updates.push_back(updateUser(u));
    updates.push_back(updateConnectionState("connectionStateReady"));
    // The answer comes first, then what TDLib reports after accepting the parameters.
    return answerThen(ok(), updates);
  }
  if (type == "getMe") return account.me;
  if (type == "getUser") {
    if (auto u = findById(account.users, int64Of(r.value("user_id", Json(0))))) return u;
    if (account.me.value("id", std::int64_t{0}) == int64Of(r.value("user_id", Json(0)))) return account.me;
    return error(404, "Not Found");
  }
  if (type == "getChat") {
    if (auto c = findById(account.chats, int64Of(r.value("chat_id", Json(0))))) return c;
    return error(404, "Not Found");
  }
  if (type == "loadChats") {
    const Json list = r.value("chat_list", Json());
    if (list.is_object() && list.value("@type", "") != "chatListMain") return error(404, "Not Found");
    if (!loadedClients.insert(client).second) return error(404, "Not Found");
    std::vector<Json> updates;
    for (const auto& c : account.chats) {
      if (!c.value("positions", Json::array()).empty()) updates.push_back(updateNewChat(c));
    }
    if (!updates.empty()) standIn.pushAll(client, updates);
    return ok();
  }
  return std::nullopt;
}

const char* const kAccountRequests[] = {"setTdlibParameters", "getMe", "getUser", "getChat", "loadChats"};

// The accounts installed for single clients, by client id (ids are never reused).
struct ClientAccounts {
  std::mutex mutex;
  std::map<int, std::shared_ptr<const ScriptedAccount>> byClient;  // guarded by mutex
  std::set<int> loadedClients;                                     // guarded by mutex
};

ClientAccounts& clientAccounts() {
  static ClientAccounts accounts;
  return accounts;
}

}  // namespace

void ScriptedAccount::install(TdStandIn& standIn) const {
  auto account = std::make_shared<const ScriptedAccount>(*this);
  auto loadedClients = std::make_shared<std::set<int>>();
  for (const char* type : kAccountRequests) {
    standIn.handle(type, [account, loadedClients, &standIn, type = std::string(type)](int client, const Json& r) {
      return answerAs(*account, *loadedClients, standIn, type, client, r);
    });
  }
  ScriptedHistory{messages}.install(standIn);
}

void installForClient(const ScriptedAccount& account, TdStandIn& standIn, int client) {
  ClientAccounts& accounts = clientAccounts();
  {
    std::lock_guard lock(accounts.mutex);
    accounts.byClient[client] = std::make_shared<const ScriptedAccount>(account);
  }
  for (const char* type : kAccountRequests) {
    standIn.handle(type, [&standIn, type = std::string(type)](int client, const Json& r) -> std::optional<Json> {
      ClientAccounts& accounts = clientAccounts();
      std::lock_guard lock(accounts.mutex);
      const auto found = accounts.byClient.find(client);
      if (found == accounts.byClient.end()) return std::nullopt;
      return answerAs(*found->second, accounts.loadedClients, standIn, type, client, r);
    });
  }
}

}  // namespace norvel::stand_in
