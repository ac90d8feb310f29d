// The composer's tools around its text: the selection menu with Markdown formatting and
// links, and the AI writing tools.
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/composer/composer.h"
#include "app/features/composer/composer_input.h"
#include "app/features/rich/rich_markdown.h"
#include "app/features/rich/rich_message_screen.h"
#include "app/routes/chat.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/rich_message_actions.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QScrollArea>
#include <QTextCursor>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <map>

namespace norvel {
namespace {

// The formatting items of the selection menu, in menu order, with their Markdown markers (the
// ones the sent text is parsed with); the link item asks for its address.
struct FormatItem {
  // Serves twice: as the key of the translated title and, unchanged, as the action's object name.
  const char16_t* key;
  // Put on both sides of the selection, so it has to be a marker that opens and closes with the
  // same characters.
  const char* marker;
};
constexpr FormatItem kFormatItems[] = {
    {u"format_bold", "**"},    {u"format_italic", "__"}, {u"format_strike", "~~"},
    {u"format_spoiler", "||"}, {u"format_code", "`"},
};

// A code without a name here is returned as it is, so the translate row still has something to
// show.
QString languageName(const QString& code) {
  if (code == u"uz") return QStringLiteral("O'zbekcha");
  if (code == u"ru") return QStringLiteral("Русский");
  if (code == u"en") return QStringLiteral("English");
  return code;
}

// The choices of the AI sheet.
enum class AiChoice { Fix, Translate, Emoji, Style, Manage, RichCreate, RichCompose, RichFix, RichTranslate };
// Has to stay above the last AiChoice value, since both kinds of choice travel as one int through
// the sheet. The third style in the list is 102, for example.
constexpr int kStyleBase = 100;  // a style's choice is kStyleBase + its place in the list

}  // namespace

// The language that aiTools names in its translate row and passes on as the target of a
// translation or a rich message.
QString Composer::interfaceLanguage() const {
  try {
    return container_.read(settingsProvider).localeCode;
  } catch (...) {
    return QStringLiteral("uz");  // no settings in this window: the default
  }
}

// Starts from the input's standard menu and adds the formatting items only when something is
// selected, because wrapSelection and insertLink do nothing without a selection. The menu is
// returned without being shown.
QMenu* Composer::buildContextMenu(const QPoint& at) {
  QMenu* menu = input_->createStandardContextMenu(at);
  menu->setObjectName(QStringLiteral("composer_menu"));
  if (!input_->textCursor().hasSelection()) return menu;
  const Strings strings = stringsOf(this);
  menu->addSeparator();
  QPointer<Composer> self(this);
  for (const FormatItem& item : kFormatItems) {
    QAction* action = menu->addAction(strings.t(item.key));
    action->setObjectName(QString::fromUtf16(item.key));
    // A copy for each action: the slot runs long after this loop has ended.
    const QString marker = QString::fromLatin1(item.marker);
    connect(action, &QAction::triggered, this,
            [this, marker] { catchAll("format selection", [this, &marker] { wrapSelection(marker); }); });
  }
  QAction* link = menu->addAction(strings.t(u"format_link"));
  link->setObjectName(QStringLiteral("format_link"));
  // insertLink is a coroutine that waits for the address prompt, so it is spawned here and not run
  // inside catchAll like the markers above.
  connect(link, &QAction::triggered, this, [this] { spawn(insertLink(), "insert link"); });
  return menu;
}

// Replaces the selection with marker, selected text and closing marker. An empty `end` means that
// `marker` closes as well. "**" around "abc" gives "**abc**", while "[" with "](address)" gives a
// link.
void Composer::wrapSelection(const QString& marker, const QString& end) {
  QTextCursor cursor = input_->textCursor();
  const int start = cursor.selectionStart();
  const int stop = cursor.selectionEnd();
  if (start < 0 || stop < 0 || start == stop) return;
  const QString closing = end.isEmpty() ? marker : end;
  // Qt gives the breaks between paragraphs of a selection as U+2029, which is not a line feed, so
  // they are turned into "\n" before the text goes back in.
  const QString piece = marker + cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n') + closing;
  // The markers and the selected text go in as plain text: a mention inside the selection
  // becomes its plain name.
  cursor.beginEditBlock();
  cursor.insertText(piece, QTextCharFormat());
  cursor.endEditBlock();
  // The cursor goes behind the closing marker, with nothing selected. With "abc" selected from 5
  // to 8 and "**" as marker, the piece is 7 units long and the cursor lands at 12.
  cursor.setPosition(start + static_cast<int>(piece.size()));
  input_->setTextCursor(cursor);
}

// Asks for an address and wraps the selection as a Markdown link. The bounds of the selection are
// taken before the prompt opens, because the cursor may be elsewhere by the time it is answered.
QCoro::Task<void> Composer::insertLink() {
  QTextCursor cursor = input_->textCursor();
  const int start = cursor.selectionStart();
  const int stop = cursor.selectionEnd();
  if (start < 0 || stop < 0 || start == stop) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  auto asking = promptText(this, strings.t(u"link"), strings.t(u"format_link"),
                           {.initial = QStringLiteral("https://"), .keyboard = KeyboardKind::Url});
  const std::optional<QString> typed = co_await asking;
  // The composer may be gone once the prompt closes, so its members are touched only after this
  // check. A cancelled prompt leaves the text alone.
  if (!typed || !isStillShown(self)) co_return;
  const QUrl url(*typed, QUrl::StrictMode);
  // An address needs a scheme: "example.com" alone parses as a relative URL with an empty scheme
  // and is dropped without a message.
  if (!url.isValid() || url.scheme().isEmpty()) co_return;
  const int length = static_cast<int>(text().size());
  // The text may have become shorter during the wait, and a cursor cannot be set to a position
  // past its end.
  if (stop > length) co_return;
  // wrapSelection works on the input's own selection, so the remembered range is selected again
  // first: the anchor at `start`, the cursor at `stop`.
  QTextCursor restored = input_->textCursor();
  restored.setPosition(start);
  restored.setPosition(stop, QTextCursor::KeepAnchor);
  input_->setTextCursor(restored);
  // With "docs" selected the text becomes "[docs](address)".
  wrapSelection(QStringLiteral("["), QStringLiteral("](") + markdownLinkAddress(*typed) + u')');
}

// Replaces the whole text and leaves the cursor at its end. The edit block makes this one undo
// step, so a single undo brings the person's own text back. The empty format keeps formatting of
// the old text from passing to the answer.
void Composer::replaceWithAnswer(const QString& answer) {
  QTextCursor cursor(input_->document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(answer, QTextCharFormat());
  cursor.endEditBlock();
  cursor.movePosition(QTextCursor::End);
  input_->setTextCursor(cursor);
}

// Shows the sheet of AI choices and carries out the one picked. Fix, translate, emoji and the
// styles replace the composer's text with the answer, the rich choices go on to a preview screen
// in richWithAi, and the manage row opens the list of styles. The text is read once, before the
// sheet opens, and that trimmed copy is what gets sent.
QCoro::Task<void> Composer::aiTools() {
  const QString trimmed = text().trimmed();
  if (trimmed.isEmpty()) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const Strings strings = stringsOf(this);
  const QString language = interfaceLanguage();
  // A copy of the list: a style's choice is its place in it, and that place has to mean the same
  // style after the sheet closes, even if the account's list has changed by then.
  const auto styles = account->textCompositionStyles;

  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("ai_tools"));
  auto* outer = new QVBoxLayout(sheet);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(sheet);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 4, 0, 12);
  column->setSpacing(0);
  auto addRow = [&](const QString& title, Icon leading, int choice, const QString& name) {
    auto* row = new SettingsRow(title, {}, SettingsRow::Trailing::None, content);
    row->setObjectName(name);
    row->setLeading(leading);
    // Closing the sheet with a value is what hands the choice to the wait on showBottomSheet
    // below. The slot outlives addRow, so it takes both values by copy.
    connect(row, &QAbstractButton::clicked, sheet, [sheet, choice] { Navigator::close(sheet, choice); });
    column->addWidget(row);
  };
  addRow(strings.t(u"ai_fix"), Icon::Done, static_cast<int>(AiChoice::Fix), QStringLiteral("ai_fix"));
  addRow(strings.t(u"ai_translate_to", {{QStringLiteral("lang"), languageName(language)}}), Icon::ChatBubble,
         static_cast<int>(AiChoice::Translate), QStringLiteral("ai_translate"));
  addRow(strings.t(u"ai_add_emoji"), Icon::Smile, static_cast<int>(AiChoice::Emoji), QStringLiteral("ai_emoji"));
  for (std::size_t i = 0; i < styles.size(); ++i) {
    // A null entry gets no row, but the places of the others do not move up, so `i` still finds
    // the right style later.
    if (!styles[i]) continue;
    addRow(QString::fromStdString(styles[i]->title), Icon::Palette, kStyleBase + static_cast<int>(i),
           QStringLiteral("ai_style:") + QString::fromStdString(styles[i]->name));
  }
  addRow(strings.t(u"ai_styles_manage"), Icon::Gear, static_cast<int>(AiChoice::Manage),
         QStringLiteral("ai_styles_manage"));
  auto* divider = new QFrame(content);
  divider->setObjectName(QStringLiteral("ai_rich_divider"));
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  setInk(divider, Ink::Hint);
  column->addWidget(divider);
  addRow(strings.t(u"ai_rich_create"), Icon::Edit, static_cast<int>(AiChoice::RichCreate),
         QStringLiteral("ai_rich_create"));
  addRow(strings.t(u"ai_rich_compose"), Icon::Palette, static_cast<int>(AiChoice::RichCompose),
         QStringLiteral("ai_rich_compose"));
  addRow(strings.t(u"ai_rich_fix"), Icon::Done, static_cast<int>(AiChoice::RichFix), QStringLiteral("ai_rich_fix"));
  addRow(strings.t(u"ai_rich_translate"), Icon::ChatBubble, static_cast<int>(AiChoice::RichTranslate),
         QStringLiteral("ai_rich_translate"));
  scroll->setWidget(content);
  outer->addWidget(scroll);
  // As high as its rows, up to most of the window; beyond that it scrolls.
  const QWidget* window = this->window();
  // A window 1000 high allows 700: rows of 500 in total get 500, rows of 900 get 700 and scroll.
  // Without a window a height of 600 is assumed, which allows 420.
  const int most = static_cast<int>(0.7 * (window ? window->height() : 600));
  scroll->setMinimumHeight(std::min(most, content->sizeHint().height()));

