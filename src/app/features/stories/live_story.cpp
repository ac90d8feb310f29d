#include "app/features/stories/live_story.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/stickers/sticker_glyphs.h"
#include "app/features/stories/live_story_screen.h"
#include "app/state/calls/call_service.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/session_scope.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <variant>

namespace norvel {

namespace {

constexpr Icon kMicGlyph = Icon::Mic;
constexpr Icon kBroadcastGlyph = Icon::Cast;
constexpr double kAvatar = 40;

// A column of rows in a scroll area no higher than its rows (up to a window's worth).
QWidget* scrolled(QWidget* rows) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(rows);
  scroll->viewport()->setAutoFillBackground(false);
  rows->setAutoFillBackground(false);
  scroll->setMinimumHeight(std::min(rows->sizeHint().height(), 520));
  return scroll;
}

SettingsRow* choiceRow(QWidget* rows, const QString& name, const QString& title, std::any value) {
  auto* row = new SettingsRow(title, {}, SettingsRow::Trailing::None, rows);
  row->setObjectName(name);
  row->setTitleElided(true);
  QObject::connect(row, &QAbstractButton::clicked, rows,
                   [rows, value = std::move(value)] { Navigator::close(rows, value); });
  rows->layout()->addWidget(row);
  return row;
}

QVBoxLayout* sheetColumn(QWidget* rows) {
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 4, 0, 12);
  column->setSpacing(0);
  return column;
}

QLabel* heading(const QWidget* context, const QString& text, QWidget* parent) {
  const Theme& theme = themeOf(context);
  auto* label = new Label(text, parent);
  label->setObjectName(QStringLiteral("heading"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont font = theme.font(theme.typography.titleMedium);
  font.setWeight(QFont::Bold);
  label->setFont(font);
  label->setContentsMargins(16, 8, 16, 8);
  return label;
}

// Selectable text that breaks anywhere, since an address or a key has no spaces to break at, as
// high as its lines. Read-only: selecting and copying give the text exactly as TDLib gave it.
class BreakingText final : public QPlainTextEdit {
 public:
  BreakingText(const QString& name, const QString& text, const Theme& theme, QWidget* parent)
      : QPlainTextEdit(text, parent) {
    setObjectName(name);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; padding: 0; }"));
    setFont(theme.font(theme.typography.bodyLarge));
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(1);
    fit();
  }

  void setText(const QString& text) {
    setPlainText(text);
    fit();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QPlainTextEdit::resizeEvent(event);
    fit();
  }

 private:
  void fit() {
    const int width = std::max(40, viewport()->width());
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, width, 100'000), Qt::TextWrapAnywhere, toPlainText());
    const int height = std::max(needed.height(), fontMetrics().lineSpacing()) + 4;
    if (height != this->height()) setFixedHeight(height);
  }
};

std::shared_ptr<calls::CallService> callServiceOf(QWidget* context) {
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr) return nullptr;
  try {
    const std::shared_ptr<SessionServices> services = scope->container().read(sessionServicesProvider);
    return services ? std::dynamic_pointer_cast<calls::CallService>(services->calls) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

QCoro::Task<std::optional<std::int64_t>> pickStoryPoster(QWidget* context, std::shared_ptr<TelegramAccount> account) {
  const QPointer<QWidget> view(context);
  if (!account) co_return std::nullopt;
  std::vector<std::int64_t> chatIds;
  try {
    auto asking = account->send(td_api::GetChatsToPostStories());
    const auto answer = co_await asking;
    if (answer) chatIds = answer->chatIds;
  } catch (...) {
    if (!asTdFailure(std::current_exception())) throw;
    debugLog("chats to post stories: " + failureText(std::current_exception()));
  }
  if (!isStillShown(view)) co_return std::nullopt;
  if (chatIds.empty()) co_return account->myId().value();
  AppScope* scope = AppScope::of(view);
  if (scope == nullptr) co_return std::nullopt;
  const Strings strings = stringsOf(view);
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("storyPoster"));
  QVBoxLayout* column = sheetColumn(rows);
  column->addWidget(heading(view, strings.t(u"story_post_as"), rows));
  SettingsRow* me =
      choiceRow(rows, QStringLiteral("storyPoster:me"), strings.t(u"story_post_me"), account->myId().value());
  me->setLeadingWidget(new UserAvatar(scope->container(), account->myId().value(), kAvatar, true));
  const TelegramAccountLookup lookup(*account);
  for (const std::int64_t chatId : chatIds) {
    const TelegramAccount::ChatPtr chat = account->chats.value(chatId);
    // A chat the account has not cached has no name to show.
    if (!chat) continue;
    SettingsRow* row =
        choiceRow(rows, QStringLiteral("storyPoster:%1").arg(chatId), chatTitle(*chat, lookup, strings), chatId);
    row->setLeadingWidget(new ChatAvatar(scope->container(), chatId, kAvatar, false));
  }
  auto showing = showBottomSheet<std::int64_t>(view, scrolled(rows));
  const std::optional<std::int64_t> chosen = co_await showing;
  if (!isStillShown(view)) co_return std::nullopt;
  co_return chosen;
}

QCoro::Task<void> startLiveStory(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId) {
  const QPointer<QWidget> view(context);
  if (!account) co_return;
  const Strings strings = stringsOf(context);
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("liveKind"));
  sheetColumn(rows);
  choiceRow(rows, QStringLiteral("liveKind:phone"), strings.t(u"live_from_phone"), false)
      ->setLeading(kMicGlyph, SettingsRow::Tone::Primary);
  SettingsRow* rtmpRow = choiceRow(rows, QStringLiteral("liveKind:rtmp"), strings.t(u"live_rtmp"), true);
  rtmpRow->setSubtitle(strings.t(u"live_rtmp_hint"));
  rtmpRow->setLeading(kBroadcastGlyph, SettingsRow::Tone::Primary);
  auto choosing = showBottomSheet<bool>(context, scrolled(rows));
  const std::optional<bool> rtmp = co_await choosing;
  if (!rtmp || !isStillShown(view)) co_return;
  const td_api::StartLiveStory request(
      chatId, *rtmp, std::make_shared<td_api::StoryPrivacySettingsEveryone>(std::vector<std::int64_t>{}), false, true,
      0);
  auto starting = guard(view, [&] { return account->send(request); });
  const auto started = co_await starting;
  if (!started || !*started || !isStillShown(view)) co_return;
  const auto* ok = td_api::as<td_api::StartLiveStoryResultOk>(started->get());
  if (ok == nullptr) {
    showToast(view, stringsOf(view).t(u"live_start_failed"));
    co_return;
  }
  if (*rtmp) {
    auto showing = showRtmpCredentials(view, account, chatId);
    co_await showing;
    co_return;
  }
  const auto* live = ok->story ? td_api::as<td_api::StoryContentLive>(ok->story->content.get()) : nullptr;
  if (live == nullptr) co_return;
  auto joining = joinLiveStory(view, chatId, live->groupCallId);
  co_await joining;
}

