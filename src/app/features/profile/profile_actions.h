#pragma once

#include "app/core/ids.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

// The short dialogues of a chat's profile: leaving, a name of the user's own for the chat,
// secret chats and their key. Each walks the user through one dialog and sends its requests
// through guard; it stops quietly once `context` is no longer shown. UI thread.
namespace norvel {

class TdException;
class TelegramAccount;

// Asks whether to leave `chat`. For a chat the user created, TDLib's choice of the next owner
// is named in the question (a failure of that lookup is only logged). True when confirmed;
// the caller leaves.
QCoro::Task<bool> confirmLeaveChat(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::Chat> chat);

// Asks for the chat's name on this device and keeps it (the empty text removes it).
QCoro::Task<void> renameChatLocally(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                    std::shared_ptr<const td_api::Chat> chat);

// Opens the secret chat with `user` that is not closed yet, else asks and creates a new one;
// the navigator of `context` goes back to its first page before the chat opens.
QCoro::Task<void> openSecretChatWith(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const td_api::User> user);

// The dialog with the picture and the hex form of a secret chat's key.
QCoro::Task<void> showSecretChatKey(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                    std::int64_t secretChatId);

// The reasons a chat's photo can be reported for, in the order they are offered: the text key
// and TDLib's reason.
struct PhotoReportReason {
  QString key;
  std::shared_ptr<const td_api::ReportReason> reason;
};
std::vector<PhotoReportReason> reportReasons();

// Asks for a reason in a sheet and reports the photo `fileId` of `chatId` ("report_sent" on
// success); dismissing the sheet reports nothing.
QCoro::Task<void> reportChatPhoto(QWidget* context, std::shared_ptr<TelegramAccount> account, ChatId chatId,
                                  FileId fileId);

// The account's inactive groups and channels that the user is still in, each with a "leave"
// button, in a sheet that lists them again after every leave; returns when it is closed.
QCoro::Task<void> showInactiveChats(QWidget* context, std::shared_ptr<TelegramAccount> account);

// Handles a join that failed because the user is in too many chats: lists the account's
// inactive groups and channels the user is still in, each with a "leave" button, until the
// sheet is closed. True for that failure (even when the list could not be fetched, the error
// was shown then); false for any other, which the caller shows itself.
QCoro::Task<bool> handleTooManyChannels(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                        const TdException& error);

// The cells of the 12 x 12 key picture, values 0..3: four per byte from its least significant
// bit pair up, at most 144.
std::vector<int> secretKeyPixels(const QByteArray& keyHash);
// The first 32 bytes of the key as lower-case hex, 8 bytes a line separated by spaces.
QStringList secretKeyHexLines(const QByteArray& keyHash);

}  // namespace norvel
