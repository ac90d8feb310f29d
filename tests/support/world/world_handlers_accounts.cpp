// Sign-in by phone number and code, per database folder, and a second account of its own: the
// answers World::signIn turns on (world.h); and the links another program hands over: what
// TDLib makes of a link (getInternalLinkType), the chat of a public username
// (searchPublicChat: a user's or a supergroup's active username, else 400
// USERNAME_NOT_OCCUPIED) and the one invite link the world knows (checkChatInviteLink, else 400
// INVITE_HASH_INVALID), where no fixture installed before the world answers them.
//
// TDLib keeps an authorization in the database folder of its parameters: a folder that was
// signed in starts at authorizationStateReady, any other at authorizationStateWaitPhoneNumber,
// and a folder left waiting for its code starts there again (after a restart as well).
// setAuthenticationPhoneNumber reports authorizationStateWaitCode with the code's
// authenticationCodeInfo before its ok; checkAuthenticationCode answers 400 PHONE_CODE_INVALID
// for a wrong code and, for the right one, reports authorizationStateReady and the account's
// start updates before its ok. A number no account has is asked for its registration. logOut
// leaves the folder signed out. getCountryCode and getCountries answer as for a connection from
// Uzbekistan. The second account's client is answered from its own users and chats for the
// requests that read them; the rest go on to the world's chain.

#include "td_stand_in/td_json_builders.h"
#include "world/world.h"
#include "world/world_state.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace norvel::world {

namespace si = stand_in;

namespace {

enum class Phase { WaitPhone, WaitCode, Registration, Ready };

// What one database folder holds: how far its sign-in came, and whose account it holds.
struct Folder {
  Phase phase = Phase::WaitPhone;
  std::string phone;        // the digits of the number given
  std::string givenNumber;  // as the program gave it
  int account = -1;         // 0: the home account, 1: the second; -1: none
  bool sms = false;         // the code was sent again, by SMS
};

constexpr int kHome = 0;
constexpr int kSecond = 1;

std::int64_t idOf(const Json& object) { return si::int64Of(object["id"]); }

}  // namespace

struct World::State::Accounts {
  SignInOptions options;
  std::map<std::string, Folder> folders;
  std::map<int, std::string> folderOf;  // by client
  bool homeGiven = false;

  // The second account.
  Json me;
  std::vector<Json> users;
  std::vector<Json> chats;                             // in the main list's order
  std::map<std::int64_t, std::vector<Json>> messages;  // newest first
  std::set<int> listed;                                // clients that loaded its main list

  explicit Accounts(SignInOptions o, std::int32_t now) : options(std::move(o)) {
    me = si::user({.id = 100'000'777,
                   .firstName = "Jasur",
                   .lastName = "Aliyev",
                   .username = "jasur_a",
                   .phoneNumber = options.second.phone});
    const struct {
      std::int64_t id;
      const char* first;
      const char* last;
      const char* text;
    } people[] = {{300'000'001, "Bobur", "Rahimov", "Ertaga choyxonada uchrashamiz"},
                  {300'000'002, "Malika", "Usmonova", "Hujjatlarni yubordim"},
                  {300'000'003, "Sardor", "Qodirov", "Rahmat, yetib keldim"}};
    std::int64_t order = 9'000'000;
    int rank = 0;
    for (const auto& person : people) {
      users.push_back(si::user({.id = person.id,
                                .firstName = person.first,
                                .lastName = person.last,
                                .phoneNumber = "99890" + std::to_string(7'000'000 + rank),
                                .isContact = true}));
      const Json last = si::message({.id = std::int64_t{(rank + 1) * 3} << 20,
                                     .chatId = person.id,
                                     .senderUserId = person.id,
                                     .date = now - 600 * (rank + 1),
                                     .text = person.text});
      chats.push_back(si::chat({.id = person.id,
                                .type = si::chatTypePrivate(person.id),
                                .title = std::string(person.first) + " " + person.last,
                                .order = order--,
                                .lastMessage = last,
                                .lastReadInboxMessageId = idOf(last),
                                .lastReadOutboxMessageId = idOf(last)}));
      messages[person.id] = {last};
      ++rank;
    }
  }

