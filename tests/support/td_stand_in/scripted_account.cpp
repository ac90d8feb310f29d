#include "td_stand_in/scripted_account.h"

#include "td_stand_in/scripted_clients.h"
#include "td_stand_in/scripted_history.h"
#include "td_stand_in/td_json_builders.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace norvel::stand_in {

namespace {

std::optional<Json> findById(const std::vector<Json>& list, std::int64_t id) {
  for (const auto& item : list) {
    if (item.value("id", std::int64_t{0}) == id) return item;
  }
  return std::nullopt;
}

// The users and chats of an account by id, the first of each id (as findById finds them);
// empty when some id is not a number, and then findById looks.
struct AccountIndex {
  // The pointers lead into the account's own vectors, so that account must outlive the index and
  // keep its lists unchanged.
  std::unordered_map<std::int64_t, const Json*> users;
  std::unordered_map<std::int64_t, const Json*> chats;
  bool complete = false;

  explicit AccountIndex(const ScriptedAccount& account) {
    try {
      for (const auto& u : account.users) users.emplace(u.value("id", std::int64_t{0}), &u);
      for (const auto& c : account.chats) chats.emplace(c.value("id", std::int64_t{0}), &c);
      complete = true;
    } catch (const Json::exception&) {
      // One bad id drops both maps, and lookups walk the list instead: with ids 5 and "x", id 5 is
      // still found, while id 6 throws on reaching "x".
      users.clear();
      chats.clear();
    }
  }

  static std::optional<Json> find(const std::unordered_map<std::int64_t, const Json*>& index, bool complete,
                                  const std::vector<Json>& list, std::int64_t id) {
    if (!complete) return findById(list, id);
    const auto found = index.find(id);
    if (found == index.end()) return std::nullopt;
    return *found->second;
  }
};

}  // namespace

namespace {

// The answers of one scripted account; nothing for the request types it does not play.
std::optional<Json> answerAs(const ScriptedAccount& account, const AccountIndex* index, std::set<int>& loadedClients,
                             TdStandIn& standIn, const std::string& type, int client, const Json& r) {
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
    const std::int64_t id = int64Of(r.value("user_id", Json(0)));
    // `users` is searched before `me`, so an entry there with the id of `me` wins. A null index,
    // as for single clients, means a linear search.
    if (auto u = index ? AccountIndex::find(index->users, index->complete, account.users, id)
                       : findById(account.users, id)) {
      return u;
    }
    if (account.me.value("id", std::int64_t{0}) == int64Of(r.value("user_id", Json(0)))) return account.me;
    return error(404, "Not Found");
  }
  if (type == "getChat") {
    const std::int64_t id = int64Of(r.value("chat_id", Json(0)));
    if (auto c = index ? AccountIndex::find(index->chats, index->complete, account.chats, id)
                       : findById(account.chats, id)) {
      return c;
    }
    return error(404, "Not Found");
  }
  if (type == "loadChats") {
    const Json list = r.value("chat_list", Json());
    if (list.is_object() && list.value("@type", "") != "chatListMain") return error(404, "Not Found");
    // insert() reports false for a client already in the set, so its second loadChats gets 404 and
    // pushes nothing.
    if (!loadedClients.insert(client).second) return error(404, "Not Found");
    std::vector<Json> updates;
    for (const auto& c : account.chats) {
      // A chat built by chat() with order 0 has empty positions: it is not announced here, though
      // getChat finds it.
      if (!c.value("positions", Json::array()).empty()) updates.push_back(updateNewChat(c));
    }
    if (!updates.empty()) standIn.pushAll(client, std::move(updates));
    return ok();
  }
  return std::nullopt;
}

// Both installers register exactly these types, so a type that answerAs plays must also be listed
// here to reach it.
const char* const kAccountRequests[] = {"setTdlibParameters", "getMe", "getUser", "getChat", "loadChats"};

// The accounts installed for single clients, by client id (ids are never reused).
struct ClientAccounts {
  std::mutex mutex;
  std::map<int, std::shared_ptr<const ScriptedAccount>> byClient;  // guarded by mutex
  std::set<int> loadedClients;                                     // guarded by mutex
};

// One table for the process: a later installForClient replaces the handlers, but the new ones
// still find clients installed earlier.
ClientAccounts& clientAccounts() {
  static ClientAccounts accounts;
  return accounts;
}

}  // namespace

void ScriptedAccount::install(TdStandIn& standIn) const {
  install(std::make_shared<const ScriptedAccount>(*this), standIn);
}

void ScriptedAccount::install(std::shared_ptr<const ScriptedAccount> account, TdStandIn& standIn) {
  auto index = std::make_shared<const AccountIndex>(*account);
  // Shared by the handlers of this installation. Installing again starts with an empty set, so a
  // client can load its chats once more.
  auto loadedClients = std::make_shared<std::set<int>>();
  for (const char* type : kAccountRequests) {
    standIn.handle(type,
                   [account, index, loadedClients, &standIn, type = std::string(type)](int client, const Json& r) {
                     return answerAs(*account, index.get(), *loadedClients, standIn, type, client, r);
                   });
  }
  ScriptedHistory::install(account, account->messages, standIn);
}

void installForClient(const ScriptedAccount& account, TdStandIn& standIn, int client) {
  ClientAccounts& accounts = clientAccounts();
  {
    std::lock_guard lock(accounts.mutex);
    // The entry is stored before the handlers are registered, so they find this client from their
    // first request on.
    accounts.byClient[client] = std::make_shared<const ScriptedAccount>(account);
  }
  for (const char* type : kAccountRequests) {
    standIn.handle(type, [&standIn, type = std::string(type)](int client, const Json& r) -> std::optional<Json> {
      ClientAccounts& accounts = clientAccounts();
      // Held until the answer is built, because answerAs changes loadedClients and reads an
      // account that another install could replace.
      std::lock_guard lock(accounts.mutex);
      const auto found = accounts.byClient.find(client);
      if (found == accounts.byClient.end()) return std::nullopt;
      return answerAs(*found->second, nullptr, accounts.loadedClients, standIn, type, client, r);
    });
  }
}

}  // namespace norvel::stand_in
