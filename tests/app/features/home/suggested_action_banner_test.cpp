#include "app/features/home/suggested_action_banner.h"

#include "app/features/home/chat_list_view.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/home_list_window.h"
#include "app/widgets/destinations.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "support/account_caches.h"

#include <QDir>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

// The cast gives null when the JSON converts to something other than a suggested action, and
// setActions would put that null into the list unchecked.
std::shared_ptr<const td_api::SuggestedAction> action(Json json) {
  return std::dynamic_pointer_cast<const td_api::SuggestedAction>(td_api::ConvertExtensions::toTdObject(json));
}
Json kind(const char* type) { return {{"@type", type}}; }
// The delay of 7 has to come back in the hide request, which proves that the whole action is sent
// and not merely its type.
Json setPassword() { return {{"@type", "suggestedActionSetPassword"}, {"authorization_delay", 7}}; }
Json premium() { return kind("suggestedActionUpgradePremium"); }
Json custom() {
  return {{"@type", "suggestedActionCustom"},
          {"name", "x"},
          {"title", si::formattedText("t")},
          {"description", si::formattedText("d")},
          {"url", "https://example.org"}};
}

// Replaces the whole list by writing to the account's cache, without an update from TDLib. The
// version is counted on from the current one, so a list at version 3 is followed by one at 103.
void setActions(TelegramAccount& account, const std::vector<Json>& list) {
  SuggestedActionList next;
  for (const Json& a : list) next.actions.push_back(action(a));
  next.version = account.suggestedActions.value().version + 100;
  cachesOf(account).suggestedActions.set(std::move(next));
}

QString en(const char* key) { return Strings(QStringLiteral("en")).t(QString::fromLatin1(key)); }

// The account the container calls current, switchable by the test.
class CurrentAccount final : public Notifier<std::shared_ptr<TelegramAccount>> {
 public:
  void set(std::shared_ptr<TelegramAccount> account) { setState(std::move(account)); }

 protected:
  // There is no account until set() is called, and the accountProvider override in BannerWindow
  // throws on null.
  std::shared_ptr<TelegramAccount> build(Ref&) override { return nullptr; }
};
const NotifierProvider<CurrentAccount> currentAccount("testCurrentAccount");

// Members are destroyed in reverse order, so td, declared first, outlives the accounts, and its
// clock outlives the container that was given a pointer to it.
struct BannerWindow {
  test::StandInAccounts td;
  fixtures::HomeAccount home;
  std::shared_ptr<TelegramAccount> first;
  std::shared_ptr<TelegramAccount> second;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  SnackBarHost* snacks = nullptr;
  // The window owns the banner through its layout, so this pointer dangles once the window is gone
  // and has to be replaced when a test deletes the banner.
  SuggestedActionBanner* banner = nullptr;

