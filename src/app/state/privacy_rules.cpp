/*
 * Turns TDLib's ordered privacy rule list into an editable value and back, and maps the app's
 * privacy keys to TDLib settings. `parse` gathers the rules into a level, exception lists and kept
 * rules, and records in `order` where they stood. `copyWith` edits a copy, and `build` walks
 * `order` to lay the list out again. The two must agree: each Other place in a parsed `order`
 * stands for the next entry of `others`.
 */
#include "app/state/privacy_rules.h"

#include "tdlib_ex/td_api.h"

#include <QStringList>

#include <algorithm>

namespace norvel {

using namespace td_api;

QString privacyLevelName(PrivacyLevel level) {
  switch (level) {
    case PrivacyLevel::Everybody:
      return QStringLiteral("everybody");
    case PrivacyLevel::Contacts:
      return QStringLiteral("contacts");
    case PrivacyLevel::Nobody:
      break;
  }
  return QStringLiteral("nobody");
}

PrivacyRules PrivacyRules::copyWith(Changes changes) const {
  PrivacyRules next = *this;
  // An unset field keeps the old value, while a set but empty list clears it. `order` carries over
  // too, so a list emptied here keeps its place there and `build` skips it.
  if (changes.level) next.level = *changes.level;
  if (changes.allowUsers) next.allowUsers = std::move(*changes.allowUsers);
  if (changes.restrictUsers) next.restrictUsers = std::move(*changes.restrictUsers);
  if (changes.allowChats) next.allowChats = std::move(*changes.allowChats);
  if (changes.restrictChats) next.restrictChats = std::move(*changes.restrictChats);
  return next;
}

PrivacyRules PrivacyRules::parse(const UserPrivacySettingRules& rules) {
  PrivacyRules value;
  bool hasLevel = false;
  const auto append = [](std::vector<std::int64_t>& to, const std::vector<std::int64_t>& ids) {
    to.insert(to.end(), ids.begin(), ids.end());
  };
  // The places as met; a restrict-all rule is the level only when no allow-all or
  // allow-contacts rule sets another one, which is decided at the end.
  struct Place {
    Slot slot;
    Rule rule;  // of an unmodelled rule
    bool restrictsAll = false;
  };
  std::vector<Place> places;
  for (const Rule& rule : rules.rules) {
    if (!rule) continue;
    if (is<UserPrivacySettingRuleAllowAll>(*rule)) {
      value.level = PrivacyLevel::Everybody;
      hasLevel = true;
      places.push_back({Slot::Level, nullptr});
    } else if (is<UserPrivacySettingRuleAllowContacts>(*rule)) {
      value.level = PrivacyLevel::Contacts;
      hasLevel = true;
      places.push_back({Slot::Level, nullptr});
    } else if (is<UserPrivacySettingRuleAllowPremiumUsers>(*rule)) {
      value.allowPremium = true;
      places.push_back({Slot::AllowPremium, nullptr});
    } else if (const auto* users = as<UserPrivacySettingRuleAllowUsers>(rule.get())) {
      // Several rules of one kind merge: allow {1}, restrict {2}, allow {3} gives allowUsers {1,
      // 3} and, below, a single AllowUsers place ahead of RestrictUsers.
      append(value.allowUsers, users->userIds);
      places.push_back({Slot::AllowUsers, nullptr});
    } else if (const auto* restricted = as<UserPrivacySettingRuleRestrictUsers>(rule.get())) {
      append(value.restrictUsers, restricted->userIds);
      places.push_back({Slot::RestrictUsers, nullptr});
    } else if (const auto* chats = as<UserPrivacySettingRuleAllowChatMembers>(rule.get())) {
      append(value.allowChats, chats->chatIds);
      places.push_back({Slot::AllowChats, nullptr});
    } else if (const auto* restrictedChats = as<UserPrivacySettingRuleRestrictChatMembers>(rule.get())) {
      append(value.restrictChats, restrictedChats->chatIds);
      places.push_back({Slot::RestrictChats, nullptr});
    } else {
      // Whether a restrict-all rule is the level is not known yet, so its pointer is kept: if
      // another level rule turns up later, it is written back unchanged.
      places.push_back({Slot::Other, rule, is<UserPrivacySettingRuleRestrictAll>(*rule)});
    }
  }
  // Without another level, restrict-all rules are the level nobody, written as the level rule.
  for (Place& place : places) {
    if (place.restrictsAll && !hasLevel) place.slot = Slot::Level;
  }
  // The level stands at the place of the rule that set it, the last.
  std::size_t levelAt = places.size();
  // Searched from the back, because the last level rule won in the loop above. With none,
  // `levelAt` stays past the end and no exception counts as behind it.
  for (std::size_t i = places.size(); i-- > 0;) {
    if (places[i].slot == Slot::Level) {
      levelAt = i;
      break;
    }
  }
  // One flag for each modelled slot. Other has to stay the last enumerator, since its number is
  // the array's size and it is handled before the array is indexed.
  bool seen[static_cast<int>(Slot::Other)] = {};
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Slot slot = places[i].slot;
    if (slot == Slot::Other) {
      // The rule and its place are pushed together, so the nth Other in `order` is the nth entry
      // of `others`, which `build` relies on.
      value.others.push_back(places[i].rule);
      value.order.push_back(slot);
      continue;
    }
    // Only places are dropped from here on; the ids read above stay. For allow-contacts followed
    // by restrict {5}, `order` is just Level and restrictUsers is {5}, so `build` writes restrict
    // {5} first, then allow-contacts.
    if (slot == Slot::Level && i != levelAt) continue;
    // An exception behind the level would never match: it goes where a new one goes.
    if (slot != Slot::Level && i > levelAt) continue;
    if (seen[static_cast<int>(slot)]) continue;
    seen[static_cast<int>(slot)] = true;
    value.order.push_back(slot);
  }
  return value;
}

