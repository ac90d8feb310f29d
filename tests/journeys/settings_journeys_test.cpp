// Journeys through the settings: editing one's name, changing a privacy rule and finding it
// kept, locking the app with a PIN, and switching the language with pages open.

#include "journeys/journey_harness.h"

#include "app/l10n/strings.h"
#include "app/features/lock/pin_pad.h"
#include "app/widgets/settings_row.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <initializer_list>

namespace norvel::journeys {
namespace {

// What a field of the profile form holds.
QString fieldText(QWidget* field) {
  if (auto* line = qobject_cast<QLineEdit*>(field)) return line->text();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) return plain->toPlainText();
  if (auto* rich = qobject_cast<QTextEdit*>(field)) return rich->toPlainText();
  return {};
}

QWidget* editable(QWidget* field) {
  if (field == nullptr) return nullptr;
  if (qobject_cast<QLineEdit*>(field) || qobject_cast<QPlainTextEdit*>(field) || qobject_cast<QTextEdit*>(field))
    return field;
  for (QWidget* child : field->findChildren<QWidget*>()) {
    if (qobject_cast<QLineEdit*>(child) || qobject_cast<QPlainTextEdit*>(child) || qobject_cast<QTextEdit*>(child))
      return child;
  }
  return nullptr;
}

class EditProfile : public JourneyTest {};

// "Account" in the settings: a new first name typed and saved; the world received it, the
// settings show it, and the form opened again holds it.
TEST_P(EditProfile, TheNameIsSavedAndShownAgain) {
  Journey& j = journey();
  const QString name = QStringLiteral("Dilnoza");
  const auto saved = [&] {
    const std::vector<Json> names = j.requests("setName");
    return !names.empty() && names.back().value("first_name", std::string()) == name.toStdString();
  };
  ASSERT_TRUE(j.retrying(
      [&] {
        if (j.byName(QStringLiteral("edit_profile")) == nullptr) {
          ASSERT_TRUE(openSettings(j, {"account"})) << j.shownTexts().join(" | ").toStdString();
        }
        QWidget* first = editable(j.waitForName(QStringLiteral("first_name")));
        ASSERT_NE(first, nullptr);
        if (fieldText(first) != name) {
          j.click(first);
          j.key(first, Qt::Key_A, Qt::ControlModifier);
          j.type(first, name);
        }
        ASSERT_TRUE(j.tap(QStringLiteral("save")));
      },
      saved))
      << "asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  EXPECT_EQ(j.world().me().value("first_name", std::string()), name.toStdString());

  // The settings home shows the new name; the form, opened again, holds it.
  ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("edit_profile")) == nullptr || j.tap(QStringLiteral("back")); }));
  ASSERT_TRUE(openSettings(j, {}));
  EXPECT_TRUE(j.waitUntil([&] { return j.byText(name + QStringLiteral(" Karimova")) != nullptr; }))
      << j.shownTexts().join(" | ").toStdString();
  ASSERT_TRUE(j.tap(QStringLiteral("account")));
  EXPECT_TRUE(j.waitUntil([&] {
    QWidget* first = editable(j.byName(QStringLiteral("first_name")));
    return first != nullptr && fieldText(first) == name;
  })) << j.shownTexts().join(" | ").toStdString();
}

NORVEL_JOURNEY(EditProfile);

class PrivacyRule : public JourneyTest {};

// "Phone number" in the privacy settings set to "Nobody": the world received the rule, and the
// page opened again has "Nobody" chosen.
TEST_P(PrivacyRule, ChangedAndKept) {
  Journey& j = journey();
  const auto chosen = [&](const char* level) {
    const auto* row = dynamic_cast<const SettingsRow*>(j.byName(QString::fromLatin1(level)));
    return row != nullptr && row->isOn();
  };
  const auto told = [&] {
    for (const Json& asked : j.requests("setUserPrivacySettingRules")) {
      const bool phone = asked["setting"].value("@type", std::string()) == "userPrivacySettingShowPhoneNumber";
      const Json& rules = asked["rules"].value("rules", Json::array());
      const bool nobody = std::any_of(rules.begin(), rules.end(), [](const Json& rule) {
        return rule.value("@type", std::string()) == "userPrivacySettingRuleRestrictAll";
      });
      if (phone && nobody) return true;
    }
    return false;
  };
  ASSERT_TRUE(openSettings(j, {"privacy_security", "privacy_phone"})) << j.shownTexts().join(" | ").toStdString();
  ASSERT_NE(j.waitForName(QStringLiteral("nobody")), nullptr);
  ASSERT_FALSE(chosen("nobody"));
  ASSERT_TRUE(j.retrying([&] { ASSERT_TRUE(j.tap(QStringLiteral("nobody"))); }, [&] { return told() && chosen("nobody"); }))
      << "asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();

  // Back to the privacy page and in again: the rule is the world's now.
  ASSERT_TRUE(j.tap(QStringLiteral("back")));
  ASSERT_NE(j.waitForName(QStringLiteral("privacy_phone")), nullptr);
  ASSERT_TRUE(j.tap(QStringLiteral("privacy_phone")));
  EXPECT_TRUE(j.waitUntil([&] { return chosen("nobody") && !chosen("everybody"); }))
      << j.shownTexts().join(" | ").toStdString();
}

NORVEL_JOURNEY(PrivacyRule);

