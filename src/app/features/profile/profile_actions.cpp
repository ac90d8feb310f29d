/*
 * Runs the profile's actions that need a question or a sheet: reporting a photo, leaving and
 * renaming chats, making room when too many channels are joined, and opening a secret chat or
 * showing its key. The actions are coroutines that take the account as a shared_ptr by value, so
 * it stays alive across their waits, and keep the calling widget in a QPointer, since its screen
 * may close meanwhile. Requests mostly go through guard, whose empty result ends the action or
 * skips its success message. The key helpers are pure functions that turn the hash into cells and
 * hex lines, which the key dialog then puts together.
 */
#include "app/features/profile/profile_actions.h"

#include "app/core/async/debug_log.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/home/open_chat.h"
#include "app/l10n/strings.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace norvel {

namespace {

// The picture needs 12 * 12 = 144 cells of two bits, which is 288 bits or 36 bytes of hash. The
// hex text shows the first 32 bytes, in 4 lines of 8.
constexpr int kKeyGrid = 12;
constexpr int kKeyCell = 16;
constexpr int kKeyHexBytes = 32;
constexpr int kKeyBytesPerLine = 8;

// The colours both parties paint their key with, by cell value.
constexpr std::array<QRgb, 4> kKeyColours = {0xFFFFFFFFu, 0xFFD5E6F3u, 0xFF2D5775u, 0xFF2F99C9u};

QString nameOf(const TelegramAccount& account, std::int64_t userId) {
  return QString::fromStdString(account.userName(UserId(userId)));
}

// The key picture: 12 x 12 cells of 16 px.
class KeyPicture final : public QWidget {
 public:
  explicit KeyPicture(std::vector<int> cells) : cells_(std::move(cells)) {
    setObjectName(QStringLiteral("key_picture"));
    setFixedSize(kKeyGrid * kKeyCell, kKeyGrid * kKeyCell);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The cells run row by row from the top left. Cell 25 has column 25 % 12 = 1 and row 25 / 12 =
    // 2, so it is painted at x 16, y 32. The mask with 3 keeps the colour index within the table
    // of four.
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      const int column = static_cast<int>(i) % kKeyGrid;
      const int row = static_cast<int>(i) / kKeyGrid;
      painter.fillRect(column * kKeyCell, row * kKeyCell, kKeyCell, kKeyCell,
                       QColor::fromRgba(kKeyColours[static_cast<std::size_t>(cells_[i] & 3)]));
    }
  }

 private:
  std::vector<int> cells_;
};

