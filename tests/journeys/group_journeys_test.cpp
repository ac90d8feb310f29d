// Journeys in a group: making one with two members and renaming it, adding a member from the
// contacts and removing one, and mentioning a member picked from the suggestions.

#include "journeys/journey_harness.h"

#include "app/features/contacts/contacts_model.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/features/profile/profile_members.h"
#include "app/l10n/strings.h"
#include "td_stand_in/td_json_builders.h"
#include "world/world.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTextEdit>

#include <algorithm>
#include <vector>

namespace norvel::journeys {
namespace {

struct GroupAndMember {
  std::int64_t chatId = 0;
  Json member;  // the user
};

bool hasUsername(const Json& user) {
  return user["usernames"].is_object() && !user["usernames"].value("active_usernames", Json::array()).empty();
}

// A basic group of the main list where everyone may write, and someone (not the user) who wrote
// in it with a first name of letters; one without a username when there is one (the mention is
// then one the program marks itself).
GroupAndMember groupWithMember(Journey& j) {
  const fixtures::HomeAccount& home = j.home();
  GroupAndMember named;
  for (const std::int64_t id : home.listOrder("main")) {
    const Json* chat = home.chat(id);
    if (chat == nullptr || (*chat)["type"].value("@type", "") != "chatTypeBasicGroup") continue;
    if (!(*chat)["permissions"].value("can_send_basic_messages", false)) continue;
    const auto found = home.script().messages.find(id);
    if (found == home.script().messages.end()) continue;
    for (const Json& message : found->second) {
      if (message["sender_id"].value("@type", "") != "messageSenderUser") continue;
      const std::int64_t userId = stand_in::int64Of(message["sender_id"]["user_id"]);
      if (userId == home.myId()) continue;
      for (const Json& user : home.script().users) {
        const QString first = QString::fromStdString(user.value("first_name", std::string()));
        if (stand_in::int64Of(user["id"]) != userId || first.size() < 3 || !first.at(0).isLetter() ||
            user["type"].value("@type", "") != "userTypeRegular")
          continue;
        if (!hasUsername(user)) return {id, user};
        if (named.chatId == 0) named = {id, user};
      }
    }
  }
  return named;
}

class Mention : public JourneyTest {};

// In a group, "@" and the start of a member's name typed: the suggestions list the member; a
// tap puts the member's name (or @username) in the field, and the sent text carries a mention
// of that member over the name (TDLib finds an @username itself: it takes no such entity).
TEST_P(Mention, PickedFromTheSuggestionsTheSentTextMentionsThem) {
  Journey& j = journey();
  const GroupAndMember found = groupWithMember(j);
  ASSERT_NE(found.chatId, 0) << "no group with a member who wrote in the fixture";
  const std::int64_t chatId = found.chatId;
  const std::int64_t userId = stand_in::int64Of(found.member["id"]);
  const QString first = QString::fromStdString(found.member.value("first_name", std::string()));
  std::string username;
  if (hasUsername(found.member)) username = found.member["usernames"]["active_usernames"][0].get<std::string>();
  const QString name = username.empty() ? first : QStringLiteral("@") + QString::fromStdString(username);
  ASSERT_TRUE(j.openChat(chatId));
  // The chat's page closes when TDLib starts again (a fault run): the field is looked up again.
  QPointer<QTextEdit> input = j.composerInput(chatId);
  ASSERT_NE(input, nullptr);

  // The suggestion row of the member (the list paints names and holds the user's id).
  const auto rowOfMember = [&] {
    auto* list = qobject_cast<QAbstractItemView*>(j.byName(QStringLiteral("mention_suggestions")));
    for (int row = 0; list != nullptr && row < list->model()->rowCount(); ++row) {
      if (list->model()->index(row, 0).data(Qt::UserRole).toLongLong() == userId) return row;
    }
    return -1;
  };
  const auto suggests = [&] { return rowOfMember() >= 0; };
  ASSERT_TRUE(j.retrying(
      [&] {
        // Typed again from an empty field after a failure.
        if (input == nullptr) {
          ASSERT_TRUE(j.openChat(chatId));
          input = j.composerInput(chatId);
          ASSERT_NE(input, nullptr);
        }
        j.click(input);
        j.key(input, Qt::Key_A, Qt::ControlModifier);
        j.key(input, Qt::Key_Delete);
        j.type(input, QStringLiteral("@") + first.left(3));
      },
      [&] { return j.waitUntil(suggests, 3000); }))
      << "no suggestion of " << first.toStdString() << "; asked: " << j.lastRequestTypes()
      << "; notices: " << j.notices().join(" / ").toStdString();
  auto* list = qobject_cast<QAbstractItemView*>(j.byName(QStringLiteral("mention_suggestions")));
  ASSERT_NE(list, nullptr);
  const QModelIndex index = list->model()->index(rowOfMember(), 0);
  list->scrollTo(index);
  j.settle(1);
  j.click(list->viewport(), list->visualRect(index).center());
  ASSERT_TRUE(j.waitUntil([&] { return input != nullptr && input->toPlainText() == name + QStringLiteral(" "); }))
      << "the field holds " << (input != nullptr ? input->toPlainText().toStdString() : "nothing: the page closed");
  EXPECT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("mention_suggestions")) == nullptr; }))
      << "the suggestions stay";
  const QString rest = QStringLiteral("ertaga kelasizmi?");
  ASSERT_NE(input, nullptr);
  j.type(input, rest);
  j.key(input, Qt::Key_Return);
  const QString text = name + QStringLiteral(" ") + rest;
  ASSERT_TRUE(j.sendText(chatId, text, true)) << "not sent";

  // The last request that sent the text carries the mention over the name.
  const std::vector<Json> sends = j.requests("sendMessage");
  ASSERT_FALSE(sends.empty());
  const Json& sent = sends.back()["input_message_content"]["text"];
  EXPECT_EQ(sent.value("text", std::string()), text.toStdString());
  const Json entities = sent.value("entities", Json::array());
  if (!username.empty()) {
    for (const Json& entity : entities)
      EXPECT_NE(entity["type"].value("@type", ""), "textEntityTypeMention") << "TDLib refuses a manual @username entity";
    // The message as the chat keeps it marks the @username as a mention.
    bool kept = false;
    for (const Json& message : j.world().history(chatId)) {
      const Json& shown = message["content"]["text"];
      if (!shown.is_object() || shown.value("text", std::string()) != text.toStdString()) continue;
      for (const Json& entity : shown.value("entities", Json::array())) {
        kept = kept || (entity["type"].value("@type", "") == "textEntityTypeMention" && entity.value("offset", -1) == 0 &&
                        entity.value("length", -1) == name.size());
      }
    }
    EXPECT_TRUE(kept) << "the sent message does not mention " << name.toStdString();
    return;
  }
  bool mentioned = false;
  for (const Json& entity : entities) {
    if (entity["type"].value("@type", "") == "textEntityTypeMentionName" && entity.value("offset", -1) == 0 &&
        entity.value("length", -1) == name.size())
      mentioned = stand_in::int64Of(entity["type"]["user_id"]) == userId;
  }
  EXPECT_TRUE(mentioned) << "no mention of " << userId << " over \"" << name.toStdString() << "\": " << sent.dump();
}