std::shared_ptr<const UserPrivacySettingRules> PrivacyRules::build() const {
  // Gives null for an exception the current level does not use or whose list is empty. The ids
  // stay in the value, so a return to the former level brings the exceptions back.
  const auto modelled = [this](Slot slot) -> Rule {
    switch (slot) {
      case Slot::AllowUsers:
        if (level == PrivacyLevel::Everybody || allowUsers.empty()) return nullptr;
        return std::make_shared<UserPrivacySettingRuleAllowUsers>(allowUsers);
      case Slot::AllowChats:
        if (level == PrivacyLevel::Everybody || allowChats.empty()) return nullptr;
        return std::make_shared<UserPrivacySettingRuleAllowChatMembers>(allowChats);
      case Slot::RestrictUsers:
        if (level == PrivacyLevel::Nobody || restrictUsers.empty()) return nullptr;
        return std::make_shared<UserPrivacySettingRuleRestrictUsers>(restrictUsers);
      case Slot::RestrictChats:
        if (level == PrivacyLevel::Nobody || restrictChats.empty()) return nullptr;
        return std::make_shared<UserPrivacySettingRuleRestrictChatMembers>(restrictChats);
      case Slot::AllowPremium:
        if (!allowPremium || level != PrivacyLevel::Contacts) return nullptr;
        return std::make_shared<UserPrivacySettingRuleAllowPremiumUsers>();
      case Slot::Level:
        switch (level) {
          case PrivacyLevel::Everybody:
            return std::make_shared<UserPrivacySettingRuleAllowAll>();
          case PrivacyLevel::Contacts:
            return std::make_shared<UserPrivacySettingRuleAllowContacts>();
          case PrivacyLevel::Nobody:
            break;
        }
        return std::make_shared<UserPrivacySettingRuleRestrictAll>();
      case Slot::Other:
        break;
    }
    return nullptr;
  };
  const auto received = [this](Slot slot) { return std::find(order.begin(), order.end(), slot) != order.end(); };

  std::vector<Rule> rules;
  const auto add = [&rules](Rule rule) {
    if (rule) rules.push_back(std::move(rule));
  };
  // Exceptions without a received place go to the front, ahead of the level rule that would
  // otherwise match first. The sequence matters as well: a user in allowUsers who belongs to a
  // chat in restrictChats meets the allow rule first.
  for (const Slot slot :
       {Slot::AllowUsers, Slot::AllowChats, Slot::RestrictUsers, Slot::RestrictChats, Slot::AllowPremium}) {
    if (!received(slot)) add(modelled(slot));
  }
  std::size_t other = 0;
  // Example: level contacts, `order` AllowUsers, Other, Level, allowUsers {7} and a newly added
  // restrictUsers {9}. The loop above has written restrict {9}; this one adds allow {7}, the kept
  // rule and allow-contacts.
  for (const Slot slot : order) {
    if (slot != Slot::Other) {
      add(modelled(slot));
    } else if (other < others.size()) {
      add(others[other++]);
    }
  }
  // Without an order (a value not parsed), the kept rules stand just before the level.
  while (other < others.size()) add(others[other++]);
  // Also covers a received list without a level rule, such as an empty one: unless edited, its
  // level is nobody and a closing restrict-all is written.
  if (!received(Slot::Level)) add(modelled(Slot::Level));
  return std::make_shared<UserPrivacySettingRules>(std::move(rules));
}

