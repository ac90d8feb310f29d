// Journeys of links in messages: a text link whose shown text names another site than the one
// it leads to.

#include "journeys/journey_harness.h"

#include "app/features/chat/chat_message_delegate.h"
#include "app/features/links/link_views.h"
#include "app/l10n/strings.h"
#include "app/shell/velq_app.h"
#include "app/widgets/platform_services.h"
#include "world/world.h"

#include <QListView>
#include <QUrl>

#include <vector>

namespace norvel::journeys {
namespace {

class RiskyLink : public JourneyTest {};

// A message arrives whose text "bank.uz" links to another domain; tapping the link shows the
// warning (with the address it really leads to) and hands nothing to the desktop; "don't open"
// closes it, and still nothing was opened.
TEST_P(RiskyLink, ATextNamingAnotherDomainWarnsAndOpensNothing) {
  Journey& j = journey();
  std::vector<QUrl> launched;
  platformServicesOf(j.root()).handoff.launch = [&launched](const QUrl& address) {
    launched.push_back(address);
    return true;
  };
  const std::int64_t chatId = j.privateChats(4).back();
  const QString shown = QStringLiteral("bank.uz");
  const std::string target = "https://bank-login.example.net/kirish";
  const Json entities = Json::array({Json{{"@type", "textEntity"},
                                          {"offset", 0},
                                          {"length", shown.size()},
                                          {"type", {{"@type", "textEntityTypeTextUrl"}, {"url", target}}}}});
  ASSERT_FALSE(j.world().arrive(chatId, chatId, shown.toStdString(), entities).is_null());
  ASSERT_TRUE(j.openChat(chatId));
  ASSERT_TRUE(j.waitUntil([&] { return j.shownMessage(chatId, shown).has_value(); })) << "the message is not shown";

  // A tap on the link, where the bubble paints it: the first point of the bubble's text that
  // lands on it.
  const auto tapLink = [&] {
    const std::optional<ShownMessage> message = j.shownMessage(chatId, shown);
    QListView* list = j.messageList(chatId);
    ASSERT_TRUE(message && list != nullptr);
    const QRect row = j.rowRect(chatId, message->row);
    const QModelIndex index = list->model()->index(message->row, 0);
    const auto* delegate = dynamic_cast<ChatMessageDelegate*>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const MessageBubble* bubble = delegate->bubbleOf(index, list->viewport()->width(), list);
    ASSERT_NE(bubble, nullptr);
    const QRectF text = bubble->sectionRect(BubbleSection::Text);
    ASSERT_FALSE(text.isEmpty()) << "the bubble shows no text";
    const double top = row.bottom() + 1 - bubble->height();
    for (double y = text.top() + 2; y < text.bottom(); y += 3) {
      for (double x = text.left(); x < text.right(); x += 3) {
        const QPoint at = (QPointF(row.left(), top) + QPointF(x, y)).toPoint();
        if (delegate->hitAt(index, row, at, list) != ChatMessageDelegate::Hit::Span) continue;
        j.click(list->viewport(), at);
        return;
      }
    }
    FAIL() << "the bubble paints no link";
  };
  tapLink();
  QWidget* card = j.waitForName(QStringLiteral("riskyLinkCard"));
  ASSERT_NE(card, nullptr) << "no warning; opened: " << launched.size() << "; shown: " << j.shownTexts().join(" | ").toStdString();
  // The box shows the address the link really leads to, as its lines are painted.
  const auto* box = dynamic_cast<const LinkBox*>(j.byName(QStringLiteral("linkBox")));
  ASSERT_NE(box, nullptr) << j.shownTexts(card).join(" | ").toStdString();
  EXPECT_EQ(box->shownLines(box->width()).join(QString()).toStdString(), target);
  EXPECT_TRUE(j.shownTexts(card).contains(en().t(u"link_risk_mismatch")))
      << "the reason is not the mismatch: " << j.shownTexts(card).join(" | ").toStdString();
  EXPECT_TRUE(launched.empty()) << "the desktop was asked to open " << launched.front().toString().toStdString();

  ASSERT_TRUE(j.tap(QStringLiteral("dontOpen")));
  EXPECT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("riskyLinkCard")) == nullptr; })) << "the warning stays";
  j.settle(4);
  EXPECT_TRUE(launched.empty()) << "the desktop was asked to open " << launched.front().toString().toStdString();
  EXPECT_NE(j.chatScreen(chatId), nullptr) << "the chat is no longer shown";
}

NORVEL_JOURNEY(RiskyLink);

}  // namespace
}  // namespace norvel::journeys