  explicit BannerWindow(bool two = false) {
    home.install(td.standIn());
    first = td.start(1);
    if (two) second = td.start(2);
    // Watching currentAccount makes accountProvider follow a later set(), which is how a test
    // switches accounts under a living banner.
    container = std::make_unique<ProviderContainer>(
        std::vector<Override>{accountProvider.overrideWith([](Ref& ref) {
                                auto account = ref.watch(currentAccount);
                                if (!account) throw std::runtime_error("no account");
                                return account;
                              }),
                              clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
    // Has to come before the banner is built, because reading the account while it is null throws.
    container->notifier(currentAccount).set(first);
    window = std::make_unique<QWidget>();
    auto* scope = new AppScope(window.get(), *container, td.clock);
    scope->setStrings(Strings(QStringLiteral("en")));
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    auto* column = new QVBoxLayout(window.get());
    banner = new SuggestedActionBanner(*container, window.get());
    column->addWidget(banner);
    column->addStretch(1);
    window->resize(360, 200);
    window->show();
    settle();
  }
  ~BannerWindow() {
    // The widgets were built with a reference to the container, so they go first. Left to the
    // members' order the window would also go first, but here the order does not hang on how the
    // fields are arranged.
    window.reset();
    container.reset();
  }
  void settle() {
    for (int i = 0; i < 4; ++i) {
      test::StandInAccounts::settle();
      spinEvents(3);
    }
  }
  void close() {
    QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
    settle();
  }
};

// Which suggestion shows, by the kinds the account holds.
TEST(SuggestedActionBanner, ShowsTheFirstKnownSuggestion) {
  BannerWindow w;
  struct Case {
    const char* name;
    std::vector<Json> actions;
    const char* key;  // null: no banner
  } cases[] = {
      {"none", {}, nullptr},
      {"only kinds it cannot word", {custom(), kind("suggestedActionConvertToBroadcastGroup")}, nullptr},
      {"an unknown kind, then a password", {custom(), setPassword()}, "suggest_set_password"},
      {"annual premium", {kind("suggestedActionSubscribeToAnnualPremium")}, "suggest_premium"},
      {"the birthday before the archive",
       {kind("suggestedActionSetBirthdate"), kind("suggestedActionEnableArchiveAndMuteNewChats")},
       "suggest_birthdate"},
      {"the phone number", {kind("suggestedActionCheckPhoneNumber")}, "suggest_check_phone"},
  };
  // The cases share one window, so each one after the first also tests the change from the banner
  // before it. Annual premium, for example, has to replace the password wording.
  for (const Case& c : cases) {
    setActions(*w.first, c.actions);
    w.settle();
    if (c.key == nullptr) {
      EXPECT_EQ(w.banner->shown(), nullptr) << c.name;
      EXPECT_FALSE(w.banner->isVisible()) << c.name;
      // A hidden banner must also give up its height, or a gap would stay above the list.
      EXPECT_EQ(w.banner->height(), 0) << c.name;
    } else {
      ASSERT_NE(w.banner->shown(), nullptr) << c.name;
      EXPECT_EQ(w.banner->text(), en(c.key)) << c.name;
      EXPECT_TRUE(w.banner->isVisible()) << c.name;
      EXPECT_EQ(w.banner->height(), SuggestedActionBanner::kHeight) << c.name;
    }
  }
  EXPECT_EQ(w.banner->closeButton()->toolTip(), en("hide"));
}

// Closing waits for TDLib, then takes the first equal action out: the second premium shows
// only once the first answer is in, and the request carried the action as received.
TEST(SuggestedActionBanner, ClosingTheFirstOfTwoPremiumSuggestionsShowsTheSecondAfterTheAnswer) {
  BannerWindow w;
  w.td.standIn().on("hideSuggestedAction").hold();
  // The two premium actions are equal on purpose: a removal that took out every equal action would
  // lose both at the second close.
  setActions(*w.first, {setPassword(), premium(), premium()});
  w.settle();
  w.close();
  const auto held = w.td.standIn().lastRequest("hideSuggestedAction");
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->request["action"].value("@type", ""), "suggestedActionSetPassword");
  EXPECT_EQ(held->request["action"].value("authorization_delay", 0), 7);
  EXPECT_EQ(w.banner->text(), en("suggest_set_password"));  // nothing changes before the answer
  w.td.standIn().reply(*held, si::ok());
  w.settle();
  // Three actions less the closed password leave the two premium ones.
  ASSERT_EQ(w.first->suggestedActions.value().actions.size(), 2u);
  EXPECT_EQ(w.banner->text(), en("suggest_premium"));
  w.close();
  // By now the last request is the one from the second close; the first has already been answered.
  w.td.standIn().reply(*w.td.standIn().lastRequest("hideSuggestedAction"), si::ok());
  w.settle();
  // The wording is the same before and after this answer, so the list size below is what shows
  // that one of the two equal actions went.
  EXPECT_EQ(w.banner->text(), en("suggest_premium"));
  ASSERT_EQ(w.first->suggestedActions.value().actions.size(), 1u);
}

TEST(SuggestedActionBanner, AFailedCloseShowsNothingAndStillHidesTheSuggestion) {
  BannerWindow w;
  // This failure is not held back, so it arrives while close() settles and the checks can follow
  // at once.
  w.td.standIn().on("hideSuggestedAction").fail(500, "NETWORK_ERROR");
  setActions(*w.first, {setPassword()});
  w.settle();
  w.close();
  EXPECT_EQ(w.banner->shown(), nullptr);
  EXPECT_FALSE(w.banner->isVisible());
  EXPECT_TRUE(w.first->suggestedActions.value().actions.empty());
  // The error is kept from the user: the suggestion goes and no message appears.
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
}

// TDLib's own updates: a withdrawn action goes, the next known one shows; one withdrawn while
// its close was on the way is not looked for again.
TEST(SuggestedActionBanner, FollowsWithdrawalsFromTdlib) {
  BannerWindow w;
  w.td.standIn().on("hideSuggestedAction").hold();
  setActions(*w.first, {setPassword(), kind("suggestedActionSetProfilePhoto")});
  w.settle();
  // Sends the removal through the account's own update handling, unlike setActions, which writes
  // the cache. The action is matched from a freshly built copy, so equality of content has to be
  // enough.
  auto withdraw = [&](Json removed) {
    test::StandInAccounts::apply(*w.first, {{"@type", "updateSuggestedActions"},
                                            {"added_actions", Json::array()},
                                            {"removed_actions", Json::array({removed})}});
    w.settle();
  };
  withdraw(setPassword());
  EXPECT_EQ(w.banner->text(), en("suggest_profile_photo"));
  w.close();
  // The close above is still unanswered, so this empties the list before the answer can.
  withdraw(kind("suggestedActionSetProfilePhoto"));
  EXPECT_EQ(w.banner->shown(), nullptr);
  // Read after the withdrawal and before the answer, so an unchanged number later means that the
  // late answer did not write a new list.
  const std::uint64_t version = w.first->suggestedActions.value().version;
  w.td.standIn().reply(*w.td.standIn().lastRequest("hideSuggestedAction"), si::ok());
  w.settle();
  EXPECT_EQ(w.first->suggestedActions.value().version, version);  // nothing to take out
  EXPECT_EQ(w.banner->shown(), nullptr);
}

// The account switches while a close is held: the action leaves the asked account's list, the
// shown account's list is left alone, and the first account, let go by everybody else
// meanwhile, is still alive for the answer.
TEST(SuggestedActionBanner, AnAccountSwitchWhileACloseIsHeldHidesItInTheAskedAccountOnly) {
  BannerWindow w(true);
  w.td.standIn().on("hideSuggestedAction").hold();
  setActions(*w.first, {setPassword()});
  // Both accounts hold an equal password action. If the answer were applied to the account on
  // screen, its list would shrink from two to one and the size check at the end would catch it.
  setActions(*w.second, {premium(), setPassword()});
  w.settle();
  w.close();
  const auto held = w.td.standIn().lastRequest("hideSuggestedAction");
  ASSERT_TRUE(held.has_value());
  w.container->notifier(currentAccount).set(w.second);
  w.settle();
  EXPECT_EQ(w.banner->text(), en("suggest_premium"));
  // A weak pointer watches the account without keeping it alive, so the check below speaks for the
  // remaining owners alone.
  std::weak_ptr<TelegramAccount> firstAlive = w.first;
  w.first.reset();
  EXPECT_FALSE(firstAlive.expired());  // the close holds it
  // Locked before the reply, so that the list can still be read after the close has finished and
  // let go of the account.
  const std::shared_ptr<TelegramAccount> first = firstAlive.lock();
  w.td.standIn().reply(*held, si::ok());
  w.settle();
  EXPECT_TRUE(first->suggestedActions.value().actions.empty());
  EXPECT_EQ(w.second->suggestedActions.value().actions.size(), 2u);
  EXPECT_EQ(w.banner->text(), en("suggest_premium"));
}

// The home rebuilds its list (and so the banner) while a close is held: the answer still takes
// the suggestion out, and the new banner shows the next one; a failed close does the same.
TEST(SuggestedActionBanner, ACloseHeldWhileTheBannerIsRebuiltStillHidesTheSuggestion) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed" : "answered");
    BannerWindow w;
    w.td.standIn().on("hideSuggestedAction").hold();
    setActions(*w.first, {setPassword(), kind("suggestedActionSetProfilePhoto")});
    w.settle();
    w.close();
    const auto held = w.td.standIn().lastRequest("hideSuggestedAction");
    ASSERT_TRUE(held.has_value());
    // Deleting the widget also takes it out of the layout. The request outlives it, so handling
    // the answer must not depend on this object.
    delete w.banner;
    w.banner = new SuggestedActionBanner(*w.container, w.window.get());
    w.window->layout()->addWidget(w.banner);
    w.settle();
    EXPECT_EQ(w.banner->text(), en("suggest_set_password")) << "still suggested before the answer";
    if (fails) {
      w.td.standIn().reply(*held, si::error(500, "NETWORK_ERROR"));
    } else {
      w.td.standIn().reply(*held, si::ok());
    }
    w.settle();
    // Of the password and the photo one is left, whether the answer was a success or an error.
    ASSERT_EQ(w.first->suggestedActions.value().actions.size(), 1u);
    EXPECT_EQ(w.banner->text(), en("suggest_profile_photo"));
    EXPECT_TRUE(w.snacks->currentText().isEmpty());
  }
}