// The shown settings row of this title.
SettingsRow* rowTitled(Journey& j, const QString& title) {
  for (QWidget* widget : j.shownWidgets()) {
    if (auto* row = dynamic_cast<SettingsRow*>(widget); row != nullptr && row->title() == title) return row;
  }
  return nullptr;
}

// The PIN pad on screen (on the lock screen or a PIN entry page), its digits typed on the
// keyboard.
PinPad* shownPad(Journey& j) {
  for (QWidget* widget : j.shownWidgets()) {
    if (auto* pad = dynamic_cast<PinPad*>(widget)) return pad;
  }
  return nullptr;
}

void typePin(Journey& j, const QString& pin) {
  PinPad* pad = shownPad(j);
  if (pad == nullptr) return;
  for (const QChar digit : pin) j.key(pad, static_cast<Qt::Key>(Qt::Key_0 + digit.digitValue()));
  if (shownPad(j) == pad) j.key(pad, Qt::Key_Return);
}

class LockApp : public JourneyTest {};

// A PIN set in the passcode settings, "lock now": the lock screen covers the program; a wrong
// PIN says so and keeps it locked, the right one opens it again on the home.
TEST_P(LockApp, WrongPinThenUnlock) {
  Journey& j = journey();
  const QString pin = QStringLiteral("246810");
  ASSERT_TRUE(openSettings(j, {"privacy_security", "passcode_lock"})) << j.shownTexts().join(" | ").toStdString();
  SettingsRow* toggle = nullptr;
  ASSERT_TRUE(j.waitUntil([&] { return (toggle = rowTitled(j, en().t(u"passcode_lock"))) != nullptr; }));
  ASSERT_FALSE(toggle->isOn());
  j.click(toggle);
  for (const char16_t* step : {u"passcode_new", u"passcode_repeat"}) {
    ASSERT_TRUE(j.waitUntil([&] { return shownPad(j) != nullptr && shownPad(j)->inputs().title == en().t(step); }))
        << "no pad asking " << en().t(step).toStdString();
    typePin(j, pin);
  }
  ASSERT_TRUE(j.waitUntil([&] { return toggle->isOn(); })) << "the lock is not on";

  SettingsRow* lockNow = nullptr;
  ASSERT_TRUE(j.waitUntil([&] { return (lockNow = rowTitled(j, en().t(u"passcode_lock_now"))) != nullptr; }));
  j.click(lockNow);
  ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("norvel.lockScreen")) != nullptr && shownPad(j); }))
      << "no lock screen";
  EXPECT_EQ(shownPad(j)->inputs().title, en().t(u"passcode_enter"));

  typePin(j, QStringLiteral("135791"));
  EXPECT_TRUE(j.waitUntil([&] { return shownPad(j) && shownPad(j)->inputs().title == en().t(u"passcode_wrong"); }))
      << "the wrong PIN is not told";
  EXPECT_NE(j.byName(QStringLiteral("norvel.lockScreen")), nullptr) << "a wrong PIN opened the lock";

  typePin(j, pin);
  ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("norvel.lockScreen")) == nullptr; })) << "still locked";
  // "Lock now" went back to the first page before locking: that is what shows again.
  EXPECT_TRUE(j.waitUntil([&] { return j.chatList() != nullptr; })) << j.shownTexts().join(" | ").toStdString();
  EXPECT_EQ(rowTitled(j, en().t(u"passcode_lock_now")), nullptr);
}

NORVEL_JOURNEY(LockApp);

class SwitchLanguage : public JourneyTest {};

// "Русский" on the language page, with a chat open beside (a wide window) and the settings
// pages below: every page shown says its texts in Russian at once, the chat's field too.
TEST_P(SwitchLanguage, WithPagesOpen) {
  Journey& j = journey();
  const Strings ru(QStringLiteral("ru"));
  const std::int64_t chatId = j.privateChats(3).back();
  ASSERT_TRUE(j.openChat(chatId));
  ASSERT_TRUE(openSettings(j, {"language"})) << j.shownTexts().join(" | ").toStdString();
  ASSERT_NE(j.waitForName(QStringLiteral("ru")), nullptr);
  ASSERT_NE(j.byText(en().t(u"language")), nullptr);
  ASSERT_TRUE(j.tap(QStringLiteral("ru")));
  EXPECT_TRUE(j.waitUntil([&] { return j.byText(ru.t(u"language")) != nullptr; }))
      << "the language page: " << j.shownTexts().join(" | ").toStdString();
  EXPECT_EQ(j.byText(en().t(u"language")), nullptr) << "an English title is left";

  // The settings home below, and the chat.
  ASSERT_TRUE(j.tap(QStringLiteral("back")));
  EXPECT_TRUE(j.waitUntil([&] {
    const auto* row = dynamic_cast<const SettingsRow*>(j.byName(QStringLiteral("account")));
    return row != nullptr && row->title() == ru.t(u"account") && row->subtitle() == ru.t(u"account_sub");
  })) << j.shownTexts().join(" | ").toStdString();
  ASSERT_TRUE(j.openChat(chatId));
  EXPECT_EQ(j.composerInput(chatId)->placeholderText(), ru.t(u"message_hint"));
}

NORVEL_JOURNEY(SwitchLanguage);

}  // namespace
}  // namespace norvel::journeys
