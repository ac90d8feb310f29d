// Journeys that make something new: a channel.

#include "journeys/journey_harness.h"

#include "app/l10n/strings.h"
#include "world/world.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <vector>

namespace norvel::journeys {
namespace {

class CreateChannel : public JourneyTest {};

// "New channel" in the drawer, a name and a description typed, "create": the world makes one
// channel of that name (one, however often a failure had the user try again), the program
// opens it, and the list shows it.
TEST_P(CreateChannel, NamedAndDescribedItOpensAndIsListed) {
  Journey& j = journey();
  const QString title = QStringLiteral("Samarqand yangiliklari");
  const QString about = QStringLiteral("Shahar xabarlari har kuni");
  ASSERT_TRUE(openDrawerEntry(j, QStringLiteral("new_channel"))) << j.shownTexts().join(" | ").toStdString();
  auto* name = qobject_cast<QLineEdit*>(j.waitForName(QStringLiteral("name")));
  auto* description = qobject_cast<QPlainTextEdit*>(j.waitForName(QStringLiteral("description")));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(description, nullptr);
  j.click(name);
  j.type(name, title);
  j.click(description);
  j.type(description, about);

  // The chat on screen is the channel of that name the world made.
  const auto opened = [&] {
    const std::vector<std::int64_t> made = chatsTitled(j, title.toStdString());
    return !made.empty() && j.chatScreen(made.front()) != nullptr;
  };
  ASSERT_TRUE(j.retrying(
      [&] {
        // What was typed is still in the form after a failure.
        if (j.byName(QStringLiteral("new_channel")) != nullptr) {
          EXPECT_EQ(name->text(), title) << "the name was lost";
          EXPECT_EQ(description->toPlainText(), about) << "the description was lost";
          ASSERT_TRUE(j.tap(QStringLiteral("submit")));
        }
      },
      opened))
      << "the channel did not open; asked: " << j.lastRequestTypes() << "; notices: "
      << j.notices().join(" / ").toStdString() << "; shown: " << j.shownTexts().join(" | ").toStdString();
  const std::vector<Json> made = j.requests("createNewSupergroupChat");
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.back().value("title", std::string()), title.toStdString());
  EXPECT_EQ(made.back().value("description", std::string()), about.toStdString());
  EXPECT_TRUE(made.back().value("is_channel", false));
  EXPECT_EQ(chatsTitled(j, title.toStdString()).size(), 1u) << "one channel, however often it was tried";

  j.backToList();
  EXPECT_TRUE(j.waitUntil([&] { return j.chatRow(title) >= 0; })) << "the list does not show the channel";
}

NORVEL_JOURNEY(CreateChannel);

}  // namespace
}  // namespace norvel::journeys