// The inactive chats the user may leave to make room for a new one: the explanation, then a
// row per chat still joined, each with "leave". Rebuilt after every leave, whatever came of it.
class InactiveChatsSheet final : public QWidget {
 public:
  InactiveChatsSheet(ProviderContainer& container, std::shared_ptr<TelegramAccount> account,
                     std::vector<std::int64_t> chatIds, const QWidget* context)
      : container_(container), account_(std::move(account)), chatIds_(std::move(chatIds)) {
    setObjectName(QStringLiteral("inactive_chats"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    sheet_ = new ScrollSheet(QStringLiteral("inactive_chats_list"), 0.75);
    outer->addWidget(sheet_);
    auto* hint = new Label(stringsOf(context).t(u"channels_limit"), sheet_->body());
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    hint->setTextFormat(Qt::PlainText);
    hint->setContentsMargins(20, 0, 20, 8);
    setInk(hint, Ink::Hint);
    sheet_->addWidget(hint);
    // The rows have a container and layout of their own, so rebuild() can empty that layout
    // without touching the hint above it.
    rows_ = new QWidget(sheet_->body());
    column_ = new QVBoxLayout(rows_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    sheet_->addWidget(rows_);
    // Not in the window yet: the texts and the theme are the caller's.
    rebuild(context);
  }

  // The chats listed now, in TDLib's order.
  QList<std::int64_t> shownChats() const { return shown_; }

 private:
  // Fills the list from scratch. The widget passed in supplies language and theme: the caller's
  // context during construction, the sheet itself after a leave.
  void rebuild(const QWidget* from) {
    // takeAt() hands over the layout item but not its widget, so both need freeing. The widget
    // goes through deleteLater() because a rebuild can follow from a click on a button inside that
    // very row, which must survive its own signal.
    while (QLayoutItem* item = column_->takeAt(0)) {
      if (QWidget* widget = item->widget()) widget->deleteLater();
      delete item;
    }
    shown_.clear();
    const Strings strings = stringsOf(from);
    const Theme& theme = themeOf(from);
    const TelegramAccountLookup lookup(*account_);
    for (const std::int64_t id : chatIds_) {
      const auto chat = account_->chats.value(id);
      // chatIds_ stays as TDLib first gave it, and this test does the filtering. A chat that was
      // left drops out once the account no longer counts the user as a member, while a failed
      // leave keeps its row.
      if (!chat || !account_->isMember(*chat)) continue;
      shown_.push_back(id);
      auto* row = new QWidget(rows_);
      row->setObjectName(QStringLiteral("chat_%1").arg(id));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(16, 6, 12, 6);
      line->setSpacing(12);
      line->addWidget(new ChatAvatar(container_, id, 40, false, row));
      auto* texts = new QVBoxLayout;
      texts->setSpacing(0);
      auto* title = new ElidedLabel(chatTitle(*chat, lookup, strings), row);
      title->setFont(theme.font(theme.typography.bodyLarge));
      setInk(title, Ink::Title);
      auto* subtitle = new ElidedLabel(chatSubtitle(*chat, lookup, strings, account_->clock()), row);
      subtitle->setFont(theme.font(theme.typography.bodySmall));
      setInk(subtitle, Ink::Hint);
      texts->addWidget(title);
      texts->addWidget(subtitle);
      line->addLayout(texts, 1);
      auto* leave = new QPushButton(strings.t(u"leave"), row);
      leave->setObjectName(QStringLiteral("leave"));
      leave->setCursor(Qt::PointingHandCursor);
      setLook(leave, Look::TextButton);
      // The id is captured by value because the loop variable is gone by the time of the click.
      // Passing this as the context ends the connection with the sheet.
      QObject::connect(leave, &QPushButton::clicked, this, [this, id] { spawn(leaveChat(id), "leave inactive chat"); });
      line->addWidget(leave);
      column_->addWidget(row);
    }
    // The number of rows may have changed, so the surrounding layout is told to ask for the size
    // again.
    sheet_->updateGeometry();
  }

  // Leaves one chat and then refreshes the list. The sheet may be closed during the wait, so no
  // member is used afterwards except through self.
  QCoro::Task<void> leaveChat(std::int64_t chatId) {
    QPointer<InactiveChatsSheet> self(this);
    // A copy in the coroutine frame, because account_ goes away with the sheet while the request
    // still refers to the account.
    const std::shared_ptr<TelegramAccount> account = account_;
    auto leaving = guard(this, [&] { return ChatActions::leave(*account, chatId); });
    co_await leaving;
    if (self) self->rebuild(self);
  }

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::vector<std::int64_t> chatIds_;
  ScrollSheet* sheet_ = nullptr;
  QWidget* rows_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QList<std::int64_t> shown_;
};

}  // namespace

std::vector<PhotoReportReason> reportReasons() {
  using namespace td_api;
  // The key serves both as the translation key and as the object name of the row. The order here
  // is the order in the sheet, and the position in this list is the value a row returns.
  return {{QStringLiteral("report_spam"), std::make_shared<const ReportReasonSpam>()},
          {QStringLiteral("report_violence"), std::make_shared<const ReportReasonViolence>()},
          {QStringLiteral("report_pornography"), std::make_shared<const ReportReasonPornography>()},
          {QStringLiteral("report_child_abuse"), std::make_shared<const ReportReasonChildAbuse>()},
          {QStringLiteral("report_copyright"), std::make_shared<const ReportReasonCopyright>()},
          {QStringLiteral("report_fake"), std::make_shared<const ReportReasonFake>()},
          {QStringLiteral("report_drugs"), std::make_shared<const ReportReasonIllegalDrugs>()},
          {QStringLiteral("report_personal_details"), std::make_shared<const ReportReasonPersonalDetails>()},
          {QStringLiteral("report_other"), std::make_shared<const ReportReasonCustom>()}};
}

QCoro::Task<void> reportChatPhoto(QWidget* context, std::shared_ptr<TelegramAccount> account, ChatId chatId,
                                  FileId fileId) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  const std::vector<PhotoReportReason> reasons = reportReasons();
  auto* sheet = new SheetColumn(QStringLiteral("report_photo"));
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    // The row returns its index, which leads back to the reason after the wait. The same local
    // list is used for both, so the two cannot drift apart.
    sheet->addRow(std::nullopt, strings.t(reasons[i].key), static_cast<int>(i))->setObjectName(reasons[i].key);
  }
  auto picking = showBottomSheet<int>(context, sheet);
  const std::optional<int> picked = co_await picking;
  // The index is checked against the list before use. A dismissed sheet gives no value and sends
  // no report.
  if (!picked || *picked < 0 || static_cast<std::size_t>(*picked) >= reasons.size() || !isStillShown(view)) co_return;
  const auto reason = reasons[static_cast<std::size_t>(*picked)].reason;
  // The text that goes with the reason is empty for all the reasons, including the custom one, as
  // the sheet does not ask for any.
  auto reporting =
      guard(view, [&] { return account->send(td_api::ReportChatPhoto(chatId.value(), fileId.value(), reason, "")); });
  const auto reported = co_await reporting;
  if (reported && isStillShown(view)) showToast(view, strings.t(u"report_sent"));
}