// Only the main list has the banner slot filled.
TEST(SuggestedActionBanner, OnlyTheMainListShowsIt) {
  auto table = std::make_shared<DestinationTable>();
  addHomeDestinations(*table);
  HomeListWindow w({}, {},
                   {destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))});
  // Takes the first folder of the fixture, which has to have one; an id of 2 would give the key
  // "folder:2".
  const std::string folder = "folder:" + std::to_string(w.home.folderIds().front());
  for (const std::string& key : {std::string("main"), folder, std::string("archive"), std::string("type:private")}) {
    auto* view = w.showList(QString::fromStdString(key));
    QList<SuggestedActionBanner*> banners;
    for (QWidget* child : view->findChildren<QWidget*>(QStringLiteral("suggestedActionBanner"))) {
      // The object name is the sole check before this cast, so no other kind of widget in the list
      // may carry that name.
      banners.push_back(static_cast<SuggestedActionBanner*>(child));
    }
    if (key == "main") {
      ASSERT_EQ(banners.size(), 1) << key;
      EXPECT_TRUE(banners.front()->isVisible());  // the fixture suggests the birthday first
      // The expected wording is Uzbek here, whereas BannerWindow sets English.
      EXPECT_EQ(banners.front()->text(), Strings(QStringLiteral("uz")).t(u"suggest_birthdate"));
    } else {
      EXPECT_TRUE(banners.isEmpty()) << key;
    }
  }
}

