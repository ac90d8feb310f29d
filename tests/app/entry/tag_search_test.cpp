#include "app/entry/compose_services.h"
#include "app/routes/home.h"
#include "support/screen_window.h"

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
    table.add(QString::fromLatin1(routes::home::Search::kName), titledPage(QStringLiteral("search")));
  };
  testing::ScreenWindow w(std::move(options));
  auto* inChat = new QWidget(w.navigator);
  const std::vector<QString> tags = {QStringLiteral("#daily"), QStringLiteral("$USD")};
  for (const QString& tag : tags) {
    composed.formattedText.openSearch(inChat, tag);
    w.settle();
  }
  ASSERT_EQ(w.opened, (std::vector<QString>(2, QString::fromLatin1(routes::home::Search::kName))));
  for (std::size_t i = 0; i < tags.size(); ++i) {
    EXPECT_EQ(w.openedParams[i].value(QStringLiteral("query")).toString(), tags[i]);
  }
}

}  // namespace
}  // namespace norvel
