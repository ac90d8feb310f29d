#pragma once

#include "app/widgets/dialogs.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QScrollArea;

namespace norvel {

class Clock;
class MessageArchive;
class Strings;
class TelegramAccount;

// The versions of an edited message, oldest first, the current one last: each row the
// one-line preview of that version as selectable text, under it the day and time it was
// written (the current one also says so). Above them, when the archive dropped older versions,
// a line says how many. The list is kWidth wide and as high as its rows
// need, scrolling past the window's room; one "ok" closes it. Made by `show`, owned by the
// dialog route. UI thread only.
class EditHistoryDialog final : public DialogCard {
 public:
  static constexpr int kWidth = 420;

  struct Version {
    QString preview;
    std::int64_t date = 0;  // Unix seconds
  };
  // The archive's earlier versions of `message`, then its content now, dated with its last
  // edit (its sending date when it was never edited).
  static std::vector<Version> versionsOf(const MessageArchive* archive, const td_api::Message& message,
                                         const Strings& strings);
  // The line under a row: "edit_history_current · " for the last, then the day and the time.
  static QString dateLine(const Version& version, bool current, const Strings& strings, const Clock& clock);

  // `dropped`: how many versions older than the first were not kept.
  EditHistoryDialog(const QWidget* context, const std::vector<Version>& versions, const Clock& clock,
                    std::int64_t dropped = 0);
  QScrollArea* list() const { return list_; }

  static QCoro::Task<void> show(QWidget* context, TelegramAccount& account,
                                std::shared_ptr<const td_api::Message> message);

 private:
  QScrollArea* list_ = nullptr;
};

}  // namespace norvel
