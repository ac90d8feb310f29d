#pragma once

#include "app/features/chat/chat_window.h"
#include "app/features/chat/delete_messages_dialog.h"
#include "app/features/chat/forward_picker_screen.h"
#include "app/features/chat/message_actions.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/snack_bar_host.h"
#include "tdlib_ex/extensions/convert_extensions.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>

namespace norvel::testing {

// TDLib's MessageProperties with every flag false but those given.
inline Json messageProperties(const std::map<std::string, bool>& on = {}) {
  Json out{{"@type", "messageProperties"}};
  for (const char* name : {"can_add_offer",
                           "can_add_tasks",
                           "can_be_approved",
                           "can_be_copied",
                           "can_be_copied_to_secret_chat",
                           "can_be_declined",
                           "can_be_deleted_only_for_self",
                           "can_be_deleted_for_all_users",
                           "can_be_edited",
                           "can_be_forwarded",
                           "can_be_paid",
                           "can_be_pinned",
                           "can_be_replied",
                           "can_be_replied_in_another_chat",
                           "can_be_saved",
                           "can_be_shared_in_story",
                           "can_delete_reactions",
                           "can_edit_media",
                           "can_edit_scheduling_state",
                           "can_edit_suggested_post_info",
                           "can_get_author",
                           "can_get_embedding_code",
                           "can_get_link",
                           "can_get_media_timestamp_links",
                           "can_get_message_thread",
                           "can_get_poll_vote_statistics",
                           "can_get_read_date",
                           "can_get_statistics",
                           "can_get_video_advertisements",
                           "can_get_viewers",
                           "can_mark_tasks_as_done",
                           "can_recognize_speech",
                           "can_report_chat",
                           "can_report_reactions",
                           "can_report_supergroup_spam",
                           "can_set_fact_check"}) {
    const auto it = on.find(name);
    out[name] = it != on.end() && it->second;
  }
  out["custom_emoji_ids"] = Json::array();
  out["has_protected_content_by_current_user"] = false;
  out["has_protected_content_by_other_user"] = false;
  out["need_show_statistics"] = false;
  return out;
}

template <typename T>
std::shared_ptr<const T> decodeAs(const Json& json) {
  return std::dynamic_pointer_cast<const T>(td_api::ConvertExtensions::toTdObject(json));
}

inline Json tdError(int code, const std::string& message) {
  return Json{{"@type", "error"}, {"code", code}, {"message", message}};
}

// The chat window with a notice host, and the routes the message actions open.
struct ActionWindow : ChatWindow {
  SnackBarHost* snacks = new SnackBarHost(window.get(), td.clock);
  // `extra`: overrides of the test's own (a call service, a destination).
  explicit ActionWindow(std::vector<Override> extra = {}) : ChatWindow(std::move(extra)) {
    scope->setSnackBarHost(snacks);
  }

  // The open route of type T (the newest one), or null. A chat screen made ahead for the next
  // tap holds no chat yet and is no open route.
  template <typename T>
  T* route() const {
    T* found = nullptr;
    // dynamic_cast: the routes' classes carry no meta-object of their own.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      T* candidate = dynamic_cast<T*>(widget);
      if (candidate == nullptr || !isStillShown(candidate)) continue;
      if constexpr (std::is_same_v<T, ChatScreen>) {
        if (candidate->chatId() == ChatId(0)) continue;
      }
      found = candidate;
    }
    return found;
  }
  bool shows(const QString& text) const {
    for (const QLabel* label : window->findChildren<QLabel*>()) {
      if (label->text() == text && isStillShown(label)) return true;
    }
    return false;
  }
  // Clicks the button of the open dialog `card` named `name`.
  static void press(QWidget* card, const char* name) {
    auto* button = card->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  // Answers GetMessageProperties of `messageId` with `answer` (TDLib's error when null); the
  // ids not given get every flag false.
  void properties(std::int64_t messageId, Json answer) {
    if (!propertiesInstalled_) {
      propertiesInstalled_ = true;
      td.standIn().handle("getMessageProperties", [this](int, const Json& request) -> std::optional<Json> {
        const auto it = properties_.find(int64Of(request["message_id"]));
        if (it == properties_.end()) return messageProperties();
        if (it->second.is_null()) return tdError(400, "MESSAGE_NOT_FOUND");
        return it->second;
      });
    }
    properties_[messageId] = std::move(answer);
  }

 private:
  std::map<std::int64_t, Json> properties_;
  bool propertiesInstalled_ = false;
};

}  // namespace norvel::testing
