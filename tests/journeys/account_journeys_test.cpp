// Journeys of accounts: signing in by phone number and code on a fresh profile, and adding a
// second account beside the first and switching between them.

#include "journeys/journey_harness.h"

#include "app/features/home/home_shell.h"
#include "app/l10n/strings.h"
#include "app/shell/velq_app.h"
#include "world/world.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <vector>

namespace norvel::journeys {
namespace {

// The sign-in screen of this object name on screen now, or null.
QWidget* authScreen(Journey& j, const char* name) { return j.byName(QString::fromLatin1(name)); }

// The screen's main field.
QLineEdit* fieldOf(QWidget* screen) {
  return screen != nullptr ? screen->findChild<QLineEdit*>(QStringLiteral("field")) : nullptr;
}

// What the line under the screen's main field says (empty while it shows nothing).
QString errorOf(QWidget* screen) {
  if (screen == nullptr) return {};
  for (QLabel* label : screen->findChildren<QLabel*>(QStringLiteral("error"))) {
    if (label->isVisible() && !label->text().isEmpty()) return label->text();
  }
  return {};
}

bool homeShown(Journey& j) { return j.shell() != nullptr && j.shell()->isVisible() && j.chatList() != nullptr; }

// A failure under a field is told in words: no code, no name meant for a developer.
void expectWords(const QString& error) {
  EXPECT_FALSE(error.contains(QRegularExpression(QStringLiteral("[A-Z]{2,}_[A-Z_]{2,}|\\b[1-5][0-9]{2}\\b"))))
      << "the error shows a code: " << error.toStdString();
}

// From the phone screen to the chat list: the number typed and sent, a `wrong` code first
// unless it is empty (its error in words, the code kept in the field), then the right one. A failure of the network
// (an error under the field) is met as a person meets it: the same step again. Fails the
// journey unless the home shows in the end; `account` is the number's as the world knows it.
void signInFromPhone(Journey& j, const QString& typed, const world::SignInAccount& account, const QString& wrong) {
  bool wrongShown = false;
  QString lastError;
  const bool home = j.waitUntil(
      [&] {
        if (homeShown(j)) return true;
        if (QWidget* phone = authScreen(j, "norvel.phoneScreen")) {
          QLineEdit* field = fieldOf(phone);
          if (field == nullptr) return false;
          lastError = errorOf(phone);
          if (!lastError.isEmpty()) expectWords(lastError);
          if (field->text().remove(u' ') != typed) retype(j, field, typed);
          const std::size_t asked = j.requests("setAuthenticationPhoneNumber").size();
          EXPECT_TRUE(j.tap(QStringLiteral("primary")));
          // The request's answer: the code screen, or an error under the field.
          j.waitUntil([&] {
            return authScreen(j, "norvel.codeScreen") != nullptr ||
                   (j.requests("setAuthenticationPhoneNumber").size() > asked &&
                    !errorOf(authScreen(j, "norvel.phoneScreen")).isEmpty());
          });
          return false;
        }
        if (QWidget* codeScreen = authScreen(j, "norvel.codeScreen")) {
          QLineEdit* field = fieldOf(codeScreen);
          if (field == nullptr) return false;
          const QString error = errorOf(codeScreen);
          if (!error.isEmpty()) expectWords(error);
          if (wrong.isEmpty()) wrongShown = true;
          if (!wrongShown && error == en().t(u"err_PHONE_CODE_INVALID")) {
            wrongShown = true;
            EXPECT_EQ(field->text(), wrong) << "the code typed is gone";
          }
          const QString next = wrongShown ? QString::fromStdString(account.code) : wrong;
          const std::size_t asked = j.requests("checkAuthenticationCode").size();
          // The fifth digit sends the code by itself.
          retype(j, field, next);
          j.waitUntil([&] {
            return homeShown(j) || authScreen(j, "norvel.codeScreen") == nullptr ||
                   (j.requests("checkAuthenticationCode").size() > asked &&
                    !errorOf(authScreen(j, "norvel.codeScreen")).isEmpty());
          });
          return false;
        }
        return false;  // the splash, between two states
      },
      60000);
  ASSERT_TRUE(home) << "not signed in; shown: " << j.shownTexts().join(" | ").toStdString()
                    << "; asked: " << j.lastRequestTypes(20);
  EXPECT_TRUE(wrongShown) << "the wrong code was never refused in words";
}

class SignIn : public JourneyTest {
 protected:
  std::optional<world::SignInOptions> signIn() const override { return world::SignInOptions{}; }
};

// A fresh profile: the phone screen asks for the number, the code screen (titled with the
// number, telling where the code went) refuses a wrong code in words and keeps it, the right
// code opens the chat list of the account. The world took the number as typed, without its
// blanks, and both codes.
TEST_P(SignIn, ByPhoneNumberAndCodeOnAFreshProfile) {
  Journey& j = journey();
  const world::SignInOptions options;
  QWidget* phone = j.waitForName(QStringLiteral("norvel.phoneScreen"), 20000);
  ASSERT_NE(phone, nullptr) << "no phone screen; shown: " << j.shownTexts().join(" | ").toStdString();
  EXPECT_TRUE(j.shownTexts(phone).contains(en().t(u"your_phone"))) << j.shownTexts(phone).join(" | ").toStdString();
  QLineEdit* field = fieldOf(phone);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->text().startsWith(QStringLiteral("+998"))) << field->text().toStdString();

