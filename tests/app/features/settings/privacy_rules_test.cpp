/*
 * Checks how a list of TDLib privacy rules becomes an editable value and turns back into a list.
 * The cases write rules as JSON, parse() reads them into a PrivacyRules value, copyWith() edits
 * it, and kinds() reduces the rebuilt list to short names that can be compared in order. Order
 * matters throughout, because a rule's position decides which one supplies the level and what has
 * to be preserved. The last tests cover the text shown for a value and the mapping from screen
 * keys to TDLib settings.
 */
#include "app/state/privacy_rules.h"

#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace norvel::testing::privacy_rules_test {
namespace {

using Json = nlohmann::ordered_json;

// The argument is the tail of the TDLib type name, so rule("AllowAll") yields
// "userPrivacySettingRuleAllowAll". This form suits rules that carry no ids.
Json rule(const char* type) { return {{"@type", std::string("userPrivacySettingRule") + type}}; }
Json users(const char* type, std::vector<std::int64_t> ids) {
  return {{"@type", std::string("userPrivacySettingRule") + type}, {"user_ids", ids}};
}
// Differs from users() in the field name: chat member rules carry their ids under "chat_ids", and
// user rules under "user_ids".
Json chats(const char* type, std::vector<std::int64_t> ids) {
  return {{"@type", std::string("userPrivacySettingRule") + type}, {"chat_ids", ids}};
}

// Wraps the rules in the object TDLib would send and reads it through the generated type, so the
// tests take the JSON route instead of filling PrivacyRules by hand. The result of fromJson is
// dereferenced at once, so the rules passed in must be well formed.
PrivacyRules parse(const std::vector<Json>& rules) {
  const Json list = {{"@type", "userPrivacySettingRules"}, {"rules", rules}};
  return PrivacyRules::parse(*td_api::UserPrivacySettingRules::fromJson(list));
}

// The rule kinds of a built list, in order ("AllowAll", "RestrictUsers", ...).
std::vector<std::string> kinds(const PrivacyRules& rules) {
  std::vector<std::string> out;
  const auto built = rules.build();
  for (const auto& rule : built->rules) {
    // Cuts off the 22 characters of the shared prefix: "userPrivacySettingRuleAllowAll" leaves
    // "AllowAll". Ids are lost here, so a test that cares about them has to look into the built
    // rules itself.
    out.push_back(std::string(rule->getConstructor()).substr(std::string("userPrivacySettingRule").size()));
  }
  return out;
}

using Kinds = std::vector<std::string>;

// Reads a list, checks the level found in it, then writes it back unedited. What comes out can be
// shorter than what went in, because exceptions that make no difference under the level are left
// out.
TEST(PrivacyRules, ReadsTheLevelAndTheExceptionsAndWritesThemBackInOrder) {
  struct Case {
    const char* name;
    std::vector<Json> in;
    PrivacyLevel level;
    Kinds out;
  };
  // With both AllowAll and AllowContacts present, the later one sets the level and the earlier one
  // is dropped, so swapping them swaps the result. An empty list means Nobody and is written as an
  // explicit RestrictAll. Restricted users vanish under Nobody, and allowed or premium users
  // vanish under Everybody, while Contacts keeps both kinds of exception.
  const Case cases[] = {
      {"empty", {}, PrivacyLevel::Nobody, {"RestrictAll"}},
      {"contacts then all", {rule("AllowContacts"), rule("AllowAll")}, PrivacyLevel::Everybody, {"AllowAll"}},
      {"all then contacts", {rule("AllowAll"), rule("AllowContacts")}, PrivacyLevel::Contacts, {"AllowContacts"}},
      {"restricted under nobody",
       {rule("RestrictAll"), users("RestrictUsers", {5})},
       PrivacyLevel::Nobody,
       {"RestrictAll"}},
      {"contacts and premium",
       {rule("AllowPremiumUsers"), rule("AllowContacts")},
       PrivacyLevel::Contacts,
       {"AllowPremiumUsers", "AllowContacts"}},
      {"premium under everybody", {rule("AllowPremiumUsers"), rule("AllowAll")}, PrivacyLevel::Everybody, {"AllowAll"}},
      {"every list under contacts",
       {users("AllowUsers", {1}), chats("AllowChatMembers", {-5}), users("RestrictUsers", {2}),
        chats("RestrictChatMembers", {-6}), rule("AllowContacts")},
       PrivacyLevel::Contacts,
       {"AllowUsers", "AllowChatMembers", "RestrictUsers", "RestrictChatMembers", "AllowContacts"}},
      {"allow lists under everybody",
       {users("AllowUsers", {1}), rule("AllowAll")},
       PrivacyLevel::Everybody,
       {"AllowAll"}},
  };
  for (const Case& c : cases) {
    const PrivacyRules rules = parse(c.in);
    EXPECT_EQ(rules.level, c.level) << c.name;
    EXPECT_EQ(kinds(rules), c.out) << c.name;
  }
  const PrivacyRules restricted = parse({rule("RestrictAll"), users("RestrictUsers", {5})});
  EXPECT_EQ(restricted.restrictUsers, std::vector<std::int64_t>{5}) << "kept in the value, not written";
  // Two rules of the same kind merge into one list in reading order: {1, 2} followed by {3} gives
  // {1, 2, 3}.
  const PrivacyRules split = parse({users("AllowUsers", {1, 2}), users("AllowUsers", {3}), rule("RestrictAll")});
  EXPECT_EQ(split.allowUsers, (std::vector<std::int64_t>{1, 2, 3}));
}

// Covers rules about contacts and bots, which have no field in the editor but still have to be
// written back. Losing RestrictContacts in front of AllowAll, for instance, would open the setting
// to contacts who were shut out.
TEST(PrivacyRules, RulesItDoesNotShowSurviveAnEdit) {
  // Another client narrowed "everybody" by the contacts; removing user 7 must not widen it.
  PrivacyRules rules = parse({rule("RestrictContacts"), rule("AllowAll"), users("RestrictUsers", {7})});
  EXPECT_EQ(rules.level, PrivacyLevel::Everybody);
  // An empty vector given here clears the list, while a field left out of the initializer keeps
  // its old value, which is why the level is still Everybody. With no ids left, the RestrictUsers
  // rule disappears from the output.
  rules = rules.copyWith({.restrictUsers = std::vector<std::int64_t>{}});
  EXPECT_EQ(kinds(rules), (Kinds{"RestrictContacts", "AllowAll"}));

  // AllowBots does not count as the level even though it comes first; AllowContacts behind it
  // does.
  EXPECT_EQ(kinds(parse({rule("AllowBots"), rule("AllowContacts")})), (Kinds{"AllowBots", "AllowContacts"}));
  EXPECT_EQ(kinds(parse({rule("RestrictBots"), users("AllowUsers", {4}), rule("RestrictAll")})),
            (Kinds{"RestrictBots", "AllowUsers", "RestrictAll"}))
      << "the level rule stays last";
  // A restrict-all rule ahead of an allow-all one is not the level: it is kept where it was.
  EXPECT_EQ(kinds(parse({rule("RestrictAll"), rule("AllowAll")})), (Kinds{"RestrictAll", "AllowAll"}));
  // A level change keeps them too, and drops the premium flag's rule away from contacts.
  const PrivacyRules premium = parse({rule("RestrictBots"), rule("AllowPremiumUsers"), rule("AllowContacts")});
  EXPECT_EQ(kinds(premium.copyWith({.level = PrivacyLevel::Nobody})), (Kinds{"RestrictBots", "RestrictAll"}));
}

// TDLib applies the first rule that matches, so a rule the editor does not show keeps its place
// among the others when an edit is saved.
TEST(PrivacyRules, RulesItDoesNotShowKeepTheirPlace) {
  using Change = std::function<PrivacyRules(const PrivacyRules&)>;
  // Hands the value back as it is, so such a case tests the plain read and write without an edit.
  const Change unchanged = [](const PrivacyRules& r) { return r; };
  struct Case {
    const char* name;
    std::vector<Json> in;
    Change edit;
    Kinds out;
  };
  // A list that was already there keeps its slot when its ids change, and a new level takes the
  // slot of the old one. A list the edit creates goes to the front, ahead of RestrictContacts. One
  // repair happens even without an edit: {AllowContacts, AllowBots, AllowUsers} comes out as
  // {AllowUsers, AllowContacts, AllowBots}, with the user list moved in front of the level and
  // AllowBots left behind it.
  const Case cases[] = {
      {"contacts restricted ahead of an allowed user (a contact stays restricted)",
       {rule("RestrictContacts"), users("AllowUsers", {4}), rule("AllowContacts")},
       unchanged,
       {"RestrictContacts", "AllowUsers", "AllowContacts"}},
      {"bots between the exceptions",
       {users("AllowUsers", {1}), rule("AllowBots"), users("RestrictUsers", {2}), rule("AllowContacts")},
       unchanged,
       {"AllowUsers", "AllowBots", "RestrictUsers", "AllowContacts"}},
      {"a rule behind the level stays behind it",
       {rule("AllowContacts"), rule("RestrictBots")},
       unchanged,
       {"AllowContacts", "RestrictBots"}},
      {"an edited list keeps its place",
       {rule("RestrictContacts"), users("AllowUsers", {4}), rule("AllowContacts")},
       [](const PrivacyRules& r) {
         return r.copyWith({.allowUsers = std::vector<std::int64_t>{4, 5}});
       },
       {"RestrictContacts", "AllowUsers", "AllowContacts"}},
      {"an exception the editor adds comes first",
       {rule("RestrictContacts"), rule("AllowAll")},
       [](const PrivacyRules& r) { return r.copyWith({.restrictUsers = std::vector<std::int64_t>{9}}); },
       {"RestrictUsers", "RestrictContacts", "AllowAll"}},
      {"a new level takes the old one's place",
       {rule("AllowContacts"), rule("RestrictBots")},
       [](const PrivacyRules& r) { return r.copyWith({.level = PrivacyLevel::Everybody}); },
       {"AllowAll", "RestrictBots"}},
      {"an exception behind the level, which never matched, moves ahead of it",
       {rule("AllowContacts"), rule("AllowBots"), users("AllowUsers", {3})},
       unchanged,
       {"AllowUsers", "AllowContacts", "AllowBots"}},
  };
  for (const Case& c : cases) {
    const PrivacyRules parsed = parse(c.in);
    EXPECT_EQ(kinds(c.edit(parsed)), c.out) << c.name;
  }
  // The table compares rule names only, so it would pass even if the new ids were lost. This
  // repeats the edited list case and reads the ids from the built rule.
  const PrivacyRules edited = parse({rule("RestrictContacts"), users("AllowUsers", {4}), rule("AllowContacts")})
                                  .copyWith({.allowUsers = std::vector<std::int64_t>{4, 5}});
  const auto built = edited.build();
  // Index 1, because RestrictContacts keeps index 0 and the edited list keeps its place behind it.
  const auto* allowed = td_api::as<td_api::UserPrivacySettingRuleAllowUsers>(built->rules[1].get());
  ASSERT_NE(allowed, nullptr);
  EXPECT_EQ(allowed->userIds, (std::vector<std::int64_t>{4, 5}));
}

// The label is the level's name, followed in brackets by the restricted count with a minus and the
// allowed count with a plus. A count of zero is left out, and the brackets go when both are.
TEST(PrivacyRules, TheLabelCountsOnlyTheExceptionsTheLevelUses) {
  const Strings en(QStringLiteral("en"));
  const QString contacts = en.t(u"privacy_level_contacts");
  // Two restricted users give -2. The allowed chat counts as one entry, however many members it
  // has, and gives +1.
  const PrivacyRules mixed =
      parse({users("RestrictUsers", {1, 2}), chats("AllowChatMembers", {-9}), rule("AllowContacts")});
  EXPECT_EQ(mixed.label(en), contacts + QStringLiteral(" (-2, +1)"));
  EXPECT_EQ(parse({}).label(en), en.t(u"privacy_level_nobody"));
  EXPECT_EQ(parse({users("AllowUsers", {3}), users("RestrictUsers", {4}), rule("AllowAll")}).label(en),
            en.t(u"privacy_level_everybody") + QStringLiteral(" (-1)"));
  // No rule here sets a level, so it falls back to Nobody, where the allowed user counts and the
  // restricted one does not.
  EXPECT_EQ(parse({users("AllowUsers", {3}), users("RestrictUsers", {4})}).label(en),
            en.t(u"privacy_level_nobody") + QStringLiteral(" (+1)"));
  // The premium flag changes the level's name instead of adding to a count.
  EXPECT_EQ(parse({rule("AllowPremiumUsers"), rule("AllowContacts")}).label(en),
            en.t(u"privacy_level_contacts_premium"));
  EXPECT_EQ(parse({rule("RestrictContacts"), rule("AllowAll")}).label(en), en.t(u"privacy_level_everybody"))
      << "kept rules are not counted";
}

// The table ties the short keys used by the screens to TDLib setting types. Its last row shows the
// fallback: an unknown key resolves to the same setting as "status" instead of failing.
TEST(PrivacyRules, EachKeyNamesItsSettingAndItsLevels) {
  const std::pair<const char16_t*, std::string_view> table[] = {
      {u"phone", td_api::UserPrivacySettingShowPhoneNumber::kTypeName},
      {u"status", td_api::UserPrivacySettingShowStatus::kTypeName},
      {u"photo", td_api::UserPrivacySettingShowProfilePhoto::kTypeName},
      {u"forwards", td_api::UserPrivacySettingShowLinkInForwardedMessages::kTypeName},
      {u"calls", td_api::UserPrivacySettingAllowCalls::kTypeName},
      {u"voice", td_api::UserPrivacySettingAllowPrivateVoiceAndVideoNoteMessages::kTypeName},
      {u"birthdate", td_api::UserPrivacySettingShowBirthdate::kTypeName},
      {u"bio", td_api::UserPrivacySettingShowBio::kTypeName},
      {u"audio", td_api::UserPrivacySettingShowProfileAudio::kTypeName},
      {u"invites", td_api::UserPrivacySettingAllowChatInvites::kTypeName},
      {u"find_phone", td_api::UserPrivacySettingAllowFindingByPhoneNumber::kTypeName},
      {u"p2p", td_api::UserPrivacySettingAllowPeerToPeerCalls::kTypeName},
      {u"something_else", td_api::UserPrivacySettingShowStatus::kTypeName},
  };
  for (const auto& [key, type] : table) {
    EXPECT_EQ(privacySetting(QStringView(key))->getConstructor(), type) << QString::fromUtf16(key).toStdString();
  }
  EXPECT_EQ(privacySetting(u"phone"), privacySetting(u"phone")) << "shared constants";
  EXPECT_TRUE(privacyPremiumOnly(u"voice"));
  EXPECT_FALSE(privacyPremiumOnly(u"calls"));
  // These checks fix how many levels a key offers, not which ones: two for invites and for finding
  // by phone, three for peer to peer calls.
  EXPECT_EQ(privacyLevelsOffered(u"invites").size(), 2u);
  EXPECT_EQ(privacyLevelsOffered(u"find_phone").size(), 2u);
  EXPECT_EQ(privacyLevelsOffered(u"p2p").size(), 3u);
}

}  // namespace
}  // namespace norvel::testing::privacy_rules_test