NORVEL_JOURNEY(Mention);

// The shown line field of this object name on the page on top.
QLineEdit* lineNamed(Journey& j, const QString& name) {
  QLineEdit* found = nullptr;
  for (QWidget* widget : j.shownWidgets()) {
    if (auto* line = qobject_cast<QLineEdit*>(widget); line != nullptr && line->objectName() == name) found = line;
  }
  return found;
}

// The contacts picker shown now, and the first `count` people of the main list it offers.
struct PickerRows {
  ContactsScreen* picker = nullptr;
  std::vector<std::int64_t> people;
};
PickerRows pickerOffering(Journey& j, std::size_t count, const std::vector<std::int64_t>& besides = {}) {
  PickerRows found;
  found.picker = dynamic_cast<ContactsScreen*>(j.byName(QStringLiteral("contacts_screen")));
  if (found.picker == nullptr) return found;
  for (const std::int64_t id : j.privateChats(30)) {
    if (std::find(besides.begin(), besides.end(), id) != besides.end()) continue;
    if (found.picker->model()->rowOf(id) >= 0 && found.people.size() < count) found.people.push_back(id);
  }
  return found;
}

// Ticks the people's rows in the picker, as taps.
void tick(Journey& j, const PickerRows& rows) {
  for (const std::int64_t id : rows.people) {
    const QModelIndex index = rows.picker->model()->index(rows.picker->model()->rowOf(id));
    rows.picker->list()->scrollTo(index);
    j.settle(1);
    j.click(rows.picker->list()->viewport(), rows.picker->list()->visualRect(index).center());
  }
}