  const Json* chat(std::int64_t id) const {
    for (const Json& c : chats) {
      if (idOf(c) == id) return &c;
    }
    return nullptr;
  }
  const Json* user(std::int64_t id) const {
    if (idOf(me) == id) return &me;
    for (const Json& u : users) {
      if (idOf(u) == id) return &u;
    }
    return nullptr;
  }

  // What TDLib reports as the second account's client starts signed in.
  std::vector<Json> secondStart() const {
    std::vector<Json> updates{si::updateAuthorizationState("authorizationStateReady"),
                              si::updateOption("my_id", si::optionValueInteger(idOf(me))), si::updateUser(me)};
    for (const Json& u : users) updates.push_back(si::updateUser(u));
    updates.push_back(Json{{"@type", "updateChatFolders"},
                           {"chat_folders", Json::array()},
                           {"main_chat_list_position", 0},
                           {"are_tags_enabled", false}});
    updates.push_back(si::updateConnectionState("connectionStateReady"));
    return updates;
  }

  static Json waitCode(const Folder& f) {
    Json info{{"@type", "authenticationCodeInfo"},
              {"phone_number", f.givenNumber},
              {"type", {{"@type", f.sms ? "authenticationCodeTypeSms" : "authenticationCodeTypeTelegramMessage"},
                        {"length", 5}}},
              {"next_type", f.sms ? Json() : Json{{"@type", "authenticationCodeTypeSms"}, {"length", 5}}},
              {"timeout", f.sms ? 0 : 60}};
    return Json{{"@type", "updateAuthorizationState"},
                {"authorization_state", {{"@type", "authorizationStateWaitCode"}, {"code_info", info}}}};
  }

  static Json waitRegistration() {
    return Json{{"@type", "updateAuthorizationState"},
                {"authorization_state",
                 {{"@type", "authorizationStateWaitRegistration"},
                  {"terms_of_service",
                   {{"@type", "termsOfService"},
                    {"text", si::formattedText("Terms of service")},
                    {"min_user_age", 0},
                    {"show_popup", false}}}}}};
  }
};

