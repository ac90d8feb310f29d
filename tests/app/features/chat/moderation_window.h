#pragma once

#include "app/features/chat/chat_menu_window.h"
#include "tdlib_ex/td_api.h"

#include <vector>

namespace norvel::testing {

using Message = td_api::Message;

// The chat window of the moderation and report tests with a chat screen open on `chat` (a channel unless given), the context of
// the flows.
struct FlowWindow : MenuWindow {
  std::int64_t chat = 0;
  ChatScreen* screen = nullptr;

  explicit FlowWindow(std::int64_t chatId = 0, QSize size = {480, 800}) {
    chat = chatId != 0 ? chatId : pickChannel();
    installHistory();
    screen = openScreen(chat, size);
  }
  // A message of the chat by the fixture's first person; `extra` keys are merged in.
  std::shared_ptr<const Message> messageOf(Json extra = Json::object(), std::int64_t id = serverId(7)) {
    Json json = si::message({.id = id, .chatId = chat, .senderUserId = person(0), .text = "post"});
    for (auto it = extra.begin(); it != extra.end(); ++it) json[it.key()] = it.value();
    return decodeAs<Message>(json);
  }
  template <typename T>
  std::vector<T*> shownAll(const QString& name = {}) const {
    std::vector<T*> out;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      auto* typed = dynamic_cast<T*>(widget);
      if (typed && widget->isVisible() && isStillShown(widget) && (name.isEmpty() || widget->objectName() == name)) {
        out.push_back(typed);
      }
    }
    return out;
  }
  int routes() const { return navigator->depth(); }
};

}  // namespace norvel::testing
