/*
 * Runs three chat tools as coroutines: importing an exported chat, adding a local note and picking
 * a recent location message. Each holds the asking widget in a QPointer, waits for a dialog or a
 * TDLib request, and goes on once the result is there and the widget is still shown. The import is
 * a chain in which each answer decides whether the next question is put, so nothing is sent for
 * import before the user has confirmed. The two small file helpers do the choosing and reading for
 * that chain and touch no widget.
 */
#include "app/features/chat/history_import.h"

#include "app/core/formatters/value_formatters.h"
#include "app/features/chat/message_glyphs.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QUrl>

namespace norvel {

namespace {

using namespace td_api;

// The name of the exported chat the format check found: the other person of a private chat or
// the group's title; empty for any other kind.
QString exportedChatName(const MessageFileType& type) {
  // The cast gives null for another kind, so the kinds are tried in turn and an unmatched one
  // falls through to the empty name.
  if (const auto* person = td_api::as<MessageFileTypePrivate>(&type)) return QString::fromStdString(person->name);
  if (const auto* group = td_api::as<MessageFileTypeGroup>(&type)) return QString::fromStdString(group->title);
  return {};
}

}  // namespace

std::optional<QString> exportFileOf(const QStringList& paths) {
  for (const QString& path : paths) {
    // The first match wins: of "a.jpg", "Chat.TXT" and "b.txt" the export is "Chat.TXT".
    if (path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) return path;
  }
  return std::nullopt;
}

std::optional<QString> exportHead(const QString& path, qint64 limit) {
  QFile file(path);
  // Nothing stands for a file that cannot be opened; an empty file still yields a value, an empty
  // text, which goes on to the format check.
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray head = file.read(limit);
  // A sequence cut at the end, like any malformed one, becomes U+FFFD.
  return QString::fromUtf8(head);
}

QCoro::Task<void> importChatHistory(QWidget* context, std::shared_ptr<TelegramAccount> account, ChatId chatId) {
  // The widget may be destroyed during a wait; the QPointer then turns null instead of dangling,
  // and isStillShown tests it.
  QPointer<QWidget> view(context);
  auto picking = pickFiles(context);
  const std::optional<QStringList> picked = co_await picking;
  if (!picked || !isStillShown(view)) co_return;
  QStringList paths;
  for (const QString& path : *picked) {
    // Only files on this machine can be handed to TDLib: a file address becomes its path, any
    // other address (a portal's document of a remote place) and anything that is no file goes.
    QString local = path;
    if (path.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
      local = QUrl(path).toLocalFile();
    } else if (path.contains(QStringLiteral("://"))) {
      continue;
    }
    // Folders and paths that do not exist drop out here, so the list can end up empty even though
    // the user chose something.
    if (!local.isEmpty() && QFileInfo(local).isFile()) paths.append(local);
  }
  if (paths.isEmpty()) co_return;
  const Strings strings = stringsOf(view);
  const std::optional<QString> exportFile = exportFileOf(paths);
  if (!exportFile) {
    showToast(view, strings.t(u"import_need_txt"));
    co_return;
  }
  const std::optional<QString> head = exportHead(*exportFile);
  if (!head) {
    showToast(view, strings.t(u"import_unknown_format"));
    co_return;
  }
  const std::string text = head->toStdString();
  // The lambda captures by reference, which holds because the locals live in the coroutine frame
  // until the awaited request is over.
  auto checking = guard(view, [&] { return account->send(GetMessageFileType(text)); });
  const auto type = co_await checking;
  // Two layers are tested: no value from guard, and a value holding a null object. Both end the
  // import without a further message here.
  if (!type || !*type || !isStillShown(view)) co_return;
  if (td_api::is<MessageFileTypeUnknown>(type->get())) {
    showToast(view, strings.t(u"import_unknown_format"));
    co_return;
  }
  auto wording = guard(view, [&] { return account->send(GetMessageImportConfirmationText(chatId.value())); });
  const auto confirmation = co_await wording;
  if (!confirmation || !*confirmation || !isStillShown(view)) co_return;
  QStringList message;
  // An unnamed export shows TDLib's text alone; otherwise the name stands above it, parted by a
  // blank line.
  const QString name = exportedChatName(**type);
  if (!name.isEmpty()) message.append(name);
  message.append(QString::fromStdString((*confirmation)->text));
  ConfirmOptions options;
  options.message = message.join(QStringLiteral("\n\n"));
  options.confirmLabel = strings.t(u"import");
  auto asking = confirm(view, strings.t(u"import_history"), options);
  if (!co_await asking || !isStillShown(view)) co_return;
  showToast(view, strings.t(u"import_started"));
  std::vector<std::shared_ptr<const InputFile>> attached;
  // Every other file, a second .txt too, in the order chosen.
  for (const QString& path : paths) {
    // Compared by path, so the export is left out wherever it stood: "a.jpg", "chat.txt", "b.txt"
    // attaches "a.jpg" and "b.txt".
    if (path != *exportFile) attached.push_back(std::make_shared<const InputFileLocal>(path.toStdString()));
  }
  auto message_file = std::make_shared<const InputFileLocal>(exportFile->toStdString());
  auto importing = guard(view, [&] { return account->send(ImportMessages(chatId.value(), message_file, attached)); });
  const auto imported = co_await importing;
  // The strings are read again because the import may take long and the language may have changed
  // meanwhile.
  if (imported && isStillShown(view)) showToast(view, stringsOf(view).t(u"import_done"));
}

QCoro::Task<void> addLocalNote(QWidget* context, std::shared_ptr<TelegramAccount> account, ChatId chatId) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  PromptOptions options;
  options.multiline = true;
  auto asking = promptText(context, strings.t(u"local_note_hint"), strings.t(u"local_note"), options);
  const std::optional<QString> note = co_await asking;
  if (!note || note->isEmpty() || !isStillShown(view)) co_return;
  auto content = std::make_shared<const InputMessageText>(formattedText(note->toStdString()), nullptr, false);
  // The signed-in user's own id as sender is what makes the note appear as the user's message.
  auto sender = std::make_shared<const MessageSenderUser>(account->myId().value());
  auto adding = guard(view, [&] { return account->send(AddLocalMessage(chatId.value(), sender, content, true)); });
  co_await adding;
}

