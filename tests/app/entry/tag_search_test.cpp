#include "app/entry/compose_services.h"
#include "app/routes/home.h"
#include "support/screen_window.h"
#include "support/titled_pages.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace norvel {
namespace {

// A hashtag or cashtag tapped in a message, in a chat or anywhere else, opens the account-wide
// search with the tag, its sign included, as the field's text.
TEST(TagSearch, ATappedTagOpensTheAccountsSearchWithTheTag) {
  const ComposedServices composed = composeServices(nullptr);
  testing::ScreenWindowOptions options;
  options.destinations = [](DestinationTable& table) {
    table.add<routes::home::Search>(test::titledMaker(QStringLiteral("search")));
  };
  testing::ScreenWindow w(std::move(options));
  auto* inChat = new QWidget(w.navigator);
  const std::vector<QString> tags = {QStringLiteral("#daily"), QStringLiteral("$USD")};
  for (const QString& tag : tags) {
    composed.formattedText.openSearch(inChat, tag);
    w.settle();
  }
  ASSERT_EQ(w.opened.names(), (std::vector<QString>(2, QString::fromLatin1(routes::home::Search::kName))));
  for (std::size_t i = 0; i < tags.size(); ++i) {
    ASSERT_NE(w.opened.at<routes::home::Search>(i), nullptr);
    EXPECT_EQ(w.opened.at<routes::home::Search>(i)->query, tags[i]);
  }
}

}  // namespace
}  // namespace norvel