  auto showing = showBottomSheet<int>(this, sheet);
  const std::optional<int> choice = co_await showing;
  // Empty when the sheet was dismissed without a choice. The composer may also have gone away
  // while the sheet was open.
  if (!choice || !isStillShown(self)) co_return;
  if (*choice == static_cast<int>(AiChoice::Manage)) {
    auto opening = open(this, routes::chat::AiStyles{});
    co_await opening;
    co_return;
  }
  const std::string source = trimmed.toStdString();
  const std::map<int, RichMessageActions::Ai> rich = {
      {static_cast<int>(AiChoice::RichCreate), RichMessageActions::Ai::Create},
      {static_cast<int>(AiChoice::RichCompose), RichMessageActions::Ai::Compose},
      {static_cast<int>(AiChoice::RichFix), RichMessageActions::Ai::Fix},
      {static_cast<int>(AiChoice::RichTranslate), RichMessageActions::Ai::Translate},
  };
  // The rich choices leave here, since their answer is a message of its own and never goes into
  // the input.
  if (const auto found = rich.find(*choice); found != rich.end()) {
    auto writing = richWithAi(found->second, trimmed, language);
    co_await writing;
    co_return;
  }
  std::optional<std::string> answer;
  if (*choice == static_cast<int>(AiChoice::Fix)) {
    auto asking = guard(this, [&] { return ChatActions::fixWithAi(*account, source); });
    answer = co_await asking;
  } else if (*choice == static_cast<int>(AiChoice::Translate)) {
    const std::string code = language.toStdString();
    auto asking = guard(this, [&] { return ChatActions::translate(*account, source, code); });
    answer = co_await asking;
  } else if (*choice == static_cast<int>(AiChoice::Emoji)) {
    auto asking = guard(this, [&] { return ChatActions::composeWithAi(*account, source, {.addEmojis = true}); });
    answer = co_await asking;
  } else if (*choice >= kStyleBase && *choice - kStyleBase < static_cast<int>(styles.size()) &&
             styles[static_cast<std::size_t>(*choice - kStyleBase)]) {
    // The lambda refers to `style` by reference, so it is a local of this block, which lasts until
    // the await below is done.
    const std::string style = styles[static_cast<std::size_t>(*choice - kStyleBase)]->name;
    auto asking = guard(this, [&] { return ChatActions::composeWithAi(*account, source, {.styleName = style}); });
    answer = co_await asking;
  }
  // Without an answer, or when the choice matched none of the branches, the person's text stays as
  // it was.
  if (!answer || !isStillShown(self)) co_return;
  replaceWithAnswer(QString::fromStdString(*answer));
}