// The banner over the main list with each known suggestion, for a person to look at.
TEST(SuggestedActionBanner, Pictures) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("home_pictures"));
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  // The strip below is eight banners high, to match this list. A ninth kind would be drawn past
  // its lower edge and be missing from the picture.
  const char* kinds[] = {"suggestedActionUpgradePremium",   "suggestedActionSetProfilePhoto",
                         "suggestedActionSetPassword",      "suggestedActionSetLoginEmailAddress",
                         "suggestedActionSetBirthdate",     "suggestedActionEnableArchiveAndMuteNewChats",
                         "suggestedActionCheckPhoneNumber", "suggestedActionCheckPassword"};
  BannerWindow w;
  for (const char* language : {"uz", "ru", "en"}) {
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
      const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
      AppScope* scope = AppScope::of(w.window.get());
      scope->setTheme(theme);
      scope->setStrings(Strings(QString::fromLatin1(language)));
      applyTheme(theme, w.window.get());
      // Three languages, two brightnesses and two widths make twelve strips.
      for (const int width : {360, 480}) {
        QImage strip(width, SuggestedActionBanner::kHeight * 8, QImage::Format_RGB32);
        strip.fill(theme.page);
        int y = 0;
        for (const char* k : kinds) {
          // Making one side a std::string compares the text; two plain char pointers would compare
          // addresses.
          setActions(*w.first, {k == std::string("suggestedActionSetPassword") ? setPassword() : kind(k)});
          w.settle();
          w.window->resize(width, 200);
          // The new width has to reach the banner before it is grabbed, hence a second settle
          // after the resize.
          w.settle();
          const QImage one = w.banner->grab().toImage();
          // The painter ends with each pass of the loop, so none is still active on the strip when
          // it is saved.
          QPainter p(&strip);
          p.drawImage(0, y, one);
          y += SuggestedActionBanner::kHeight;
          EXPECT_FALSE(w.banner->text().isEmpty());
        }
        // The first arg call fills two places and the second the width, giving names such as
        // banner_uz_dark_360.png.
        strip.save(dir + QStringLiteral("/banner_%1_%2_%3.png")
                             .arg(QString::fromLatin1(language),
                                  brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"))
                             .arg(width));
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
