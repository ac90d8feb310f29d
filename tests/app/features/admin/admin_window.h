/*
 * Gives the administration screen tests a window to open pages on, and builders for the JSON that
 * TDLib would send about rights and members. The destination table is added to the options before
 * the base window is built from them. A test usually sets the account's status, pushes a page and
 * answers the sheet or dialog it opens; these helpers settle the window once they have acted, so
 * expectations can follow directly. The builders nest: rights go into a status, a status into a
 * member, and members into a page with a total.
 */
#pragma once

#include "app/features/admin/admin_destinations.h"
#include "app/features/profile/profile_window.h"
#include "app/features/stat_charts/stat_graph_card.h"
#include "app/widgets/destinations.h"
#include "support/chat_stand_in.h"

#include <QAbstractButton>
#include <QChartView>

namespace norvel::testing {

// The profile's fixture window with the administration screens registered, and the pages the
// hub opens by name recorded instead of built.
struct AdminWindow : ProfileWindow {
  explicit AdminWindow(ProfileWindowOptions options = {}) : ProfileWindow(withAdminScreens(std::move(options))) {}

  // Shows `page` pushed on the window's navigator.
  template <typename Page>
  Page* push(Page* page) {
    // The navigator and page are passed as arguments because a coroutine copies its parameters
    // into its frame, while captures would live in the lambda, which is gone after this statement.
    spawn(
        [](Navigator* n, QWidget* p) -> QCoro::Task<void> {
          auto pushing = n->push<std::any>(p);
          co_await pushing;
        }(navigator, page),
        "open the page");
    settle();
    return page;
  }
  void setMyStatus(std::int64_t chatId, Json status) {
    using namespace profile_fixture;
    if (chatId == kGroupChat) {
      test::StandInAccounts::apply(
          *account, Json{{"@type", "updateBasicGroup"}, {"basic_group", basicGroupJson(kBasicGroup, status)}});
    } else {
      // An id that is neither the basic group nor the channel is treated as the supergroup.
      const bool channel = chatId == kChannelChat;
      test::StandInAccounts::apply(
          *account, Json{{"@type", "updateSupergroup"},
                         {"supergroup", supergroupJson(channel ? kChannel : kSupergroup, channel, status)}});
    }
    settle();
  }
  // Clicks the sheet or dialog row named `name` on top of the window.
  bool choose(const QString& name) {
    QWidget* top = topDialog();
    // False tells the caller that no dialog is open or that it has no such button; nothing has
    // been clicked then.
    if (top == nullptr) return false;
    auto* button = top->findChild<QAbstractButton*>(name);
    if (button == nullptr) return false;
    button->click();
    settle();
    return true;
  }

 private:
  // Static because it runs while the base class is still waiting for its argument, before this
  // object can be used.
  static ProfileWindowOptions withAdminScreens(ProfileWindowOptions options) {
    auto table = std::make_shared<DestinationTable>();
    addAdminDestinations(*table);
    test::addChatStandIns(*table);
    options.overrides.push_back(
        destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table)));
    return options;
  }
};

inline Json adminStatus(Json rights, bool canBeEdited = true) {
  return {{"@type", "chatMemberStatusAdministrator"},
          {"custom_title", ""},
          {"can_be_edited", canBeEdited},
          {"rights", std::move(rights)}};
}

// Rights with the named ones set and every other false.
inline Json rightsWith(std::initializer_list<const char*> set) {
  Json rights = {{"@type", "chatAdministratorRights"}};
  for (const char* key :
       {"can_manage_chat", "can_change_info", "can_post_messages", "can_edit_messages", "can_delete_messages",
        "can_invite_users", "can_restrict_members", "can_pin_messages", "can_manage_topics", "can_promote_members",
        "can_manage_video_chats", "can_post_stories", "can_edit_stories", "can_delete_stories",
        "can_manage_direct_messages", "can_manage_tags", "can_send_welcome_messages", "is_anonymous"}) {
    rights[key] = false;
  }
  // A name outside the list above would simply be added as a further key, so a misspelt right goes
  // unnoticed here.
  for (const char* key : set) rights[key] = true;
  return rights;
}

inline Json chatMember(std::int64_t userId, Json status, std::string tag = {}) {
  return {{"@type", "chatMember"}, {"member_id", si::messageSenderUser(userId)},
          {"tag", std::move(tag)}, {"inviter_user_id", 0},
          {"joined_chat_date", 0}, {"status", std::move(status)}};
}

// A negative total means the length of `members`; pass a larger one for a single page of a longer
// list, such as 200 members out of 10'000.
inline Json chatMembers(const std::vector<Json>& members, std::int64_t total = -1) {
  return {{"@type", "chatMembers"},
          {"total_count", total < 0 ? static_cast<std::int64_t>(members.size()) : total},
          {"members", members}};
}

// The chart a statistics card drew (the chart module's Qt Charts view), or null for none.
inline QChartView* chartViewOf(const StatGraphCard* card) { return qobject_cast<QChartView*>(card->chartView()); }

}  // namespace norvel::testing