QCoro::Task<void> showInactiveChats(QWidget* context, std::shared_ptr<TelegramAccount> account) {
  QPointer<QWidget> view(context);
  auto listing = guard(view, [&] { return account->send(td_api::GetInactiveSupergroupChats()); });
  const auto listed = co_await listing;
  if (!listed || !*listed || !isStillShown(view)) co_return;
  AppScope* scope = AppScope::of(view);
  // Comes before the sheet is created, since a return after that would leave a widget without an
  // owner.
  if (scope == nullptr) co_return;
  // The ids are copied into the sheet, which works from that copy and does not ask TDLib again
  // after a leave.
  auto* sheet = new InactiveChatsSheet(scope->container(), account, (*listed)->chatIds, view);
  auto showing = showBottomSheet<bool>(view, sheet);
  // The result is ignored because the leaving happens inside the sheet; the wait makes the caller
  // go on after it has closed.
  co_await showing;
}

// Returns false for other errors, so the caller still has to report them itself, and true once the
// sheet has been dealt with or could not be shown. The error is a reference and is read before the
// first wait, so it need not live longer than that.
QCoro::Task<bool> handleTooManyChannels(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                        const TdException& error) {
  if (error.message() != "CHANNELS_TOO_MUCH") co_return false;
  auto showing = showInactiveChats(context, std::move(account));
  co_await showing;
  co_return true;
}

// Splits each byte into four cells of two bits, the lowest bits first. The byte 0x1B, in bits 00
// 01 10 11, gives the cells 3, 2, 1, 0. At most 144 cells are made: 36 bytes fill the picture and
// further bytes are ignored, while a 20-byte hash gives just 80 cells.
std::vector<int> secretKeyPixels(const QByteArray& keyHash) {
  std::vector<int> cells;
  const int count = std::min<qsizetype>(keyHash.size() * 4, kKeyGrid * kKeyGrid);
  cells.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto byte = static_cast<unsigned char>(keyHash[i / 4]);
    cells.push_back((byte >> (2 * (i % 4))) & 3);
  }
  return cells;
}

QStringList secretKeyHexLines(const QByteArray& keyHash) {
  const QByteArray shown = keyHash.left(kKeyHexBytes);
  QStringList lines;
  // mid() stops at the end of the data, so the last line may be shorter: 10 bytes give a line of 8
  // and a line of 2. An empty hash gives no lines.
  for (qsizetype at = 0; at < shown.size(); at += kKeyBytesPerLine) {
    lines << QString::fromLatin1(shown.mid(at, kKeyBytesPerLine).toHex(' '));
  }
  return lines;
}

// Asks before leaving and returns the answer; the leaving itself is up to the caller. A creator is
// also told who will own the chat afterwards, if TDLib names someone.
QCoro::Task<bool> confirmLeaveChat(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::Chat> chat) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  QString message = strings.t(u"leave_confirm");
  std::shared_ptr<const td_api::ChatMemberStatus> status;
  // Supergroups, which include channels, and basic groups keep the user's status in different
  // records. For other kinds of chat the status stays null.
  if (const auto supergroup = account->supergroupOf(*chat)) {
    status = supergroup->status;
  } else if (const auto group = account->basicGroupOf(*chat)) {
    status = group->status;
  }
  if (td_api::is<td_api::ChatMemberStatusCreator>(status.get())) {
    // Caught here and not run through guard, because the new owner is extra information: if the
    // request fails, the error is logged and the question is asked without that line.
    try {
      auto asking = account->send(td_api::GetChatOwnerAfterLeaving(chat->id));
      const std::shared_ptr<const td_api::User> owner = co_await asking;
      if (owner) {
        message += QStringLiteral("\n\n") +
                   strings.t(u"owner_after_leaving", {{QStringLiteral("name"), nameOf(*account, owner->id)}});
      }
    } catch (const TdException& error) {
      debugLog(std::string("owner after leaving: ") + error.what());
    }
  }
  // The request for the owner may have taken a while. If the screen has gone in the meantime, the
  // answer counts as a no.
  if (!isStillShown(view)) co_return false;
  auto asking = confirm(view, strings.t(u"leave"), {.message = message, .confirmLabel = {}, .destructive = true});
  co_return co_await asking;
}

QCoro::Task<void> renameChatLocally(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                    std::shared_ptr<const td_api::Chat> chat) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  const std::int64_t chatId = chat->id;
  // The prompt starts with the local name set earlier, or empty if there is none, and not with the
  // chat's ordinary title.
  auto prompting = promptText(view, strings.t(u"local_name_hint"), strings.t(u"local_name"),
                              {.initial = localChatName(*chat).value_or(QString())});
  const std::optional<QString> name = co_await prompting;
  // No value means the prompt was cancelled. An empty string does have a value and would be passed
  // on to setLocalChatName as it is.
  if (!name || !isStillShown(view)) co_return;
  auto saving = guard(view, [&] { return account->setLocalChatName(ChatId(chatId), name->toStdString()); });
  co_await saving;
}

