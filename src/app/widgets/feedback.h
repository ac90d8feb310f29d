#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/still_shown.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace norvel {

// What the shell reads of a failed TDLib request (see TdException).
struct TdFailure {
  int code = 0;
  QString message;
  bool floodWait = false;
};
// The TDLib failure inside `error`, or nothing when it is another kind of failure.
std::optional<TdFailure> asTdFailure(std::exception_ptr error);

// The text the user reads for a failure: "err_GENERIC" for anything that is not a TDLib
// failure, "err_FLOOD_WAIT" for a flood wait, else the text of "err_" and the message, and
// when that is only the generic text, the raw message with spaces for underscores.
QString errorText(const Strings& strings, std::exception_ptr error);
QString errorText(const QWidget* context, std::exception_ptr error);

// One-line notices at the bottom of the window, of the kinds "error" and "toast" (snack_bar_host.h).
void showError(const QWidget* context, std::exception_ptr error);
void showToast(const QWidget* context, const QString& text);

// Whether `error` is a request on a client that has closed (ClientClosed).
bool isClientClosed(std::exception_ptr error);

// Runs a request of a user action: awaits `action` and returns its result. A TDLib failure
// (thrown at once or by the awaited task) is shown with showError while `context` is still
// shown, and gives nothing instead; so is a request on the client of an account that has
// closed meanwhile (the account starting again: the user tries once more); every other failure
// passes on to the caller.
//
//   const auto chat = co_await guard(this, [&] { return account.send(CreatePrivateChat(id)); });
//   if (!chat) co_return;   // failed and already reported
template <typename Action>
auto guard(QWidget* context, Action action) -> QCoro::Task<
    std::optional<std::conditional_t<std::is_void_v<typename std::invoke_result_t<Action>::value_type>, std::monostate,
                                     typename std::invoke_result_t<Action>::value_type>>> {
  using R = typename std::invoke_result_t<Action>::value_type;
  QPointer<QWidget> view(context);
  std::exception_ptr failure;
  try {
    if constexpr (std::is_void_v<R>) {
      co_await action();
      // Spelled out: a bare monostate would land in the task's own "no result yet" slot.
      co_return std::optional<std::monostate>(std::monostate{});
    } else {
      co_return co_await action();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!asTdFailure(failure) && !isClientClosed(failure)) std::rethrow_exception(failure);
  if (isStillShown(view)) showError(view, failure);
  co_return std::nullopt;
}

// Up to the first 65,536 bytes of the file; empty when it cannot be read.
QByteArray readHead(const QString& path);

// Opens a downloaded file with the system's default application after the checks: a program
// under a harmless name is refused with a warning, a program by name is opened only after a
// destructive confirmation, anything else at once. Nothing happens when `context` is gone.
QCoro::Task<void> openLocalFile(QWidget* context, QString path, QString mimeType = {});

// The path of one picture the user picked (quality 92, at most 1280 pixels wide), or nothing.
QCoro::Task<std::optional<QString>> pickGalleryImage(const QWidget* context);

// The paths of the images and videos the user picked at once (none when cancelled). On Linux
// the file chooser filtered to image and video types, which is the desktop portal's where one
// runs.
QCoro::Task<QStringList> pickGalleryMedia(const QWidget* context);

// The letters of an avatar without a photo: the first user-perceived character of the first
// and of the second word, upper-cased; "?" for a blank name.
QString initialsOf(const QString& name);

}  // namespace norvel
