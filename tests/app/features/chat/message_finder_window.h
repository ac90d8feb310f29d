#pragma once

#include "app/features/chat/chat_menu.h"
#include "app/features/chat/chat_menu_window.h"
#include "app/features/chat/chat_search_screen.h"
#include "app/features/chat/marked_messages_screen.h"
#include "app/features/chat/scheduled_messages_screen.h"
#include "app/state/session/marked_messages.h"
#include "app/widgets/destinations.h"
#include "fixtures/message_finder_fixture.h"

#include <QLineEdit>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace norvel::testing {

// The chat window with what the search, scheduled and marked pages talk to
// (fixtures/message_finder_fixture.h): the search and GetMessages over the scripted histories,
// the scheduled messages kept through every send, move and delete; searches can be held for
// the test to answer, or made to fail.
struct FinderWindow : MenuWindow {
  fixtures::ScheduledStore scheduled;

  explicit FinderWindow(std::vector<Override> extra = {}) : MenuWindow(std::move(extra)) { script(); }

  void script() {
    auto& standIn = td.standIn();
    standIn.handle("searchChatMessages", [this](int, const Json& request) -> std::optional<Json> {
      if (holdSearches) return std::nullopt;  // to the hold rule: the test answers later
      if (!searchFailure.empty()) return si::error(400, searchFailure);
      return found(request);
    });
    standIn.on("searchChatMessages").hold();
    standIn.handle("getMessages", [this](int, const Json& request) -> std::optional<Json> {
      return fixtures::messagesByIds(historyOf(int64Of(request["chat_id"])), request);
    });
    scheduled.install(standIn);
  }

  // The scripted history of a chat, read from the stand-in's thread too: never inserts.
  const std::vector<Json>& historyOf(std::int64_t chatId) const {
    static const std::vector<Json> none;
    const auto found = history.messages.find(chatId);
    return found == history.messages.end() ? none : found->second;
  }

  bool holdSearches = false;
  std::string searchFailure;  // set: every search fails with this message

  Json found(const Json& request) const {
    return fixtures::foundChatMessages(historyOf(int64Of(request["chat_id"])), request);
  }
  // A message scheduled in `chatId` for `sendDate` (0: when the other side comes online).
  Json schedule(std::int64_t chatId, std::int64_t id, const std::string& text, std::int64_t sendDate) {
    return scheduled.add(chatId, id, text, sendDate, home.myId());
  }

  // Lets the stand-in answer and queued work run without moving the clock.
  void pump(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
      test::StandInAccounts::settle();
      spinEvents(3);
    }
  }
  void advance(int ms) {
    td.clock.advance(std::chrono::milliseconds(ms));
    pump();
  }

  std::vector<si::RecordedRequest> sent(const std::string& type) const { return td.standIn().requests(0, type); }
  MarkedMessagesNotifier& marks() { return container->notifier(markedMessagesProvider); }

  template <typename W>
  W* pushPage(W* page, QSize size = {480, 800}) {
    if (navigator->home() == nullptr) navigator->setHome(new QWidget);
    resize(size);
    window->show();
    spawn(navigator->push(page), "test page");
    settle(2);
    return page;
  }
};

}  // namespace norvel::testing