  // The number typed with blanks, as it is written down.
  const QString typed = QStringLiteral("+998901234567");
  bool sawCodeScreen = false;
  QString codeTitle;
  QString codeSubtitle;
  // What the code screen says, whenever it is on screen.
  const auto look = [&] {
    if (QWidget* code = authScreen(j, "norvel.codeScreen")) {
      sawCodeScreen = true;
      const QStringList texts = j.shownTexts(code);
      if (texts.contains(typed)) codeTitle = typed;
      if (texts.contains(en().t(u"code_sent_telegram"))) codeSubtitle = en().t(u"code_sent_telegram");
    }
  };
  j.click(field);
  j.key(field, Qt::Key_A, Qt::ControlModifier);
  j.key(field, Qt::Key_Backspace);
  j.type(field, QStringLiteral("+998 90 123 45 67"));
  EXPECT_EQ(field->text().remove(u' '), typed) << "the field reads " << field->text().toStdString();
  ASSERT_TRUE(j.tap(QStringLiteral("primary")));
  j.waitUntil([&] {
    look();
    return sawCodeScreen || !errorOf(authScreen(j, "norvel.phoneScreen")).isEmpty();
  });
  look();
  signInFromPhone(j, typed, options.home, QStringLiteral("11111"));
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_TRUE(sawCodeScreen);
  if (sawCodeScreen) {
    EXPECT_EQ(codeTitle, typed) << "the code screen is not titled with the number";
    EXPECT_FALSE(codeSubtitle.isEmpty()) << "the code screen does not tell where the code went";
  }

  // The home: the account's chats.
  const std::int64_t someone = j.privateChats(1).front();
  EXPECT_TRUE(j.waitUntil([&] { return j.chatRow(j.titleOf(someone)) >= 0; }))
      << "the chat list does not show " << j.titleOf(someone).toStdString();

  const std::vector<Json> numbers = j.requests("setAuthenticationPhoneNumber");
  ASSERT_FALSE(numbers.empty());
  for (const Json& request : numbers) {
    EXPECT_EQ(request.value("phone_number", std::string()), typed.toStdString());
    const Json& settings = request["settings"];
    EXPECT_EQ(settings.value("@type", std::string()), "phoneNumberAuthenticationSettings");
    for (const char* flag : {"allow_flash_call", "allow_missed_call", "is_current_phone_number"}) {
      EXPECT_FALSE(settings.value(flag, true)) << flag;
    }
  }
  std::vector<std::string> codes;
  for (const Json& request : j.requests("checkAuthenticationCode")) codes.push_back(request.value("code", ""));
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), "11111");
  EXPECT_EQ(codes.back(), options.home.code);
}

NORVEL_JOURNEY(SignIn);

