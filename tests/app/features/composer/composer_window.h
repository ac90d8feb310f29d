#pragma once

#include "app/features/composer/composer.h"
#include "app/features/composer/composer_input.h"
#include "app/features/home/home_list_window.h"
#include "app/state/preferences.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/snack_bar_host.h"
#include "support/await_task.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <string>
#include <vector>

namespace norvel::testing {

namespace si = stand_in;
using si::Json;
using namespace std::chrono_literals;

// TDLib's JSON carries 64-bit integers as text or as numbers.
using stand_in::int64Of;

// The home fixture with one composer in a page of its own, hosted as the chat screen hosts it:
// the callbacks clear the reply and edit targets and count what they were asked. Time moves
// only when a test says so (wait), so the composer's timers fire exactly when due.
struct ComposerWindow : HomeListWindow {
  SnackBarHost* snacks = nullptr;
  Composer* composer = nullptr;
  int cancelReplies = 0;
  int cancelEdits = 0;
  int sentCount = 0;

  static std::vector<Override> withSettings(std::vector<Override> extra = {}) {
    auto folder = std::make_shared<QTemporaryDir>();
    auto preferences = Preferences::open(folder->filePath(QStringLiteral("preferences.json")));
    extra.push_back(sharedPreferencesProvider.overrideWith([folder, preferences](Ref&) { return preferences; }));
    return extra;
  }

  explicit ComposerWindow(std::function<void()> script = {}, std::vector<Override> extra = {})
      : HomeListWindow({}, std::move(script), withSettings(std::move(extra))) {
    while (test::awaitTask(account->loadChats(chatListFromKey("main"), 100))) settle(1);
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
  }

  // A chat of the fixture of `type` ("chatTypeBasicGroup", "chatTypePrivate", ...) with no
  // draft, that is none of the special ones; `skip` others first. For private chats, one with a
  // person (no bot, not saved messages).
  std::int64_t pickChat(const std::string& type, int skip = 0) const {
    for (const Json& chat : home.script().chats) {
      const std::int64_t id = int64Of(chat["id"]);
      if (chat["type"].value("@type", "") != type || !chat.value("draft_message", Json()).is_null()) continue;
      if (id == home.savedMessagesChatId() || id == fixtures::HomeAccount::serviceChatId) continue;
      if (!account->chats.contains(id)) continue;
      if (type == "chatTypeSupergroup" && chat["type"].value("is_channel", false)) continue;
      if (type == "chatTypePrivate") {
        const auto user = account->users.value(int64Of(chat["type"]["user_id"]));
        if (!user || dynamic_cast<const td_api::UserTypeRegular*>(user->type.get()) == nullptr) continue;
      }
      if (skip-- > 0) continue;
      return id;
    }
    return 0;
  }

  Composer* open(std::int64_t chatId, QSize size = {480, 800}) {
    Composer::Callbacks callbacks;
    callbacks.onCancelReply = [this] {
      ++cancelReplies;
      if (composer) composer->setTargets(nullptr, composer->editing());
    };
    callbacks.onCancelEdit = [this] {
      ++cancelEdits;
      if (composer) composer->setTargets(composer->replyTo(), nullptr);
    };
    callbacks.onSent = [this] { ++sentCount; };
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    composer = new Composer(*container, chatId, nullptr, std::move(callbacks), page);
    column->addWidget(composer);
    navigator->setHome(page);
    resize(size);
    window->show();
    quiet();
    return composer;
  }
  // Closes the composer the way leaving the chat does.
  void close() {
    delete composer;
    composer = nullptr;
    quiet();
  }

  // Lets the stand-in answer and the continuations run; no time passes.
  void quiet(int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
      test::StandInAccounts::settle();
      spinEvents(3);
    }
  }
  void wait(std::chrono::milliseconds by) {
    td.clock.advance(by);
    quiet();
  }
  void type(const QString& keys) {
    QTest::keyClicks(composer->input(), keys);
    quiet(1);
  }

  std::vector<Json> sent(const std::string& type, std::int64_t chatId) const {
    std::vector<Json> out;
    for (const auto& r : td.standIn().requests(0, type)) {
      if (int64Of(r.request["chat_id"]) == chatId) out.push_back(r.request);
    }
    return out;
  }

  // sendMessage and sendMessageAlbum answered as TDLib does, with pending messages.
  void acceptSends(std::int64_t chatId) {
    const std::int64_t me = home.myId();
    td.standIn().handle("sendMessage",
                        [chatId, me](int, const Json&) -> std::optional<Json> { return pending(chatId, me, 1); });
    td.standIn().handle("sendMessageAlbum", [chatId, me](int, const Json& request) -> std::optional<Json> {
      Json list = Json::array();
      for (std::size_t i = 0; i < request["input_message_contents"].size(); ++i) {
        list.push_back(pending(chatId, me, static_cast<std::int64_t>(i) + 1));
      }
      return Json{{"@type", "messages"}, {"total_count", list.size()}, {"messages", list}};
    });
  }
  static Json pending(std::int64_t chatId, std::int64_t me, std::int64_t id) {
    return si::message({.id = id,
                        .chatId = chatId,
                        .senderUserId = me,
                        .isOutgoing = true,
                        .text = "x",
                        .sendingState = {{"@type", "messageSendingStatePending"}, {"sending_id", 0}}});
  }

  // A message of the chat as the history holds it.
  std::shared_ptr<const td_api::Message> message(const Json& json) const {
    return std::dynamic_pointer_cast<const td_api::Message>(td_api::ConvertExtensions::toTdObject(json));
  }

  AppSettings settings() const { return container->read(settingsProvider); }
  SettingsNotifier& settingsNotifier() { return container->notifier(settingsProvider); }
};

}  // namespace norvel::testing