// A basic group made from the drawer's "New group" with two people ticked and `title` typed,
// once it is open: its chat id and the two people; 0 (the journey failed where it stopped)
// otherwise.
struct MadeGroup {
  std::int64_t chatId = 0;
  std::vector<std::int64_t> members;
};
MadeGroup makeGroup(Journey& j, const QString& title) {
  // The picker of "New group" in the drawer; opened again from the home when the contacts did
  // not load (it then says so, with no list to pick from).
  PickerRows rows;
  const auto twoShown = [&] {
    rows = pickerOffering(j, 2);
    return rows.people.size() == 2;
  };
  if (!j.retrying(
          [&] {
            if (!openDrawerEntry(j, QStringLiteral("new_group"))) ADD_FAILURE() << "no new group in the drawer";
            (void)j.waitUntil(twoShown, 3000);
          },
          twoShown)) {
    ADD_FAILURE() << "the contacts list shows fewer than two of the people; " << j.shownTexts().join(" | ").toStdString();
    return {};
  }
  tick(j, rows);
  EXPECT_EQ(rows.picker->selected(), rows.people) << "the taps did not tick both";
  if (!j.tap(QStringLiteral("forward"))) {
    ADD_FAILURE() << "no way forward from the picker";
    return {};
  }
  QLineEdit* name = nullptr;
  if (!j.waitUntil([&] { return (name = lineNamed(j, QStringLiteral("name"))) != nullptr; })) {
    ADD_FAILURE() << "no name field";
    return {};
  }
  j.click(name);
  j.type(name, title);

  const auto opened = [&] {
    const std::vector<std::int64_t> made = chatsTitled(j, title.toStdString());
    return !made.empty() && j.chatScreen(made.front()) != nullptr;
  };
  if (!j.retrying(
          [&] {
            if (QWidget* form = j.byName(QStringLiteral("new_group")); form != nullptr && lineNamed(j, QStringLiteral("name"))) {
              EXPECT_EQ(lineNamed(j, QStringLiteral("name"))->text(), title) << "the name was lost";
              EXPECT_TRUE(j.tap(QStringLiteral("submit")));
            }
          },
          opened)) {
    ADD_FAILURE() << "the group did not open; asked: " << j.lastRequestTypes() << "; notices: "
                  << j.notices().join(" / ").toStdString();
    return {};
  }
  const std::vector<Json> made = j.requests("createNewBasicGroupChat");
  EXPECT_FALSE(made.empty());
  if (made.empty()) return {};
  EXPECT_EQ(made.back().value("title", std::string()), title.toStdString());
  std::vector<std::int64_t> asked;
  for (const Json& id : made.back()["user_ids"]) asked.push_back(stand_in::int64Of(id));
  EXPECT_EQ(asked, rows.people);
  EXPECT_EQ(chatsTitled(j, title.toStdString()).size(), 1u) << "one group, however often it was tried";
  return {chatsTitled(j, title.toStdString()).front(), rows.people};
}

class CreateGroup : public JourneyTest {};

