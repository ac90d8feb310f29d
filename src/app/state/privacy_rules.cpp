#include "app/state/privacy_rules.h"

#include "tdlib_ex/td_api.h"

#include <QStringList>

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
  // A restrict-all rule is the level only when no allow-all or allow-contacts rule sets
  // another one; its place among the kept rules is decided at the end.
  std::vector<std::pair<Rule, bool>> kept;
  for (const Rule& rule : rules.rules) {
    if (!rule) continue;
    if (is<UserPrivacySettingRuleAllowAll>(*rule)) {
      value.level = PrivacyLevel::Everybody;
      hasLevel = true;
    } else if (is<UserPrivacySettingRuleAllowContacts>(*rule)) {
      value.level = PrivacyLevel::Contacts;
      hasLevel = true;
    } else if (is<UserPrivacySettingRuleAllowPremiumUsers>(*rule)) {
      value.allowPremium = true;
    } else if (const auto* users = as<UserPrivacySettingRuleAllowUsers>(rule.get())) {
      append(value.allowUsers, users->userIds);
    } else if (const auto* restricted = as<UserPrivacySettingRuleRestrictUsers>(rule.get())) {
      append(value.restrictUsers, restricted->userIds);
    } else if (const auto* chats = as<UserPrivacySettingRuleAllowChatMembers>(rule.get())) {
      append(value.allowChats, chats->chatIds);
    } else if (const auto* restrictedChats = as<UserPrivacySettingRuleRestrictChatMembers>(rule.get())) {
      append(value.restrictChats, restrictedChats->chatIds);
    } else {
      kept.emplace_back(rule, is<UserPrivacySettingRuleRestrictAll>(*rule));
    }
  }
  for (auto& [rule, restrictsAll] : kept) {
    if (restrictsAll && !hasLevel) continue;  // it is the level nobody, written as the level rule
    value.others.push_back(std::move(rule));
  }
  return value;
}

std::shared_ptr<const UserPrivacySettingRules> PrivacyRules::build() const {
  std::vector<Rule> rules;
  if (level != PrivacyLevel::Everybody && !allowUsers.empty()) {
    rules.push_back(std::make_shared<UserPrivacySettingRuleAllowUsers>(allowUsers));
  }
  if (level != PrivacyLevel::Everybody && !allowChats.empty()) {
    rules.push_back(std::make_shared<UserPrivacySettingRuleAllowChatMembers>(allowChats));
  }
  if (level != PrivacyLevel::Nobody && !restrictUsers.empty()) {
    rules.push_back(std::make_shared<UserPrivacySettingRuleRestrictUsers>(restrictUsers));
  }
  if (level != PrivacyLevel::Nobody && !restrictChats.empty()) {
    rules.push_back(std::make_shared<UserPrivacySettingRuleRestrictChatMembers>(restrictChats));
  }
  if (allowPremium && level == PrivacyLevel::Contacts) {
    rules.push_back(std::make_shared<UserPrivacySettingRuleAllowPremiumUsers>());
  }
  rules.insert(rules.end(), others.begin(), others.end());
  switch (level) {
    case PrivacyLevel::Everybody:
      rules.push_back(std::make_shared<UserPrivacySettingRuleAllowAll>());
      break;
    case PrivacyLevel::Contacts:
      rules.push_back(std::make_shared<UserPrivacySettingRuleAllowContacts>());
      break;
    case PrivacyLevel::Nobody:
      rules.push_back(std::make_shared<UserPrivacySettingRuleRestrictAll>());
      break;
  }
  return std::make_shared<UserPrivacySettingRules>(std::move(rules));
}

QString PrivacyRules::label(const Strings& strings) const {
  const QString base = allowPremium && level == PrivacyLevel::Contacts
                           ? strings.t(u"privacy_level_contacts_premium")
                           : strings.t(QString(QStringLiteral("privacy_level_") + privacyLevelName(level)));
  QStringList parts;
  const std::size_t restricted = restrictUsers.size() + restrictChats.size();
  const std::size_t allowed = allowUsers.size() + allowChats.size();
  if (level != PrivacyLevel::Nobody && restricted > 0) parts.append(QStringLiteral("-") + QString::number(restricted));
  if (level != PrivacyLevel::Everybody && allowed > 0) parts.append(QStringLiteral("+") + QString::number(allowed));
  if (parts.isEmpty()) return base;
  return base + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

bool PrivacyRules::operator==(const PrivacyRules& other) const {
  if (level != other.level || allowUsers != other.allowUsers || restrictUsers != other.restrictUsers ||
      allowChats != other.allowChats || restrictChats != other.restrictChats || allowPremium != other.allowPremium ||
      others.size() != other.others.size()) {
    return false;
  }
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (!(*others[i] == *other.others[i])) return false;
  }
  return true;
}

std::shared_ptr<const UserPrivacySetting> privacySetting(QStringView key) {
  static const std::shared_ptr<const UserPrivacySetting> phone = std::make_shared<UserPrivacySettingShowPhoneNumber>(),
      photo = std::make_shared<UserPrivacySettingShowProfilePhoto>(), bio = std::make_shared<UserPrivacySettingShowBio>(),
      calls = std::make_shared<UserPrivacySettingAllowCalls>(),
      p2p = std::make_shared<UserPrivacySettingAllowPeerToPeerCalls>(),
      invites = std::make_shared<UserPrivacySettingAllowChatInvites>(),
      forwards = std::make_shared<UserPrivacySettingShowLinkInForwardedMessages>(),
      birthdate = std::make_shared<UserPrivacySettingShowBirthdate>(),
      findPhone = std::make_shared<UserPrivacySettingAllowFindingByPhoneNumber>(),
      voice = std::make_shared<UserPrivacySettingAllowPrivateVoiceAndVideoNoteMessages>(),
      audio = std::make_shared<UserPrivacySettingShowProfileAudio>(),
      status = std::make_shared<UserPrivacySettingShowStatus>();
  const std::pair<QStringView, const std::shared_ptr<const UserPrivacySetting>*> table[] = {
      {u"phone", &phone},     {u"photo", &photo},         {u"bio", &bio},     {u"calls", &calls},
      {u"p2p", &p2p},         {u"invites", &invites},     {u"forwards", &forwards},
      {u"birthdate", &birthdate}, {u"find_phone", &findPhone}, {u"voice", &voice}, {u"audio", &audio}};
  for (const auto& [name, setting] : table) {
    if (key == name) return *setting;
  }
  return status;
}

bool privacyPremiumOnly(QStringView key) { return key == u"voice"; }

std::vector<PrivacyLevel> privacyLevelsOffered(QStringView key) {
  if (key == u"invites" || key == u"find_phone") return {PrivacyLevel::Everybody, PrivacyLevel::Contacts};
  return {PrivacyLevel::Everybody, PrivacyLevel::Contacts, PrivacyLevel::Nobody};
}

}  // namespace norvel