QCoro::Task<std::optional<MessageId>> pickLiveLocation(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                                       ChatId chatId) {
  QPointer<QWidget> view(context);
  auto searching = guard(view, [&] { return account->send(SearchChatRecentLocationMessages(chatId.value(), 50)); });
  const auto found = co_await searching;
  if (!found || !*found || !isStillShown(view)) co_return std::nullopt;
  const Strings strings = stringsOf(view);
  auto* sheet = new SheetColumn(QStringLiteral("live_locations"));
  int rows = 0;
  // Without an AppScope there is no clock to format against; the rows then go without a time.
  const Clock* clock = AppScope::of(view) != nullptr ? &AppScope::of(view)->clock() : nullptr;
  for (const auto& message : (*found)->messages) {
    if (!message) continue;
    const QString name = QString::fromStdString(account->senderName(message->senderId.get()));
    // The message id is the row's value and comes back as the sheet's result, hence the cast to
    // the std::int64_t that showBottomSheet is asked for.
    SheetRow* row = sheet->addRow(MessageGlyph::ShareLocation, name, static_cast<std::int64_t>(message->id));
    row->setObjectName(QStringLiteral("location_%1").arg(message->id));
    if (clock != nullptr) row->setSubtitle(formatChatTime(message->date, strings.languageCode(), *clock));
    ++rows;
  }
  // Counts rows added, not messages received, so a result holding nothing but null entries also
  // gets the empty text.
  if (rows == 0) {
    auto* empty = new Label(strings.t(u"live_locations_empty"), sheet);
    empty->setObjectName(QStringLiteral("live_locations_empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setMinimumHeight(96);
    empty->setFont(themeOf(view).font(15));
    setInk(empty, Ink::Secondary);
    sheet->addWidget(empty);
  }
  auto showing = showBottomSheet<std::int64_t>(view, sheet);
  const std::optional<std::int64_t> chosen = co_await showing;
  if (!chosen) co_return std::nullopt;
  co_return MessageId(*chosen);
}

}  // namespace norvel
