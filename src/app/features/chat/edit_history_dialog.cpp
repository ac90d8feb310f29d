/*
 * Collects what an edited message said at each stage and shows it as a card of rows. Control
 * starts in show, which gathers the versions and the dropped count before the card exists; the
 * constructor only lays out what it is given and does not go back to the archive. The parts share
 * one rule of position: the last version is the current one, and the constructor marks it by index
 * alone.
 */
#include "app/features/chat/edit_history_dialog.h"

#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/state/history/message_archive.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

// Without an archive the result is the single row of the message's present content, so it is never
// empty.
std::vector<EditHistoryDialog::Version> EditHistoryDialog::versionsOf(const MessageArchive* archive,
                                                                      const td_api::Message& message,
                                                                      const Strings& strings) {
  std::vector<Version> out;
  if (archive != nullptr) {
    for (const EditVersion& version : archive->versionsOf(ChatId(message.chatId), MessageId(message.id))) {
      // Content that has no preview becomes an empty text instead of being skipped, so the version
      // keeps its row and its date.
      out.push_back({contentPreview(version.content.get(), strings).value_or(QString()), version.date});
    }
  }
  // With date 1000 and editDate 0 the row is dated 1000; with editDate 1500 it is dated 1500.
  const std::int64_t date = message.editDate >= 1 ? message.editDate : message.date;
  out.push_back({contentPreview(message.content.get(), strings).value_or(QString()), date});
  return out;
}

QString EditHistoryDialog::dateLine(const Version& version, bool current, const Strings& strings, const Clock& clock) {
  const QString when = formatDayHeader(version.date, strings, clock) + QLatin1Char(' ') +
                       formatTime(version.date, strings.languageCode());
  if (!current) return when;
  return strings.t(u"edit_history_current") + QStringLiteral(" · ") + when;
}

EditHistoryDialog::EditHistoryDialog(const QWidget* context, const std::vector<Version>& versions, const Clock& clock,
                                     std::int64_t dropped)
    : DialogCard(context, stringsOf(context).t(u"edit_history")) {
  setObjectName(QStringLiteral("edit_history"));
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  // Made without a parent; the scroll area takes ownership in setWidget further down.
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("edit_history_rows"));
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  if (dropped > 0) {
    auto* note = new Label(strings.count(u"edit_history_dropped", dropped), rows);
    note->setObjectName(QStringLiteral("versions_dropped"));
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);
    note->setFont(theme.font(theme.typography.bodySmall));
    setInk(note, Ink::Secondary);
    column->addWidget(note);
  }
  for (std::size_t i = 0; i < versions.size(); ++i) {
    auto* title = new Label(versions[i].preview, rows);
    title->setObjectName(QStringLiteral("version_text"));
    title->setWordWrap(true);
    // Plain text, so that markup typed in a message shows as characters and is not rendered by the
    // label.
    title->setTextFormat(Qt::PlainText);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    title->setFont(theme.font(theme.typography.bodyLarge));
    setInk(title, Ink::Text);
    // Of three versions only i = 2 passes the test, as 2 + 1 == 3.
    auto* date = new Label(dateLine(versions[i], i + 1 == versions.size(), strings, clock), rows);
    date->setObjectName(QStringLiteral("version_date"));
    date->setFont(theme.font(theme.typography.bodySmall));
    setInk(date, Ink::Secondary);
    auto* row = new QVBoxLayout;
    row->setSpacing(2);
    row->addWidget(title);
    row->addWidget(date);
    column->addLayout(row);
  }
  list_ = new QScrollArea(this);
  list_->setObjectName(QStringLiteral("edit_history_list"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setWidgetResizable(true);
  list_->setWidget(rows);
  list_->setAutoFillBackground(false);
  list_->viewport()->setAutoFillBackground(false);
  rows->setAutoFillBackground(false);
  // As wide as asked, but never wider than the window leaves; as high as the rows need.
  const int room = context && context->window() ? context->window()->width() - 2 * theme.dialog.padding - 48 : kWidth;
  // Given a window 400 wide and a dialog padding of 24, room is 400 - 48 - 48 = 304 and is taken
  // as it is; a smaller room stops at 200, a larger one at kWidth.
  const int width = std::clamp(room, 200, kWidth);
  list_->setFixedWidth(width);
  // The rows must have their final width before the height is worked out, because the wrapped
  // texts grow taller as they get narrower.
  rows->setFixedWidth(width);
  // A layout answers -1 here when none of its items ties its height to its width; the size hint
  // stands in then.
  const int needed = column->heightForWidth(width) > 0 ? column->heightForWidth(width) : rows->sizeHint().height();
  // A window 700 high leaves the list 440, one 300 high still gives it 160, and without a window
  // the limit is 480.
  const int maxHeight = context && context->window() ? std::max(160, context->window()->height() - 260) : 480;
  list_->setFixedHeight(std::min(needed, maxHeight));
  // Inserted before the layout's last item, not appended, so whatever the card put last stays
  // below the list.
  if (auto* layout = qobject_cast<QBoxLayout*>(this->layout())) layout->insertWidget(layout->count() - 1, list_);
  QPushButton* ok = addButton(strings.t(u"ok"), [this] { Navigator::close(this); });
  ok->setObjectName(QStringLiteral("confirm"));
  ok->setDefault(true);
}

QCoro::Task<void> EditHistoryDialog::show(QWidget* context, TelegramAccount& account,
                                          std::shared_ptr<const td_api::Message> message) {
  // A null message ends the task with no dialog; the lines below dereference it.
  if (!message) co_return;
  const MessageArchive* archive = messageArchiveOf(account);
  const std::vector<Version> versions = versionsOf(archive, *message, stringsOf(context));
  const std::int64_t dropped = archive ? archive->droppedVersionsOf(ChatId(message->chatId), MessageId(message->id)) : 0;
  auto* card = new EditHistoryDialog(context, versions, account.clock(), dropped);
  auto shown = showDialog<bool>(context, card);
  co_await shown;
}

}  // namespace norvel
