#include "app/core/push.h"

#include "app/core/tdlib/td_client.h"

#include <charconv>
#include <string>

namespace norvel {

PushService& PushService::instance() {
  static PushService service;
  return service;
}

std::optional<std::int64_t> pushReceiverIdFrom(const td_api::Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto id = answer.find("id");
  if (id == answer.end()) return std::nullopt;
  if (id->is_number_integer()) return id->get<std::int64_t>();
  if (!id->is_string()) return std::nullopt;
  const std::string& text = id->get_ref<const std::string&>();
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> pushReceiverId(const QString& payload) {
  td_api::Json request = {{"@type", "getPushReceiverId"}, {"payload", payload.toStdString()}};
  const std::optional<td_api::Json> answer = TdClient::executeStatic(request);
  if (!answer || answer->value("@type", std::string()) != "pushReceiverId") return std::nullopt;
  return pushReceiverIdFrom(*answer);
}

}  // namespace norvel