// "New group" in the drawer, two people ticked, a name typed, "create": the world makes one
// basic group of those two and the user, which opens; its profile's "edit" renames it, and the
// chat's bar shows the new name.
TEST_P(CreateGroup, WithTwoMembersThenRenamed) {
  Journey& j = journey();
  const QString title = QStringLiteral("Oila davrasi");
  const QString renamed = QStringLiteral("Katta oila");
  const MadeGroup group = makeGroup(j, title);
  ASSERT_NE(group.chatId, 0);
  const std::int64_t chatId = group.chatId;
  const std::optional<Json> held = j.world().chat(chatId);
  ASSERT_TRUE(held.has_value()) << "the world does not know the group it made";

  // Renamed from its profile.
  ASSERT_TRUE(j.tap(QStringLiteral("chat_title")));
  ASSERT_NE(j.waitForName(QStringLiteral("norvel.chatInfo")), nullptr);
  ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("edit")) != nullptr; })) << "no edit button";
  ASSERT_TRUE(j.tap(QStringLiteral("edit")));
  QLineEdit* field = nullptr;
  ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("edit_chat")) != nullptr && (field = lineNamed(j, QStringLiteral("title"))) != nullptr; }));
  EXPECT_EQ(field->text(), title);
  j.click(field);
  j.key(field, Qt::Key_A, Qt::ControlModifier);
  j.type(field, renamed);
  ASSERT_TRUE(j.retrying(
      [&] {
        if (j.byName(QStringLiteral("edit_chat")) == nullptr) return;
        ASSERT_TRUE(j.tap(QStringLiteral("save")));
      },
      [&] {
        const std::optional<Json> chat = j.world().chat(chatId);
        return chat && chat->value("title", std::string()) == renamed.toStdString() && j.byName(QStringLiteral("edit_chat")) == nullptr;
      }))
      << "not renamed; asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  EXPECT_EQ(j.requests("setChatTitle").back().value("title", std::string()), renamed.toStdString());
  EXPECT_TRUE(j.waitUntil([&] { return j.shownTexts().contains(renamed); }))
      << "the new name is not shown: " << j.shownTexts().join(" | ").toStdString();
}

NORVEL_JOURNEY(CreateGroup);

class GroupMembers : public JourneyTest {};