// The drawer's account list, opened from its header; false when it does not come.
bool openAccounts(Journey& j) {
  if (!openDrawerEntry(j, QStringLiteral("account_toggle"))) return false;
  return j.waitForName(QStringLiteral("add_account")) != nullptr || j.waitForName(QStringLiteral("account_slot_1")) != nullptr;
}

// The name the drawer's header shows for the account on screen.
QString drawerName(Journey& j) {
  if (!openDrawerEntry(j, QStringLiteral("account_toggle"))) return {};
  QWidget* toggle = j.byName(QStringLiteral("account_toggle"));
  const QString name = toggle != nullptr ? toggle->accessibleName() : QString();
  j.key(j.root(), Qt::Key_Escape);
  j.backToList();
  return name;
}

// True once the chat list shows every title of `shown` and none of `hidden`.
bool listShows(Journey& j, const QStringList& shown, const QStringList& hidden) {
  if (!homeShown(j)) return false;
  for (const QString& title : shown) {
    if (j.chatRow(title) < 0) return false;
  }
  for (const QString& title : hidden) {
    if (j.chatRow(title) >= 0) return false;
  }
  return true;
}

class SecondAccount : public JourneyTest {
 protected:
  std::optional<world::SignInOptions> signIn() const override {
    return world::SignInOptions{.homeSignedIn = true};
  }
};

// Signed in already, the user adds a second account from the drawer's account list: its
// sign-in (a database of its own, a "cancel" while two accounts exist), then its own chats in
// the list and its name in the drawer; the list then switches back to the first account, whose
// chats are shown again, and not the second's.
TEST_P(SecondAccount, IsAddedFromTheDrawerAndTheFirstComesBack) {
  Journey& j = journey();
  const world::SignInOptions options{.homeSignedIn = true};
  const QString firstsChat = j.titleOf(j.privateChats(1).front());
  QStringList secondsChats;
  for (const Json& chat : j.world().secondAccountChats()) secondsChats << QString::fromStdString(chat.value("title", ""));
  ASSERT_EQ(secondsChats.size(), 3);
  ASSERT_TRUE(j.waitUntil([&] { return listShows(j, {firstsChat}, secondsChats); }));
  const std::string firstName = j.world().me().value("first_name", std::string());

  ASSERT_TRUE(openAccounts(j)) << j.shownTexts().join(" | ").toStdString();
  ASSERT_TRUE(j.tap(QStringLiteral("add_account")));
  QWidget* phone = j.waitForName(QStringLiteral("norvel.phoneScreen"), 20000);
  ASSERT_NE(phone, nullptr) << "no phone screen for the new account; shown: " << j.shownTexts().join(" | ").toStdString();
  EXPECT_NE(j.byName(QStringLiteral("cancel")), nullptr) << "no way back to the first account while signing in";
  signInFromPhone(j, QStringLiteral("+998935550101"), options.second, QString());
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_TRUE(j.waitUntil([&] { return listShows(j, secondsChats, {firstsChat}); }, 15000))
      << "the second account's chats are not what the list shows";
  EXPECT_EQ(drawerName(j).toStdString(), "Jasur Aliyev");

  // Each account on a database of its own.
  std::vector<std::string> folders;
  for (const Json& start : j.requests("setTdlibParameters")) {
    const std::string folder = start.value("database_directory", std::string());
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  EXPECT_EQ(folders.size(), 2u) << "the accounts share a database";

  // Back to the first: its row in the account list.
  ASSERT_TRUE(j.retrying(
      [&] {
        if (!openAccounts(j)) return;
        (void)j.tap(QStringLiteral("account_slot_1"));
      },
      [&] { return listShows(j, {firstsChat}, secondsChats); }))
      << "the first account's chats do not come back; shown: " << j.shownTexts().join(" | ").toStdString();
  const QString shownName = drawerName(j);
  EXPECT_TRUE(shownName.startsWith(QString::fromStdString(firstName))) << shownName.toStdString();
}

NORVEL_JOURNEY(SecondAccount);

}  // namespace
}  // namespace norvel::journeys