QCoro::Task<void> showRtmpCredentials(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId) {
  const QPointer<QWidget> view(context);
  if (!account) co_return;
  auto asking = guard(view, [&] { return account->send(td_api::GetLiveStoryRtmpUrl(chatId)); });
  const auto answer = co_await asking;
  if (!answer || !*answer || !isStillShown(view)) co_return;
  const Strings strings = stringsOf(view);
  const Theme& theme = themeOf(view);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  const auto caption = [&](const QString& text) {
    auto* label = new Label(text, body);
    label->setFont(theme.font(theme.typography.bodySmall));
    setInk(label, Ink::Hint);
    column->addWidget(label);
  };
  caption(strings.t(u"live_rtmp_url"));
  auto* url = new BreakingText(QStringLiteral("rtmpUrl"), QString::fromStdString((*answer)->url), theme, body);
  column->addWidget(url);
  column->addSpacing(10);
  caption(strings.t(u"live_rtmp_key"));
  auto* key = new BreakingText(QStringLiteral("rtmpKey"), QString::fromStdString((*answer)->streamKey), theme, body);
  column->addWidget(key);
  auto* card = new DialogCard(view, strings.t(u"live_rtmp"), {}, body);
  card->setObjectName(QStringLiteral("rtmpDialog"));
  const QPointer<BreakingText> urlLabel(url);
  const QPointer<BreakingText> keyLabel(key);
  card->addButton(strings.t(u"live_rtmp_replace"),
                  [card, account, chatId, urlLabel, keyLabel] {
                    spawn(
                        [](QPointer<QWidget> dialog, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                           QPointer<BreakingText> url, QPointer<BreakingText> key) -> QCoro::Task<void> {
                          auto replacing =
                              guard(dialog, [&] { return account->send(td_api::ReplaceLiveStoryRtmpUrl(chatId)); });
                          const auto fresh = co_await replacing;
                          if (!fresh || !*fresh || !isStillShown(dialog) || !url || !key) co_return;
                          url->setText(QString::fromStdString((*fresh)->url));
                          key->setText(QString::fromStdString((*fresh)->streamKey));
                        }(card, account, chatId, urlLabel, keyLabel),
                        "rtmp replace");
                  })
      ->setObjectName(QStringLiteral("live_rtmp_replace"));
  card->addButton(strings.t(u"copy"),
                  [card, keyLabel] {
                    if (keyLabel) copyText(card, keyLabel->toPlainText());
                  })
      ->setObjectName(QStringLiteral("copy"));
  QPushButton* ok = card->addButton(strings.t(u"ok"), [card] { Navigator::close(card); });
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  auto showing = showDialog<std::monostate>(view, card);
  co_await showing;
}

QCoro::Task<void> joinLiveStory(QWidget* context, std::int64_t chatId, std::int64_t groupCallId) {
  const QPointer<QWidget> view(context);
  const std::shared_ptr<calls::CallService> calls = callServiceOf(context);
  if (!calls) co_return;
  auto joining = guard(view, [&] { return calls->joinLiveStory(chatId, groupCallId); });
  const auto session = co_await joining;
  if (!session || !*session || !isStillShown(view)) co_return;
  AppScope* scope = AppScope::of(view);
  Navigator* navigator = Navigator::of(view);
  if (navigator == nullptr && scope != nullptr) navigator = scope->rootNavigator();
  if (scope == nullptr || navigator == nullptr) co_return;
  spawn(navigator->push(new LiveStoryScreen(scope->container(), groupCallId, chatId, calls)), "live story screen");
}

}  // namespace norvel