// In a group the user made, its profile's "add members" and a third person ticked in the
// contacts: the world received addChatMember for them and the members list shows them. A long
// press on a member (a right click) and the confirmation remove them: the world received
// banChatMember (a basic group's member leaves by it) and the list no longer shows them.
TEST_P(GroupMembers, AddedFromTheContactsAndRemovedByALongPress) {
  Journey& j = journey();
  const MadeGroup group = makeGroup(j, QStringLiteral("Hovli qo'shnilari"));
  ASSERT_NE(group.chatId, 0);
  const std::int64_t chatId = group.chatId;
  const std::int64_t me = j.home().myId();

  const auto shownMembers = [&] {
    std::vector<std::int64_t> ids;
    if (auto* section = dynamic_cast<MemberSection*>(j.byName(QStringLiteral("members")))) {
      for (const UserId id : section->shownUsers()) ids.push_back(id.value());
    }
    return ids;
  };
  const auto shows = [&](std::int64_t userId) {
    const std::vector<std::int64_t> ids = shownMembers();
    return std::find(ids.begin(), ids.end(), userId) != ids.end();
  };
  // The profile, opened again from the chat when it does not show the members (a failed load).
  const auto openProfile = [&] {
    // The page on top closed by its back button, down to the chat.
    for (int i = 0; i < 4 && j.byName(QStringLiteral("norvel.chatInfo")) != nullptr; ++i) {
      if (!j.tap(QStringLiteral("back"))) break;
      j.settle(2);
    }
    if (j.chatScreen(chatId) == nullptr) {
      EXPECT_TRUE(j.openChat(chatId)) << "the group is not in the list";
    }
    EXPECT_TRUE(j.tap(QStringLiteral("chat_title"))) << j.shownTexts().join(" | ").toStdString();
    (void)j.waitForName(QStringLiteral("norvel.chatInfo"));
  };
  const auto everyoneShown = [&] { return shows(me) && shows(group.members[0]) && shows(group.members[1]); };
  const auto listed = [&] {
    std::string out;
    for (const std::int64_t id : shownMembers()) out += std::to_string(id) + " ";
    return out;
  };
  ASSERT_TRUE(j.retrying([&] { openProfile(); }, everyoneShown, 4))
      << "the profile does not list the user and both members: " << listed() << "; asked: " << j.lastRequestTypes()
      << "; shown: " << j.shownTexts().join(" | ").toStdString();

  // Added from the contacts.
  std::int64_t added = 0;
  const auto joined = [&] {
    for (const Json& message : j.world().history(chatId)) {
      const Json& content = message["content"];
      if (content.value("@type", std::string()) != "messageChatAddMembers") continue;
      for (const Json& id : content["member_user_ids"]) {
        if (added != 0 && stand_in::int64Of(id) == added) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(j.retrying(
      [&] {
        if (joined()) {
          openProfile();  // the world has them: the list is loaded again
          return;
        }
        if (j.byName(QStringLiteral("contacts_screen")) == nullptr) {
          if (j.byName(QStringLiteral("add_members")) == nullptr) openProfile();
          ASSERT_TRUE(j.tap(QStringLiteral("add_members"))) << j.shownTexts().join(" | ").toStdString();
        }
        PickerRows rows;
        ASSERT_TRUE(j.waitUntil([&] { return !(rows = pickerOffering(j, 1, group.members)).people.empty(); }))
            << "the picker offers nobody else";
        added = rows.people.front();
        tick(j, rows);
        ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("forward")) != nullptr; })) << "nothing ticked";
        ASSERT_TRUE(j.tap(QStringLiteral("forward")));
      },
      [&] { return joined() && shows(added); }))
      << "not added; asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  const std::vector<Json> adds = j.requests("addChatMember");
  ASSERT_FALSE(adds.empty());
  EXPECT_EQ(adds.back().value("chat_id", std::int64_t{0}), chatId);
  EXPECT_EQ(stand_in::int64Of(adds.back()["user_id"]), added);
  if (GetParam().seed == 0) {
    EXPECT_EQ(adds.size(), 1u);
  }
  EXPECT_TRUE(shows(group.members[0]) && shows(group.members[1])) << "the others stay";
  // The profile's head counts them: the user, the two and the one added.
  EXPECT_TRUE(j.waitUntil([&] { return j.shownTexts().contains(en().count(u"members", 4)); }))
      << j.shownTexts().join(" | ").toStdString();

  // Removed by a long press on the member's row and the confirmation.
  const std::int64_t removed = group.members[0];
  const auto banned = [&] {
    for (const Json& request : j.requests("banChatMember")) {
      if (request.value("chat_id", std::int64_t{0}) == chatId && stand_in::int64Of(request["member_id"]["user_id"]) == removed)
        return true;
    }
    return false;
  };
  ASSERT_TRUE(j.retrying(
      [&] {
        if (!shows(removed)) openProfile();
        const std::vector<std::int64_t> ids = shownMembers();
        const auto at = std::find(ids.begin(), ids.end(), removed);
        ASSERT_NE(at, ids.end()) << "the member is not listed";
        auto* list = qobject_cast<QAbstractItemView*>(j.byName(QStringLiteral("member_list")));
        ASSERT_NE(list, nullptr);
        const QModelIndex index = list->model()->index(static_cast<int>(at - ids.begin()), 0);
        j.rightClick(list->viewport(), list->visualRect(index).center());
        ASSERT_NE(j.waitForName(QStringLiteral("confirm")), nullptr) << "no confirmation; " << j.shownTexts().join(" | ").toStdString();
        EXPECT_TRUE(j.shownTexts().contains(en().t(u"remove_member"))) << j.shownTexts().join(" | ").toStdString();
        ASSERT_TRUE(j.tap(QStringLiteral("confirm")));
      },
      [&] { return banned() && !shows(removed) && !shownMembers().empty(); }))
      << "not removed; asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  const std::vector<Json> bans = j.requests("banChatMember");
  EXPECT_EQ(bans.back().value("banned_until_date", -1), 0);
  EXPECT_FALSE(bans.back().value("revoke_messages", true));
  EXPECT_TRUE(shows(added) && shows(group.members[1]) && shows(me)) << "the others stay";
  EXPECT_TRUE(j.waitUntil([&] { return j.shownTexts().contains(en().count(u"members", 3)); }))
      << j.shownTexts().join(" | ").toStdString();
}

NORVEL_JOURNEY(GroupMembers);

}  // namespace
}  // namespace norvel::journeys
