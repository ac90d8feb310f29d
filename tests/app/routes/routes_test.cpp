#include "../widgets/widget_fixture.h"
#include "app/routes/chat.h"
#include "app/routes/home.h"
#include "app/routes/profile.h"

#include <gtest/gtest.h>

#include <functional>

namespace norvel::testing {
namespace {

// What a flow registered under a name was opened with.
struct Opened {
  QString name;
  QVariantMap params;
};

// A window whose table holds every name of `names` as a flow that records how it was opened
// and closes with the name.
struct Window {
  explicit Window(const QStringList& names) : container(overrides(names, opened)) {
    scope = new AppScope(window.get(), container, clock);
    navigator = new Navigator(window.get());
    navigator->setHome(home = new QWidget);
    scope->setRootNavigator(navigator);
    window->show();
    spinEvents();
  }
  static std::vector<Override> overrides(const QStringList& names, std::vector<Opened>& opened) {
    auto table = std::make_shared<DestinationTable>();
    for (const QString& name : names) {
      Destination flow;
      flow.run = [name, &opened](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
        opened.push_back({name, request.params});
        co_return std::any(name);
      };
      table->add(name, flow);
    }
    return {destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))};
  }

  std::vector<Opened> opened;
  ManualClock clock;
  ProviderContainer container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  QWidget* home = nullptr;
};

// The parameters as the factories read them: ids as numbers, texts as texts.
QVariantMap params(std::initializer_list<std::pair<QString, QVariant>> entries) {
  QVariantMap map;
  for (const auto& [key, value] : entries) map.insert(key, value);
  return map;
}

TEST(Routes, EachHelperOpensItsNameWithItsIdsUnderTheKeysItsFactoryReads) {
  struct Case {
    std::function<QCoro::Task<std::optional<std::any>>(QWidget*)> open;
    QString name;
    QVariantMap expected;
  };
  const std::vector<Case> cases = {
      {[](QWidget* from) { return routes::profile::openChatInfo(from, ChatId(-1001234567890)); },
       routes::profile::kChatInfo, params({{"chat_id", qint64(-1001234567890)}})},
      {[](QWidget* from) { return routes::profile::openAudios(from, UserId(777000)); }, routes::profile::kAudios,
       params({{"user_id", qint64(777000)}})},
      {[](QWidget* from) { return routes::chat::openScreen(from, ChatId(-1009)); }, routes::chat::kScreen,
       params({{"chat_id", qint64(-1009)}})},
      {[](QWidget* from) { return routes::chat::openScreen(from, ChatId(-1009), MessageId(1048576)); },
       routes::chat::kScreen, params({{"chat_id", qint64(-1009)}, {"message_id", qint64(1048576)}})},
      {[](QWidget* from) { return routes::chat::openLocationPicker(from, ChatId(42)); }, routes::chat::kLocationPicker,
       params({{"chat_id", qint64(42)}})},
      {[](QWidget* from) { return routes::chat::openStartVideoChat(from, ChatId(-100987)); },
       routes::chat::kStartVideoChat, params({{"chat_id", qint64(-100987)}})},
      {[](QWidget* from) { return routes::home::openChatActions(from, ChatId(9007199254740991), "folder:3"); },
       routes::home::kChatActions, params({{"chat_id", qint64(9007199254740991)}, {"list_key", "folder:3"}})},
      {[](QWidget* from) { return routes::home::openChatInfo(from, ChatId(5)); }, routes::home::kChatInfo,
       params({{"chat_id", qint64(5)}})},
      {[](QWidget* from) { return routes::home::openAddChatToFolder(from, ChatId(-5)); },
       routes::home::kAddChatToFolder, params({{"chat_id", qint64(-5)}})},
  };
  QStringList names;
  for (const Case& c : cases) names << c.name;
  Window w(names);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    w.opened.clear();
    auto opening = start(c.open(w.home));
    spinEvents();
    ASSERT_TRUE(opening->done);
    ASSERT_TRUE(opening->value && *opening->value);
    EXPECT_EQ(std::any_cast<QString>(**opening->value), c.name);
    ASSERT_EQ(w.opened.size(), 1u);
    EXPECT_EQ(w.opened[0].name, c.name);
    EXPECT_EQ(w.opened[0].params.keys(), c.expected.keys());
    for (const QString& key : c.expected.keys()) {
      EXPECT_EQ(w.opened[0].params.value(key).toString(), c.expected.value(key).toString()) << key.toStdString();
    }
  }
}

}  // namespace
}  // namespace norvel::testing
