#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>

class QWidget;

namespace norvel {

class TelegramAccount;

// As which chat the user posts a story: a sheet of the user and the cached chats TDLib allows,
// or the user's own id at once when TDLib allows none or the request failed. Nothing when the
// sheet was dismissed or `context` is gone.
QCoro::Task<std::optional<std::int64_t>> pickStoryPoster(QWidget* context, std::shared_ptr<TelegramAccount> account);

// Starts a live story of `chatId`, spoken through this program or broadcast over RTMP, then
// shows the RTMP address or joins the new call.
QCoro::Task<void> startLiveStory(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId);

// The RTMP address and stream key of the chat's live stories, with a new pair on demand and the
// key's copy. Neither is ever written to a log.
QCoro::Task<void> showRtmpCredentials(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId);

// Joins the live story's call through the call service and opens the live story screen.
QCoro::Task<void> joinLiveStory(QWidget* context, std::int64_t chatId, std::int64_t groupCallId);

}  // namespace norvel
