// Journeys in a group: making one with two members and renaming it, and mentioning a member
// picked from the suggestions.

#include "journeys/journey_harness.h"

#include "app/features/contacts/contacts_model.h"
#include "app/features/contacts/contacts_screen.h"
#include "td_stand_in/td_json_builders.h"
#include "world/world.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTextEdit>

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
  QTextEdit* input = j.composerInput(chatId);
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
  ASSERT_TRUE(j.waitUntil([&] { return input->toPlainText() == name + QStringLiteral(" "); }))
      << "the field holds " << input->toPlainText().toStdString();
  EXPECT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("mention_suggestions")) == nullptr; }))
      << "the suggestions stay";
  const QString rest = QStringLiteral("ertaga kelasizmi?");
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

class CreateGroup : public JourneyTest {};

// "New group" in the drawer, two people ticked, a name typed, "create": the world makes one
// basic group of those two and the user, which opens; its profile's "edit" renames it, and the
// chat's bar shows the new name.
TEST_P(CreateGroup, WithTwoMembersThenRenamed) {
  Journey& j = journey();
  const QString title = QStringLiteral("Oila davrasi");
  const QString renamed = QStringLiteral("Katta oila");
  // The picker of "New group" in the drawer; opened again from the home when the contacts did
  // not load (it then says so, with no list to pick from).
  ContactsScreen* picker = nullptr;
  std::vector<std::int64_t> members;
  const auto twoShown = [&] {
    picker = dynamic_cast<ContactsScreen*>(j.byName(QStringLiteral("contacts_screen")));
    if (picker == nullptr) return false;
    members.clear();
    for (const std::int64_t id : j.privateChats(30)) {
      if (picker->model()->rowOf(id) >= 0 && members.size() < 2) members.push_back(id);
    }
    return members.size() == 2;
  };
  ASSERT_TRUE(j.retrying(
      [&] {
        ASSERT_TRUE(openDrawerEntry(j, QStringLiteral("new_group")));
        (void)j.waitUntil(twoShown, 3000);
      },
      twoShown))
      << "the contacts list shows fewer than two of the people; " << j.shownTexts().join(" | ").toStdString();
  for (const std::int64_t id : members) {
    const QModelIndex index = picker->model()->index(picker->model()->rowOf(id));
    picker->list()->scrollTo(index);
    j.settle(1);
    j.click(picker->list()->viewport(), picker->list()->visualRect(index).center());
  }
  ASSERT_EQ(picker->selected(), members) << "the taps did not tick both";
  ASSERT_TRUE(j.tap(QStringLiteral("forward")));
  QLineEdit* name = nullptr;
  ASSERT_TRUE(j.waitUntil([&] { return (name = lineNamed(j, QStringLiteral("name"))) != nullptr; }));
  j.click(name);
  j.type(name, title);

  const auto opened = [&] {
    const std::vector<std::int64_t> made = chatsTitled(j, title.toStdString());
    return !made.empty() && j.chatScreen(made.front()) != nullptr;
  };
  ASSERT_TRUE(j.retrying(
      [&] {
        if (QWidget* form = j.byName(QStringLiteral("new_group")); form != nullptr && lineNamed(j, QStringLiteral("name"))) {
          EXPECT_EQ(lineNamed(j, QStringLiteral("name"))->text(), title) << "the name was lost";
          ASSERT_TRUE(j.tap(QStringLiteral("submit")));
        }
      },
      opened))
      << "the group did not open; asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  const std::vector<Json> made = j.requests("createNewBasicGroupChat");
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.back().value("title", std::string()), title.toStdString());
  std::vector<std::int64_t> asked;
  for (const Json& id : made.back()["user_ids"]) asked.push_back(stand_in::int64Of(id));
  EXPECT_EQ(asked, members);
  ASSERT_EQ(chatsTitled(j, title.toStdString()).size(), 1u) << "one group, however often it was tried";
  const std::int64_t chatId = chatsTitled(j, title.toStdString()).front();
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

}  // namespace
}  // namespace norvel::journeys