QCoro::Task<void> openSecretChatWith(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const td_api::User> user) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  const std::int64_t userId = user->id;
  std::shared_ptr<const td_api::SecretChat> existing;
  // Looks for a secret chat with this user that is not closed, so one still waiting for the other
  // side counts too. The first match ends the search, and then no second chat is started.
  for (const auto& [id, secret] : account->secretChats) {
    if (secret && secret->userId == userId && !td_api::is<td_api::SecretChatStateClosed>(secret->state.get())) {
      existing = secret;
      break;
    }
  }
  // The optional is empty when the guarded request failed and may also hold a null pointer, so
  // both are tested below.
  std::optional<std::shared_ptr<const td_api::Chat>> chat;
  if (existing) {
    const std::int64_t secretId = existing->id;
    // In TDLib this request takes the id of a known secret chat and returns the chat object for
    // it; it does not start a new one. That is why this branch asks for no confirmation.
    auto opening = guard(view, [&] { return account->send(td_api::CreateSecretChat(secretId)); });
    chat = co_await opening;
  } else {
    auto asking = confirm(view, strings.t(u"start_secret_chat"),
                          {.message = strings.t(u"secret_chat_confirm",
                                                {{QStringLiteral("name"), QString::fromStdString(user->firstName)}}),
                           .confirmLabel = {}});
    if (!co_await asking || !isStillShown(view)) co_return;
    // Starts a new secret chat with the user, which involves the other person and therefore comes
    // after the confirmation.
    auto creating = guard(view, [&] { return SettingsActions::createSecretChat(*account, userId); });
    chat = co_await creating;
  }
  if (!chat || !*chat || !isStillShown(view)) co_return;
  const std::int64_t chatId = (*chat)->id;
  // The open pages are closed first, so the chat opens from the home and not on top of the
  // profile.
  if (Navigator* navigator = Navigator::of(view)) navigator->popToHome();
  openChat(view, ChatId(chatId));
}

QCoro::Task<void> showSecretChatKey(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                    std::int64_t secretChatId) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  auto reading = guard(view, [&] { return account->send(td_api::GetSecretChat(secretChatId)); });
  const auto secret = co_await reading;
  if (!secret || !*secret || !isStillShown(view)) co_return;
  // The hash arrives as base64 text. The helpers below work on raw bytes, so it has to be decoded
  // before cells or hex are made from it.
  const QByteArray key = QByteArray::fromBase64(QByteArray::fromStdString((*secret)->keyHash));
  const std::vector<int> cells = secretKeyPixels(key);
  const Theme& theme = themeOf(view);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // The picture is drawn when the hash fills all 144 cells, which takes at least 36 bytes. With a
  // shorter hash the dialog shows the hex text without it, as a partly painted square could not be
  // compared.
  if (cells.size() == static_cast<std::size_t>(kKeyGrid * kKeyGrid)) {
    column->addWidget(new KeyPicture(cells), 0, Qt::AlignHCenter);
  }
  auto* hex = new Label(secretKeyHexLines(key).join(QLatin1Char('\n')), content);
  hex->setObjectName(QStringLiteral("key_hex"));
  hex->setTextFormat(Qt::PlainText);
  // A fixed-width font keeps the byte columns aligned from line to line, which makes them easier
  // to compare with the other device.
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(13);
  hex->setFont(mono);
  hex->setAlignment(Qt::AlignHCenter);
  column->addWidget(hex);
  auto* hint = new Label(
      strings.t(u"encryption_key_hint", {{QStringLiteral("name"), nameOf(*account, (*secret)->userId)}}), content);
  hint->setObjectName(QStringLiteral("key_hint"));
  hint->setTextFormat(Qt::PlainText);
  hint->setWordWrap(true);
  hint->setFont(theme.font(13));
  setInk(hint, Ink::Hint);
  column->addWidget(hint);
  // The protocol layer is a number for people who compare keys, not a translated text.
  auto* layer = new Label(QStringLiteral("Layer ") + QString::number((*secret)->layer), content);
  layer->setObjectName(QStringLiteral("key_layer"));
  layer->setFont(theme.font(12));
  setInk(layer, Ink::Hint);
  column->addWidget(layer);

  auto* card = new DialogCard(view, strings.t(u"encryption_key"), {}, content);
  card->addButton(strings.t(u"ok"), [card] { Navigator::close(card, true); });
  auto showing = showDialog<bool>(view, card);
  co_await showing;
}

}  // namespace norvel
