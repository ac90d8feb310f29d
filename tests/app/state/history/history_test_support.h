/*
 * Helpers shared by the history tests: they build messages as JSON and decode them into td_api
 * objects, and read or write whole files and fixtures.
 */
#pragma once

#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <memory>
#include <string>

namespace norvel::testing {

namespace hs = stand_in;
using hs::Json;

// Gives null when the JSON decodes to another type than T, so a test that relies on the type
// should check the result.
template <typename T>
std::shared_ptr<const T> decodeAs(const Json& json) {
  return std::dynamic_pointer_cast<const T>(td_api::ConvertExtensions::toTdObject(json));
}

inline Json textMessageJson(std::int64_t chatId, std::int64_t id, std::string text = "hi", bool outgoing = false) {
  return hs::message({.id = id, .chatId = chatId, .senderUserId = 7, .isOutgoing = outgoing, .text = std::move(text)});
}

inline std::shared_ptr<const td_api::Message> textMessage(std::int64_t chatId, std::int64_t id, std::string text = "hi",
                                                          bool outgoing = false) {
  return decodeAs<td_api::Message>(textMessageJson(chatId, id, std::move(text), outgoing));
}

// A file that cannot be opened reads as an empty string, just like an empty one; check existence
// separately where that matters.
inline std::string readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// Makes missing parent folders first and replaces old content.
inline bool writeText(const QString& path, const std::string& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

inline std::string fixture(const std::string& name) {
  return readText(QStringLiteral(HISTORY_TEST_DATA "/") + QString::fromStdString(name));
}

}  // namespace norvel::testing
