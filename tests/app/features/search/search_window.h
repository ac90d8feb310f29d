#pragma once

#include "app/features/home/home_list_window.h"
#include "app/features/search/recent_chats_panel.h"
#include "app/features/search/search_list_view.h"
#include "app/features/search/search_screen.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/snack_bar_host.h"
#include "support/await_task.h"
#include "support/render_png.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace norvel::testing {

namespace si = stand_in;
using si::Json;
using Ids = std::vector<std::int64_t>;

// The home fixture in a window, its main list loaded into the account, with a search page
// pushed on the root navigator above a plain home page. Time moves only when a test says so:
// `pump` lets the stand-in answer without moving the clock (the debounce stays pending),
// `advance` moves it.
struct SearchWindow {
  HomeListWindow w;
  SnackBarHost* snacks = nullptr;
  SearchScreen* screen = nullptr;
  std::size_t sentBefore = 0;

  explicit SearchWindow(std::function<void()> script = {}, QSize size = {480, 800}) : w({}, std::move(script)) {
    snacks = new SnackBarHost(w.window.get(), w.td.clock);
    w.scope->setSnackBarHost(snacks);
    auto* home = new QWidget;
    home->setObjectName(QStringLiteral("home_page"));
    w.show(home, size);
    const auto main = chatListFromKey("main");
    while (test::awaitTask(w.account->loadChats(main, 400))) pump();
    pump();
  }
  // Pushes the page with `query` and lets its first frame pass.
  SearchScreen* open(const QString& query = {}) {
    sentBefore = w.td.standIn().requests().size();
    screen = new SearchScreen(*w.container, query, w.navigator->home());
    spawn(w.navigator->push(screen), "search page");
    pump();
    return screen;
  }
  void pump(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
      test::StandInAccounts::settle();
      spinEvents(3);
    }
  }
  void advance(int ms) {
    w.td.clock.advance(std::chrono::milliseconds(ms));
    pump();
  }
  // Types `text` into the field and waits out the debounce.
  void search(const QString& text) {
    screen->field()->setText(text);
    advance(SearchScreen::kDebounceMs);
  }
  // The requests of these types sent since the page opened, "@extra" left out.
  std::vector<Json> sent(const std::set<std::string>& types) const {
    std::vector<Json> list;
    const auto all = w.td.standIn().requests();
    for (std::size_t i = sentBefore; i < all.size(); ++i) {
      Json r = all[i].request;
      if (!types.count(r.value("@type", ""))) continue;
      r.erase("@extra");
      list.push_back(r);
    }
    return list;
  }
  std::size_t count(const std::string& type) const { return sent({type}).size(); }
  void forget() { sentBefore = w.td.standIn().requests().size(); }
  // The held request of `type` answered last.
  void reply(const std::string& type, Json answer, std::size_t nth = 0) {
    const auto held = w.td.standIn().requests(0, type);
    ASSERT_GT(held.size(), nth) << type;
    w.td.standIn().reply(held[nth], std::move(answer));
    pump();
  }
  QWidget* dialog() const { return w.navigator->topIsModal() ? w.navigator->top() : nullptr; }
  // Presses the confirmation's confirm button, or its other one.
  void answerDialog(bool confirmIt) {
    QWidget* card = dialog();
    ASSERT_NE(card, nullptr);
    for (QPushButton* button : card->findChildren<QPushButton*>()) {
      if ((button->objectName() == u"confirm") == confirmIt) {
        button->click();
        break;
      }
    }
    pump();
  }
  QString text(const char* key) const { return stringsOf(w.navigator->home()).t(QString::fromLatin1(key)); }
  QString topName() const { return w.navigator->top() ? w.navigator->top()->objectName() : QString(); }
  const fixtures::HomeAccount& home() const { return w.home; }
  // Chats of the main list by kind.
  std::vector<std::int64_t> mainChats(const std::string& type, bool channel = false) const {
    std::vector<std::int64_t> ids;
    for (const std::int64_t id : w.home.listOrder("main")) {
      const Json* chat = w.home.chat(id);
      if (chat == nullptr || (*chat)["type"].value("@type", "") != type) continue;
      if (type == "chatTypeSupergroup" && (*chat)["type"].value("is_channel", false) != channel) continue;
      if (id == w.home.myId() || id == fixtures::HomeAccount::serviceChatId) continue;
      ids.push_back(id);
    }
    return ids;
  }
  // The last row of `kind` in `list`; -1 when none.
  static int rowOfKind(const SearchListView* list, SearchRow::Kind kind) {
    const auto& rows = list->rows()->rows();
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
      if (rows[static_cast<std::size_t>(i)].kind == kind) return i;
    }
    return -1;
  }
  // Taps the public post search's action row.
  void tapPostAction() {
    const int row = rowOfKind(screen->list(), SearchRow::Kind::PostAction);
    ASSERT_GE(row, 0);
    screen->list()->clickRow(row);
    pump();
  }
  std::vector<SearchRow::Kind> kinds(const SearchListView* list) const {
    std::vector<SearchRow::Kind> all;
    for (const SearchRow& row : list->rows()->rows()) all.push_back(row.kind);
    return all;
  }
};

inline Json chatsOf(const Ids& ids) { return Json{{"@type", "chats"}, {"total_count", ids.size()}, {"chat_ids", ids}}; }
inline Json found(const std::vector<Json>& messages) {
  return Json{
      {"@type", "foundMessages"}, {"total_count", messages.size()}, {"messages", messages}, {"next_offset", ""}};
}
inline Json limits(int remaining, std::int64_t stars = 25, bool currentFree = false) {
  return Json{
      {"@type", "publicPostSearchLimits"}, {"daily_free_query_count", 3}, {"remaining_free_query_count", remaining},
      {"next_free_query_in", 3600},        {"star_count", stars},         {"is_current_query_free", currentFree}};
}

}  // namespace norvel::testing