// Asks for a rich message, shows it for approval and sends it to the current chat if the person
// agrees. The strings come by value because the coroutine still needs them after its first wait,
// when the caller's own may be gone.
QCoro::Task<void> Composer::richWithAi(RichMessageActions::Ai ask, QString text, QString language) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  const std::shared_ptr<const td_api::InputRichMessage> draft = richInputFromText(text);
  auto asking = guard(this, [&] {
    return RichMessageActions::withAi(*account, ask, text.toStdString(), draft, language.toStdString());
  });
  const std::optional<RichMessageActions::RichPtr> written = co_await asking;
  // Both levels are checked: the optional is empty when no result came, and the pointer inside it
  // can be null.
  if (!written || !*written || !isStillShown(self)) co_return;
  Navigator* navigator = Navigator::of(this);
  if (navigator == nullptr) co_return;
  // The callback that closes the screen has to be passed to the screen's constructor, before there
  // is a screen to name. It therefore holds this shared slot, which is filled right after
  // construction. The QPointer inside turns null if the screen is deleted first, and the callback
  // then does nothing.
  auto screen = std::make_shared<QPointer<QWidget>>();
  auto* shown = new RichMessageScreen(container_, *written, nullptr, [screen] {
    if (*screen) Navigator::close(screen->data(), true);
  });
  *screen = shown;
  auto showing = navigator->push<bool>(shown);
  const std::optional<bool> send = co_await showing;
  // Only a close with true, from the callback above, sends the message. Leaving the screen any
  // other way keeps the composer's text.
  if (!send || !*send || !isStillShown(self)) co_return;
  const std::int64_t chatId = chatId_;
  const std::shared_ptr<const td_api::InputMessageContent> content = richSendContent(**written);
  auto sending = guard(this, [&] { return ChatActions::sendContent(*account, chatId, topic_, content); });
  const auto sent = co_await sending;
  if (!sent || !isStillShown(self)) co_return;
  // The text is cleared only once the message has been sent, so a failed send loses nothing.
  setText(QString());
}

}  // namespace norvel
