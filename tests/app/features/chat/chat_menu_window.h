#pragma once

#include "app/core/theme.h"
#include "app/features/chat/message_actions_window.h"
#include "app/state/session/session_scope.h"
#include "app/widgets/dialogs.h"
#include "support/stand_in_accounts.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace norvel::testing {

// The file name of a picture of `what` in a language, brightness and width: "what_ru_dark_narrow".
inline QString pictureName(const QString& what, const char* language, Brightness brightness, QSize size) {
  return QStringLiteral("%1_%2_%3_%4")
      .arg(what, QString::fromLatin1(language),
           brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
           size.width() >= 840 ? QStringLiteral("wide") : QStringLiteral("narrow"));
}

// The call service of the session, recording what it is asked to start.
class RecordingCalls final : public CallService {
 public:
  QCoro::Task<void> startCall(std::int64_t userId, bool video) override {
    started.emplace_back(userId, video);
    co_return;
  }
  std::vector<std::pair<std::int64_t, bool>> started;
};

// The chat window with a recording call service, and what the chat menu's tests drive: the
// routes it opens, their rows and buttons.
struct MenuWindow : ActionWindow {
  std::shared_ptr<RecordingCalls> calls;

  static std::vector<Override> withCalls(std::shared_ptr<RecordingCalls> calls, std::vector<Override> extra) {
    extra.push_back(sessionServicesProvider.overrideWith([calls](Ref&) {
      auto services = std::make_shared<SessionServices>();
      services->calls = calls;
      return services;
    }));
    return extra;
  }
  explicit MenuWindow(std::vector<Override> extra = {},
                      std::shared_ptr<RecordingCalls> recording = std::make_shared<RecordingCalls>())
      : ActionWindow(withCalls(recording, std::move(extra))), calls(recording) {}

  // The visible widget of type T named `name` in an open route, or null. dynamic_cast: the
  // sheets' rows carry no meta-object of their own.
  template <typename T = QWidget>
  T* shown(const QString& name) const {
    for (QWidget* widget : window->findChildren<QWidget*>(name)) {
      T* typed = dynamic_cast<T*>(widget);
      if (typed != nullptr && widget->isVisible() && isStillShown(widget)) return typed;
    }
    return nullptr;
  }
  DialogCard* dialog() const { return route<DialogCard>(); }
  static QString titleOf(const QWidget* card) {
    const auto* title = card ? card->findChild<QLabel*>(QStringLiteral("title")) : nullptr;
    return title ? title->text() : QString();
  }
  static QString bodyOf(const QWidget* card) {
    const auto* body = card ? card->findChild<QLabel*>(QStringLiteral("body")) : nullptr;
    return body ? body->text() : QString();
  }
  // Clicks the shown row or button named `name`.
  void tap(const QString& name) {
    auto* button = shown<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    button->click();
    settle(3);
  }
  // Presses "confirm" of the newest dialog.
  void confirmDialog() {
    DialogCard* card = dialog();
    ASSERT_NE(card, nullptr);
    press(card, "confirm");
    settle(3);
  }
  // Closes the topmost route as a tap outside it would.
  void dismiss() {
    navigator->maybePop();
    settle(3);
  }
  // Types into the open prompt and presses its "ok".
  void answerPrompt(const QString& text) {
    DialogCard* card = dialog();
    ASSERT_NE(card, nullptr);
    if (auto* line = card->findChild<QLineEdit*>(QStringLiteral("field"))) line->setText(text);
    if (auto* lines = card->findChild<QPlainTextEdit*>(QStringLiteral("field"))) lines->setPlainText(text);
    for (QPushButton* button : card->findChildren<QPushButton*>()) {
      if (button->text() == stringsOf(card).t(u"ok")) button->click();
    }
    settle(3);
  }
  QString promptText() const {
    DialogCard* card = dialog();
    if (card == nullptr) return {};
    if (auto* line = card->findChild<QLineEdit*>(QStringLiteral("field"))) return line->text();
    if (auto* lines = card->findChild<QPlainTextEdit*>(QStringLiteral("field"))) return lines->toPlainText();
    return {};
  }
  std::vector<stand_in::RecordedRequest> sent(const std::string& type) const { return td.standIn().requests(0, type); }

  // The fixture's JSON of a chat, to build variants of it.
  Json chatJson(std::int64_t chatId) const {
    for (const Json& chat : home.script().chats) {
      if (int64Of(chat["id"]) == chatId) return chat;
    }
    return {};
  }
  static std::shared_ptr<const td_api::Chat> chatFrom(const Json& json) { return decodeAs<td_api::Chat>(json); }
  // Gives the account `status` ("chatMemberStatusCreator", ...) in the group of `chatId`.
  void setStatus(std::int64_t chatId, Json status) {
    const Json type = chatJson(chatId)["type"];
    if (type.value("@type", "") == "chatTypeBasicGroup") {
      Json group = {{"@type", "basicGroup"}, {"id", int64Of(type["basic_group_id"])},
                    {"member_count", 5},     {"status", status},
                    {"is_active", true},     {"upgraded_to_supergroup_id", 0}};
      test::StandInAccounts::apply(*account, Json{{"@type", "updateBasicGroup"}, {"basic_group", group}});
    } else {
      const auto cached = account->supergroups.value(int64Of(type["supergroup_id"]));
      ASSERT_NE(cached, nullptr);
      Json group = cached->toJson();
      group["status"] = status;
      test::StandInAccounts::apply(*account, Json{{"@type", "updateSupergroup"}, {"supergroup", group}});
    }
    settle(2);
  }
  // Mutes or unmutes the chat as TDLib's update would.
  void setMuted(std::int64_t chatId, bool muted) {
    Json settings = chatJson(chatId)["notification_settings"];
    settings["use_default_mute_for"] = !muted;
    settings["mute_for"] = muted ? 2147483647 : 0;
    test::StandInAccounts::apply(
        *account,
        Json{{"@type", "updateChatNotificationSettings"}, {"chat_id", chatId}, {"notification_settings", settings}});
    settle(2);
  }
};

}  // namespace norvel::testing