QString PrivacyRules::label(const Strings& strings) const {
  const QString base = allowPremium && level == PrivacyLevel::Contacts
                           ? strings.t(u"privacy_level_contacts_premium")
                           : strings.t(QString(QStringLiteral("privacy_level_") + privacyLevelName(level)));
  QStringList parts;
  // A chat counts as one exception however many members it has: two restricted users and one
  // restricted chat under everybody add "(-3)".
  const std::size_t restricted = restrictUsers.size() + restrictChats.size();
  const std::size_t allowed = allowUsers.size() + allowChats.size();
  if (level != PrivacyLevel::Nobody && restricted > 0) parts.append(QStringLiteral("-") + QString::number(restricted));
  if (level != PrivacyLevel::Everybody && allowed > 0) parts.append(QStringLiteral("+") + QString::number(allowed));
  if (parts.isEmpty()) return base;
  return base + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

bool PrivacyRules::operator==(const PrivacyRules& other) const {
  // `order` counts, so values with the same level and lists differ if their rules stood in
  // different places. Ids compare in sequence: {1, 2} is not {2, 1}.
  if (level != other.level || allowUsers != other.allowUsers || restrictUsers != other.restrictUsers ||
      allowChats != other.allowChats || restrictChats != other.restrictChats || allowPremium != other.allowPremium ||
      others.size() != other.others.size() || order != other.order) {
    return false;
  }
  for (std::size_t i = 0; i < others.size(); ++i) {
    // Compares content rather than pointers, so equal rules held in separate objects match.
    // Entries must not be null; `parse` skips null rules.
    if (!(*others[i] == *other.others[i])) return false;
  }
  return true;
}

std::shared_ptr<const UserPrivacySetting> privacySetting(QStringView key) {
  static const std::shared_ptr<const UserPrivacySetting>
      phone = std::make_shared<UserPrivacySettingShowPhoneNumber>(),
      photo = std::make_shared<UserPrivacySettingShowProfilePhoto>(),
      bio = std::make_shared<UserPrivacySettingShowBio>(), calls = std::make_shared<UserPrivacySettingAllowCalls>(),
      p2p = std::make_shared<UserPrivacySettingAllowPeerToPeerCalls>(),
      invites = std::make_shared<UserPrivacySettingAllowChatInvites>(),
      forwards = std::make_shared<UserPrivacySettingShowLinkInForwardedMessages>(),
      birthdate = std::make_shared<UserPrivacySettingShowBirthdate>(),
      findPhone = std::make_shared<UserPrivacySettingAllowFindingByPhoneNumber>(),
      voice = std::make_shared<UserPrivacySettingAllowPrivateVoiceAndVideoNoteMessages>(),
      audio = std::make_shared<UserPrivacySettingShowProfileAudio>(),
      status = std::make_shared<UserPrivacySettingShowStatus>();
  // Holds pointers to the statics, so building the table on each call copies no shared_ptr.
  // "status" is answered by the fallback at the end.
  const std::pair<QStringView, const std::shared_ptr<const UserPrivacySetting>*> table[] = {{u"phone", &phone},
                                                                                            {u"photo", &photo},
                                                                                            {u"bio", &bio},
                                                                                            {u"calls", &calls},
                                                                                            {u"p2p", &p2p},
                                                                                            {u"invites", &invites},
                                                                                            {u"forwards", &forwards},
                                                                                            {u"birthdate", &birthdate},
                                                                                            {u"find_phone", &findPhone},
                                                                                            {u"voice", &voice},
                                                                                            {u"audio", &audio}};
  for (const auto& [name, setting] : table) {
    if (key == name) return *setting;
  }
  return status;
}

bool privacyPremiumOnly(QStringView key) { return key == u"voice"; }

std::vector<PrivacyLevel> privacyLevelsOffered(QStringView key) {
  // A value for these keys can still hold the level nobody, which is the default and what `parse`
  // gives without an allow-all or allow-contacts rule.
  if (key == u"invites" || key == u"find_phone") return {PrivacyLevel::Everybody, PrivacyLevel::Contacts};
  return {PrivacyLevel::Everybody, PrivacyLevel::Contacts, PrivacyLevel::Nobody};
}

}  // namespace norvel
