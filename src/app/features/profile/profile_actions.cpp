#include "app/features/profile/profile_actions.h"

#include "app/core/async/debug_log.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/home/open_chat.h"
#include "app/l10n/strings.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <array>

namespace norvel {

namespace {

constexpr int kKeyGrid = 12;
constexpr int kKeyCell = 16;
constexpr int kKeyHexBytes = 32;
constexpr int kKeyBytesPerLine = 8;

// The colours both parties paint their key with, by cell value.
constexpr std::array<QRgb, 4> kKeyColours = {0xFFFFFFFFu, 0xFFD5E6F3u, 0xFF2D5775u, 0xFF2F99C9u};

QString nameOf(const TelegramAccount& account, std::int64_t userId) {
  return QString::fromStdString(account.userName(userId));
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

}  // namespace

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
  for (qsizetype at = 0; at < shown.size(); at += kKeyBytesPerLine) {
    lines << QString::fromLatin1(shown.mid(at, kKeyBytesPerLine).toHex(' '));
  }
  return lines;
}

QCoro::Task<bool> confirmLeaveChat(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::Chat> chat) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  QString message = strings.t(u"leave_confirm");
  std::shared_ptr<const td_api::ChatMemberStatus> status;
  if (const auto supergroup = account->supergroupOf(*chat)) {
    status = supergroup->status;
  } else if (const auto group = account->basicGroupOf(*chat)) {
    status = group->status;
  }
  if (dynamic_cast<const td_api::ChatMemberStatusCreator*>(status.get()) != nullptr) {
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
  if (!isStillShown(view)) co_return false;
  auto asking = confirm(view, strings.t(u"leave"), {.message = message, .confirmLabel = {}, .destructive = true});
  co_return co_await asking;
}

QCoro::Task<void> renameChatLocally(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                    std::shared_ptr<const td_api::Chat> chat) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  const std::int64_t chatId = chat->id;
  auto prompting = promptText(view, strings.t(u"local_name_hint"), strings.t(u"local_name"),
                              {.initial = localChatName(*chat).value_or(QString())});
  const std::optional<QString> name = co_await prompting;
  if (!name || !isStillShown(view)) co_return;
  auto saving = guard(view, [&] { return account->setLocalChatName(chatId, name->toStdString()); });
  co_await saving;
}

QCoro::Task<void> openSecretChatWith(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const td_api::User> user) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  const std::int64_t userId = user->id;
  std::shared_ptr<const td_api::SecretChat> existing;
  for (const auto& [id, secret] : account->secretChats) {
    if (secret && secret->userId == userId &&
        dynamic_cast<const td_api::SecretChatStateClosed*>(secret->state.get()) == nullptr) {
      existing = secret;
      break;
    }
  }
  std::optional<std::shared_ptr<const td_api::Chat>> chat;
  if (existing) {
    const std::int64_t secretId = existing->id;
    auto opening = guard(view, [&] { return account->send(td_api::CreateSecretChat(secretId)); });
    chat = co_await opening;
  } else {
    auto asking = confirm(view, strings.t(u"start_secret_chat"),
                          {.message = strings.t(u"secret_chat_confirm",
                                                {{QStringLiteral("name"), QString::fromStdString(user->firstName)}}),
                           .confirmLabel = {}});
    if (!co_await asking || !isStillShown(view)) co_return;
    auto creating = guard(view, [&] { return SettingsActions::createSecretChat(*account, userId); });
    chat = co_await creating;
  }
  if (!chat || !*chat || !isStillShown(view)) co_return;
  const std::int64_t chatId = (*chat)->id;
  if (Navigator* navigator = Navigator::of(view)) navigator->popToHome();
  openChat(view, chatId);
}

QCoro::Task<void> showSecretChatKey(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                    std::int64_t secretChatId) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  auto reading = guard(view, [&] { return account->send(td_api::GetSecretChat(secretChatId)); });
  const auto secret = co_await reading;
  if (!secret || !*secret || !isStillShown(view)) co_return;
  const QByteArray key = QByteArray::fromBase64(QByteArray::fromStdString((*secret)->keyHash));
  const std::vector<int> cells = secretKeyPixels(key);
  const UiTheme& theme = themeOf(view);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (cells.size() == static_cast<std::size_t>(kKeyGrid * kKeyGrid)) {
    column->addWidget(new KeyPicture(cells), 0, Qt::AlignHCenter);
  }
  auto* hex = new QLabel(secretKeyHexLines(key).join(QLatin1Char('\n')), content);
  hex->setObjectName(QStringLiteral("key_hex"));
  hex->setTextFormat(Qt::PlainText);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(13);
  hex->setFont(mono);
  hex->setAlignment(Qt::AlignHCenter);
  column->addWidget(hex);
  auto* hint = new QLabel(strings.t(u"encryption_key_hint",
                                    {{QStringLiteral("name"), nameOf(*account, (*secret)->userId)}}),
                          content);
  hint->setObjectName(QStringLiteral("key_hint"));
  hint->setTextFormat(Qt::PlainText);
  hint->setWordWrap(true);
  hint->setFont(theme.font(13));
  setInk(hint, Ink::Hint);
  column->addWidget(hint);
  // The protocol layer is a number for people who compare keys, not a translated text.
  auto* layer = new QLabel(QStringLiteral("Layer ") + QString::number((*secret)->layer), content);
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