namespace {

bool isUsername(const std::string& text) {
  if (text.size() < 4 || text.size() > 32 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What TDLib makes of a link of the network: the internal link's object, or null when the link
// is none it knows.
Json internalLinkOf(const std::string& link) {
  std::string rest = link;
  std::string query;
  if (const auto mark = rest.find('?'); mark != std::string::npos) {
    query = rest.substr(mark + 1);
    rest.resize(mark);
  }
  const std::string folded = lower(rest);
  if (folded.rfind("tg://resolve", 0) == 0 || folded.rfind("tg:resolve", 0) == 0) {
    const auto domain = query.find("domain=");
    const std::string name = domain == std::string::npos ? "" : query.substr(domain + 7, query.find('&', domain) - domain - 7);
    if (!isUsername(name)) return nullptr;
    return Json{{"@type", "internalLinkTypePublicChat"}, {"chat_username", name}, {"draft_text", ""}, {"open_profile", false}};
  }
  for (const char* scheme : {"https://", "http://"}) {
    if (folded.rfind(scheme, 0) == 0) {
      rest.erase(0, std::char_traits<char>::length(scheme));
      break;
    }
  }
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return nullptr;
  const std::string host = lower(rest.substr(0, slash));
  if (host != "t.me" && host != "telegram.me" && host != "telegram.dog" && host != "www.t.me") return nullptr;
  std::string path = rest.substr(slash + 1);
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::string hash;
  if (path.rfind('+', 0) == 0) hash = path.substr(1);
  if (path.rfind("joinchat/", 0) == 0) hash = path.substr(9);
  if (!hash.empty()) return Json{{"@type", "internalLinkTypeChatInvite"}, {"invite_link", "https://t.me/+" + hash}};
  const auto inner = path.find('/');
  const std::string name = path.substr(0, inner);
  if (!isUsername(name)) return nullptr;
  if (inner != std::string::npos) {
    const std::string post = path.substr(inner + 1);
    if (post.empty() || !std::all_of(post.begin(), post.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return nullptr;
    return Json{{"@type", "internalLinkTypeMessage"}, {"url", "https://t.me/" + name + "/" + post}};
  }
  return Json{{"@type", "internalLinkTypePublicChat"}, {"chat_username", name}, {"draft_text", ""}, {"open_profile", false}};
}

bool hasUsername(const Json& holder, const std::string& name) {
  const Json usernames = holder.value("usernames", Json());
  if (!usernames.is_object()) return false;
  for (const Json& active : usernames.value("active_usernames", Json::array())) {
    if (lower(active.get<std::string>()) == lower(name)) return true;
  }
  return false;
}

}  // namespace

std::optional<Outcome> World::State::answerLinks(int client, const std::string& type, const Json& r,
                                                  const Fault& fault) {
  // A fixture that answers these itself (fixture_app's pages) keeps them.
  if (previous.contains(type)) return std::nullopt;
  if (type == "getInternalLinkType") {
    const Json kind = internalLinkOf(r.value("link", std::string()));
    return Outcome::of(kind.is_null() ? si::error(404, "Not Found") : kind);
  }
  if (type == "searchPublicChat") {
    if (fault.fails) return Outcome::of(si::error(fault.code, fault.message));
    const std::string name = r.value("username", std::string());
    for (const auto& [id, user] : users) {
      if (!hasUsername(user, name)) continue;
      if (Json* chat = chatOf(id, client)) return Outcome::of(*chat);
    }
    for (const auto& [id, group] : supergroups) {
      if (!hasUsername(group, name)) continue;
      for (const auto& [chatId, chat] : chats) {
        const Json& kind = chat["type"];
        if (kind.value("@type", "") == "chatTypeSupergroup" && si::int64Of(kind["supergroup_id"]) == id)
          return Outcome::of(chat);
      }
    }
    return Outcome::of(si::error(400, "USERNAME_NOT_OCCUPIED"));
  }
  if (type == "checkChatInviteLink") {
    if (fault.fails) return Outcome::of(si::error(fault.code, fault.message));
    if (r.value("invite_link", std::string()) != kInviteLink) return Outcome::of(si::error(400, "INVITE_HASH_INVALID"));
    return Outcome::of(Json{{"@type", "chatInviteLinkInfo"},
                            {"chat_id", 0},
                            {"accessible_for", 0},
                            {"type", {{"@type", "inviteLinkChatTypeSupergroup"}}},
                            {"title", kInviteTitle},
                            {"photo", nullptr},
                            {"accent_color_id", 3},
                            {"description", "Har oy bir kitob"},
                            {"member_count", 1240},
                            {"member_user_ids", Json::array()},
                            {"subscription_info", nullptr},
                            {"creates_join_request", false},
                            {"is_public", false},
                            {"verification_status", nullptr}});
  }
  return std::nullopt;
}

std::optional<Outcome> World::State::answerAccounts(int client, const std::string& type, const Json& r,
                                                     const Fault& fault) {
  if (auto link = answerLinks(client, type, r, fault)) return link;
  if (!accounts) return std::nullopt;
  Accounts& a = *accounts;
  const auto failed = [&fault] { return Outcome::of(si::error(fault.code, fault.message)); };
  if (type == "setTdlibParameters") {
    const std::string folder = r.value("database_directory", std::string());
    a.folderOf[client] = folder;
    auto [at, fresh] = a.folders.try_emplace(folder);
    Folder& f = at->second;
    if (fresh && a.options.homeSignedIn && !a.homeGiven) {
      f.phase = Phase::Ready;
      f.account = kHome;
      a.homeGiven = true;
    }
    switch (f.phase) {
      case Phase::Ready:
        if (f.account == kHome) return std::nullopt;  // the home account's own start
        return Outcome::of(si::ok(), {}, a.secondStart());
      // A client connects whether or not it is signed in.
      case Phase::WaitPhone:
        return Outcome::of(si::ok(), {},
                           {si::updateAuthorizationState("authorizationStateWaitPhoneNumber"),
                            si::updateConnectionState("connectionStateReady")});
      case Phase::WaitCode:
        return Outcome::of(si::ok(), {}, {Accounts::waitCode(f), si::updateConnectionState("connectionStateReady")});
      case Phase::Registration:
        return Outcome::of(si::ok(), {},
                           {Accounts::waitRegistration(), si::updateConnectionState("connectionStateReady")});
    }
  }
  // The country of the connection and the countries TDLib knows, for the phone screen.
  if (type == "getCountryCode") {
    if (fault.fails) return failed();
    return Outcome::of(Json{{"@type", "text"}, {"text", "UZ"}});
  }
  if (type == "getCountries") {
    Json countries = Json::array();
    for (const auto& [code, name, flag, calling] :
         std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
             {"KZ", "Kazakhstan", "🇰🇿", "7"}, {"RU", "Russia", "🇷🇺", "7"}, {"UZ", "Uzbekistan", "🇺🇿", "998"}}) {
      countries.push_back(Json{{"@type", "countryInfo"},
                               {"country_code", code},
                               {"name", name},
                               {"english_name", name},
                               {"flag_emoji", flag},
                               {"is_hidden", false},
                               {"calling_codes", Json::array({calling})}});
    }
    return Outcome::of(Json{{"@type", "countries"}, {"countries", countries}});
  }
  const auto known = a.folderOf.find(client);
  if (known == a.folderOf.end()) return std::nullopt;
  Folder& f = a.folders[known->second];
  if (type == "logOut") {
    // The database is destroyed with the session: the folder starts signed out.
    f = Folder{};
    return std::nullopt;
  }
  if (f.phase == Phase::Ready && f.account == kHome) return std::nullopt;
  if (f.phase == Phase::Ready) {
    // The second account: what reads its users and chats.
    const std::int64_t chatId = si::int64Of(r.value("chat_id", Json(0)));
    if (type == "getMe") return Outcome::of(a.me);
    if (type == "getUser") {
      const Json* u = a.user(si::int64Of(r.value("user_id", Json(0))));
      return Outcome::of(u != nullptr ? *u : si::error(404, "Not Found"));
    }
    if (type == "getChat") {
      const Json* c = a.chat(chatId);
      return Outcome::of(c != nullptr ? *c : si::error(400, "Chat not found"));
    }
    if (type == "getChats") {
      Json ids = Json::array();
      for (const Json& c : a.chats) ids.push_back(idOf(c));
      return Outcome::of(Json{{"@type", "chats"}, {"total_count", ids.size()}, {"chat_ids", ids}});
    }
    if (type == "loadChats") {
      if (fault.fails) return failed();
      const std::string list = r.value("chat_list", Json()).is_object() ? r["chat_list"].value("@type", "") : "";
      if ((list != "chatListMain" && !list.empty()) || !a.listed.insert(client).second) {
        return Outcome::of(si::error(404, "Not Found"));
      }
      std::vector<Json> updates;
      for (const Json& c : a.chats) {
        Json announced = c;
        announced["positions"] = Json::array();
        updates.push_back(si::updateNewChat(announced));
        updates.push_back(si::updateChatPosition(idOf(c), c["positions"][0]));
      }
      return Outcome::of(si::ok(), updates);
    }
    if (type == "loadActiveStories") return Outcome::of(si::error(404, "Not Found"));
    if (type == "getContacts") {
      Json ids = Json::array();
      for (const Json& u : a.users) ids.push_back(idOf(u));
      return Outcome::of(Json{{"@type", "users"}, {"total_count", ids.size()}, {"user_ids", ids}});
    }
    if (type == "getChatHistory") {
      if (a.chat(chatId) == nullptr) return Outcome::of(si::error(400, "Chat not found"));
      const std::int64_t from = si::int64Of(r.value("from_message_id", Json(0)));
      std::vector<Json> page;
      for (const Json& m : a.messages[chatId]) {
        if ((from == 0 || idOf(m) <= from) && static_cast<int>(page.size()) < r.value("limit", 0)) page.push_back(m);
      }
      return Outcome::of(si::messages(page));
    }
    if (type == "openChat" || type == "closeChat" || type == "viewMessages") {
      return Outcome::of(a.chat(chatId) != nullptr ? si::ok() : si::error(400, "Chat not found"));
    }
    return std::nullopt;
  }
  // Signing in.
  if (type == "setAuthenticationPhoneNumber") {
    if (fault.fails) return failed();
    if (f.phase != Phase::WaitPhone && f.phase != Phase::WaitCode) {
      return Outcome::of(si::error(400, "Call to setAuthenticationPhoneNumber unexpected"));
    }
    std::string number = r.value("phone_number", std::string());
    std::string digits;
    bool wellFormed = !number.empty();
    for (std::size_t i = 0; i < number.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(number[i]);
      if (std::isdigit(c)) {
        digits += number[i];
      } else if (!(number[i] == '+' && i == 0) && number[i] != ' ') {
        wellFormed = false;
      }
    }
    if (!wellFormed || digits.size() < 7 || digits.size() > 15) {
      return Outcome::of(si::error(400, "PHONE_NUMBER_INVALID"));
    }
    f.phase = Phase::WaitCode;
    f.phone = digits;
    f.givenNumber = number;
    f.sms = false;
    return Outcome::of(si::ok(), {Accounts::waitCode(f)});
  }
  if (type == "resendAuthenticationCode") {
    if (fault.fails) return failed();
    if (f.phase != Phase::WaitCode || f.sms) return Outcome::of(si::error(400, "Call to resendAuthenticationCode unexpected"));
    f.sms = true;
    return Outcome::of(si::ok(), {Accounts::waitCode(f)});
  }
  if (type == "checkAuthenticationCode") {
    if (fault.fails) return failed();
    if (f.phase != Phase::WaitCode) return Outcome::of(si::error(400, "Call to checkAuthenticationCode unexpected"));
    const int account = f.phone == a.options.home.phone ? kHome : f.phone == a.options.second.phone ? kSecond : -1;
    const std::string& code = account == kSecond ? a.options.second.code : a.options.home.code;
    if (r.value("code", std::string()) != code) return Outcome::of(si::error(400, "PHONE_CODE_INVALID"));
    if (account < 0) {
      f.phase = Phase::Registration;
      return Outcome::of(si::ok(), {Accounts::waitRegistration()});
    }
    f.phase = Phase::Ready;
    f.account = account;
    if (account == kSecond) return Outcome::of(si::ok(), a.secondStart());
    a.homeGiven = true;
    // The home account's start, as its folder now starts: its updates come before the ok.
    Outcome start = answer(client, "setTdlibParameters",
                           Json{{"@type", "setTdlibParameters"}, {"database_directory", known->second}}, Fault{});
    if (start.way != Outcome::Way::Answer) return start;
    return Outcome::of(si::ok(), std::move(start.after));
  }
  return std::nullopt;
}

void World::signIn(SignInOptions options) {
  std::lock_guard lock(state_->mutex);
  state_->accounts = std::make_shared<State::Accounts>(std::move(options), state_->dateLocked());
}

std::vector<Json> World::secondAccountChats() const {
  std::lock_guard lock(state_->mutex);
  return state_->accounts ? state_->accounts->chats : std::vector<Json>{};
}

Json World::secondAccountMe() const {
  std::lock_guard lock(state_->mutex);
  return state_->accounts ? state_->accounts->me : Json();
}

}  // namespace norvel::world
