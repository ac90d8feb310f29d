#pragma once

#include "app/l10n/strings.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

// Who may, before the exceptions. The order is the order the editor offers the levels in.
enum class PrivacyLevel { Everybody, Contacts, Nobody };

// "everybody", "contacts" or "nobody": the part of the text keys "privacy_level_" + name.
QString privacyLevelName(PrivacyLevel level);

// The editable value of one privacy setting: a level, four exception lists and whether users
// with a premium subscription are allowed, read from and written to TDLib's ordered rule list.
//
// The value round-trips: rules it does not model (restricting contacts, allowing or
// restricting bots, a restrict-all rule that is not the level) are kept in `others` and
// written back unchanged where they stood among the others (`order`), since TDLib applies the
// first rule that matches: saving an edit never widens who may see what another client
// narrowed. `label` and the editor ignore them. A plain value; any thread.
struct PrivacyRules {
  using Rule = std::shared_ptr<const td_api::UserPrivacySettingRule>;

  PrivacyLevel level = PrivacyLevel::Nobody;
  std::vector<std::int64_t> allowUsers;
  std::vector<std::int64_t> restrictUsers;
  std::vector<std::int64_t> allowChats;
  std::vector<std::int64_t> restrictChats;
  bool allowPremium = false;
  std::vector<Rule> others;

  // A place in the rule list: one of the modelled rules, or the next rule of `others`.
  enum class Slot : std::uint8_t { AllowUsers, AllowChats, RestrictUsers, RestrictChats, AllowPremium, Level, Other };
  // The places of the list received, each modelled rule at its first place (the level at its
  // last, exceptions only ahead of it); empty for a value not parsed.
  std::vector<Slot> order;

  struct Changes {
    std::optional<PrivacyLevel> level{};
    std::optional<std::vector<std::int64_t>> allowUsers{};
    std::optional<std::vector<std::int64_t>> restrictUsers{};
    std::optional<std::vector<std::int64_t>> allowChats{};
    std::optional<std::vector<std::int64_t>> restrictChats{};
  };
  // The value with the given fields replaced; `allowPremium` and `others` carry over.
  PrivacyRules copyWith(Changes changes) const;

  // Rules in TDLib's order; a later level rule replaces an earlier one, and without an
  // allow-all or allow-contacts rule the level is nobody.
  static PrivacyRules parse(const td_api::UserPrivacySettingRules& rules);
  // The list to send: the allow lists (not under everybody), the restrict lists (not under
  // nobody), the premium rule (only under contacts), the kept rules and the level rule, in the
  // received `order`; a modelled rule the received list did not hold comes first, and without
  // an order the kept rules come just before the level rule, which is last.
  std::shared_ptr<const td_api::UserPrivacySettingRules> build() const;
  // "Contacts (-2, +1)": the level's text and the counts of the exceptions the level uses.
  QString label(const Strings& strings) const;

  bool operator==(const PrivacyRules& other) const;
};

// The TDLib setting a privacy key stands for ("phone", "status", "photo", "forwards", "calls",
// "voice", "birthdate", "bio", "audio", "invites", "find_phone", "p2p"); any other key is the
// status setting. The objects are shared constants.
std::shared_ptr<const td_api::UserPrivacySetting> privacySetting(QStringView key);
// Whether levels other than everybody need a premium subscription ("voice" only).
bool privacyPremiumOnly(QStringView key);
// The levels the editor of `key` offers: everybody and contacts for "invites" and
// "find_phone", all three for the others.
std::vector<PrivacyLevel> privacyLevelsOffered(QStringView key);

}  // namespace norvel
