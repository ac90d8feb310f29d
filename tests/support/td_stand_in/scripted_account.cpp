#include "td_stand_in/scripted_account.h"

#include "td_stand_in/scripted_history.h"
#include "td_stand_in/td_json_builders.h"

#include <algorithm>
#include <memory>
#include <set>

namespace norvel::stand_in {

namespace {

std::optional<Json> findById(const std::vector<Json>& list, std::int64_t id) {
  for (const auto& item : list) {
    if (item.value("id", std::int64_t{0}) == id) return item;
  }
  return std::nullopt;
}

std::int64_t int64Of(const Json& value) {
  if (value.is_string()) return std::stoll(value.get<std::string>());
  return value.is_number() ? value.get<std::int64_t>() : 0;
}

}  // namespace

void ScriptedAccount::install(TdStandIn& standIn) const {
  auto account = std::make_shared<const ScriptedAccount>(*this);
  auto loadedClients = std::make_shared<std::set<int>>();

  standIn.handle("setTdlibParameters", [account](int, const Json&) -> std::optional<Json> {
    if (!account->signedIn) return answerThen(ok(), {updateAuthorizationState("authorizationStateWaitPhoneNumber")});
    std::vector<Json> updates{updateAuthorizationState("authorizationStateReady"),
                              updateOption("my_id", optionValueInteger(account->me.value("id", std::int64_t{0}))),
                              updateUser(account->me)};
    for (const auto& u : account->users) updates.push_back(updateUser(u));
    updates.push_back(updateConnectionState("connectionStateReady"));
    // The answer comes first, then what TDLib reports after accepting the parameters.
    return answerThen(ok(), updates);
  });
  standIn.handle("getMe", [account](int, const Json&) -> std::optional<Json> { return account->me; });
  standIn.handle("getUser", [account](int, const Json& r) -> std::optional<Json> {
    if (auto u = findById(account->users, int64Of(r.value("user_id", Json(0))))) return u;
    if (account->me.value("id", std::int64_t{0}) == int64Of(r.value("user_id", Json(0)))) return account->me;
    return error(404, "Not Found");
  });
  standIn.handle("getChat", [account](int, const Json& r) -> std::optional<Json> {
    if (auto c = findById(account->chats, int64Of(r.value("chat_id", Json(0))))) return c;
    return error(404, "Not Found");
  });
  standIn.handle("loadChats", [account, loadedClients, &standIn](int client, const Json& r) -> std::optional<Json> {
    const Json list = r.value("chat_list", Json());
    if (list.is_object() && list.value("@type", "") != "chatListMain") return error(404, "Not Found");
    if (!loadedClients->insert(client).second) return error(404, "Not Found");
    std::vector<Json> updates;
    for (const auto& c : account->chats) {
      if (!c.value("positions", Json::array()).empty()) updates.push_back(updateNewChat(c));
    }
    if (!updates.empty()) standIn.pushAll(client, updates);
    return ok();
  });
  ScriptedHistory{messages}.install(standIn);
}

}  // namespace norvel::stand_in
