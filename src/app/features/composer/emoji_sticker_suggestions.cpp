/*
 * Reads the word or emoji at the composer's cursor, asks Telegram for what fits it and shows the
 * answers as a row of tappable cells. Each change of the input is reduced to a key; a changed key
 * arms a delayed load, which fills the lists of its own kind, empties the others and has the row
 * built anew. The key is the state that ties this together: an answer that returns under a
 * different key is dropped. Taps go back to the strip, which edits the input, and that edit passes
 * through the same path again.
 */
#include "app/features/composer/emoji_sticker_suggestions.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/label.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/sticker_thumb.h"
#include "app/widgets/td_image.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kLongPressMs = 500;

// A request sent without waiting for its answer or looking at it.
template <typename T>
QCoro::Task<void> unanswered(QCoro::Task<T> task) {
  // The task was taken by value, so this coroutine's frame owns it until it finishes. A failure is
  // rethrown here and goes on to whoever spawned the coroutine.
  co_await task;
}

const QRegularExpression& onlyEmoji() {
  // Matches by exclusion, not by a list of emoji: ":)" passes as well as a smiley, while "ok" and
  // "5" do not. The count is in code points, so an emoji stored as a surrogate pair counts once.
  static const QRegularExpression re(QStringLiteral(R"(^[^\p{L}\p{N}\s]{1,8}$)"),
                                     QRegularExpression::UseUnicodePropertiesOption);
  return re;
}
const QRegularExpression& emojiQuery() {
  // The colon must open the word, so "see :cat" captures "cat" while the colon in "10:30" is
  // passed over. Two characters are needed before a search is worth a request.
  static const QRegularExpression re(QStringLiteral(R"((?:^|\s):([\p{L}\p{N}_]{2,})$)"),
                                     QRegularExpression::UseUnicodePropertiesOption);
  return re;
}
const QRegularExpression& hashtagQuery() {
  // One character is enough here, unlike after a colon. "a#b" does not match, since the "#" is
  // inside a word.
  static const QRegularExpression re(QStringLiteral(R"((?:^|\s)#([\p{L}\p{N}_]+)$)"),
                                     QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

// The part of the text a keyword or a tag can be in: from the last white space on. Neither the
// marker nor the word after it holds white space, so a match in the whole text starts at that
// white space (or at the start when there is none), and a cut text starting with white space
// cannot match at its start instead; long texts stay cheap.
QStringView lastWord(QStringView before) {
  qsizetype i = before.size();
  while (i > 0) {
    const QChar c = before[i - 1];
    // The white space is kept in the result because the patterns accept it before the marker:
    // "hello :cat" gives " :cat". A text ending in white space gives just that character, which
    // matches neither pattern.
    if (c.isSpace()) return before.mid(i - 1);
    --i;
  }
  return before;
}

// One cell of the strip: painted by `paint`, a tap runs `onTap`, a long press or a right click
// runs `onHold` when there is one.
class SuggestionCell final : public QWidget {
 public:
  using Paint = std::function<void(QPainter&, const QRect&, bool pressed)>;

  SuggestionCell(QSize size, Paint paint, std::function<void()> onTap, std::function<void()> onHold, QWidget* parent)
      : QWidget(parent), paint_(std::move(paint)), onTap_(std::move(onTap)), onHold_(std::move(onHold)) {
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    hold_.setSingleShot(true);
    hold_.setInterval(kLongPressMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
      // Marks the press as used up, so the release that follows is not taken for a tap as well.
      held_ = true;
      pressed_ = false;
      update();
      run(onHold_);
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint_(p, rect(), pressed_);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::RightButton) {
      // Runs on the press itself and leaves pressed_ alone, so releasing the right button does
      // nothing more.
      if (onHold_) run(onHold_);
      return;
    }
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    held_ = false;
    // Without a hold action the timer never starts, and a press of any length still ends as a tap.
    if (onHold_) hold_.start();
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    hold_.stop();
    // A tap needs a left press that began on this cell, was not turned into a hold, and ends
    // inside it; sliding off before letting go cancels it.
    const bool tap =
        pressed_ && !held_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    update();
    if (tap) run(onTap_);
  }

 private:
  // The pending call is bound to the parent row, not to the cell. It therefore survives the cell's
  // deletion in a rebuild, but is dropped when the row goes with the strip, whose pointer the
  // actions capture.
  void run(const std::function<void()>& action) {
    if (!action) return;
    // The action may rebuild the strip and delete this cell: it runs on a copy, after the
    // event is done with the cell.
    QTimer::singleShot(0, parentWidget(), [action] { catchAll("suggestion", action); });
  }

  Paint paint_;
  std::function<void()> onTap_;
  std::function<void()> onHold_;
  QTimer hold_;
  bool pressed_ = false;
  bool held_ = false;
};

// Turns vertical wheel turns into sideways scrolling, as a one-row strip expects.
class SidewaysScroll final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  void wheelEvent(QWheelEvent* event) override {
    // A real sideways turn wins over a vertical one. One usual notch of 120 moves the row by 60
    // pixels, and turning down (negative) moves towards its end; the scroll bar limits the value
    // to its range.
    const int delta = event->angleDelta().x() != 0 ? event->angleDelta().x() : event->angleDelta().y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta / 2);
    // Accepted even when the row is already at its end, so the turn does not go on to scroll a
    // parent.
    event->accept();
  }
};

}  // namespace

EmojiStickerSuggestions::EmojiStickerSuggestions(ProviderContainer& container, QTextEdit* input, std::int64_t chatId,
                                                 std::function<void(StickerPtr)> sendSticker, QWidget* parent)
    : QWidget(parent), container_(container), input_(input), chatId_(chatId), sendSticker_(std::move(sendSticker)) {
  setObjectName(QStringLiteral("emoji_sticker_suggestions"));
  // Read once: the strip keeps using this account for its whole life.
  account_ = container_.read(accountProvider);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new SidewaysScroll(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  row_ = new QWidget(scroll_);
  row_->setAutoFillBackground(false);
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(6, 4, 6, 4);
  rowLayout_->setSpacing(4);
  // The row takes exactly the size its cells ask for, so it can grow wider than the viewport and
  // be scrolled instead of squeezed.
  rowLayout_->setSizeConstraint(QLayout::SetFixedSize);
  scroll_->setWidget(row_);
  // The scroll area fills its widget's background; the strip paints its own.
  row_->setAutoFillBackground(false);
  layout->addWidget(scroll_);
  hide();
  if (input_ != nullptr) {
    // Both signals are needed, since moving the cursor alone can change the key. When one
    // keystroke fires both, the second call finds the same key and returns.
    connect(input_, &QTextEdit::textChanged, this, [this] { catchAll("suggestions", [this] { onText(); }); });
    connect(input_, &QTextEdit::cursorPositionChanged, this, [this] { catchAll("suggestions", [this] { onText(); }); });
  }
  followTexts(this, [this] { rebuild(); });
}

EmojiStickerSuggestions::~EmojiStickerSuggestions() { timer_.reset(); }

QString EmojiStickerSuggestions::keyFor(const QString& text, int cursor) {
  const QString trimmed = text.trimmed();
  // Eight code points take at most sixteen UTF-16 units.
  if (!trimmed.isEmpty() && trimmed.size() <= 16 && onlyEmoji().match(trimmed).hasMatch()) {
    // Tested first and without regard to the cursor, because here the whole text is what counts.
    return QStringLiteral("s:") + trimmed;
  }
  const QStringView whole(text);
  // Only the text up to the cursor is searched: in "say :cat" with the cursor at 7 the key is
  // "e:ca".
  const QStringView before = cursor >= 0 && cursor <= whole.size() ? whole.left(cursor) : whole;
  const QStringView word = lastWord(before);
  if (const QRegularExpressionMatch m = emojiQuery().match(word); m.hasMatch()) {
    return QStringLiteral("e:") + m.captured(1);
  }
  if (const QRegularExpressionMatch m = hashtagQuery().match(word); m.hasMatch()) {
    return QStringLiteral("h:") + m.captured(1);
  }
  return {};
}

void EmojiStickerSuggestions::onText() {
  if (input_ == nullptr) return;
  const QString key = keyFor(input_->toPlainText(), input_->textCursor().position());
  // The same key leaves a pending load running rather than restarting its delay, and does not ask
  // again for what was already answered.
  if (key == key_) return;
  // From here on, a load still waiting for an answer to the former key fails its check and changes
  // nothing.
  key_ = key;
  timer_.reset();
  // No key empties the strip at once. With a new key the former suggestions stay in view until its
  // answer arrives, so the row does not flicker between keystrokes.
  if (key_.isEmpty()) {
    stickers_.clear();
    animated_.reset();
    emojis_.clear();
    hashtags_.clear();
    rebuild();
    return;
  }
  timer_ = account_->clock().singleShot(kLoadDelay, this, [this, key] { spawn(load(key), "suggestions"); });
}

QString EmojiStickerSuggestions::languageCode() const {
  try {
    return container_.read(settingsProvider).localeCode;
  } catch (...) {
    return QStringLiteral("uz");  // no settings in this window: the default
  }
}

QCoro::Task<void> EmojiStickerSuggestions::load(QString key) {
  // The strip can be deleted while a request is awaited. The guard, the account and the values
  // below live in the coroutine's frame, so they stay usable after each wait.
  QPointer<EmojiStickerSuggestions> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  // Drops the two-character prefix: "e:cat" asks for "cat".
  const std::string value = key.mid(2).toStdString();
  const std::vector<std::string> languages{languageCode().toStdString()};
  try {
    if (key.startsWith(QLatin1String("h:"))) {
      auto asking = account->send(td_api::SearchHashtags(value, kHashtagLimit));
      const auto found = co_await asking;
      // The order matters: key_ is a member and may be read only once the strip is known to exist.
      if (self.isNull() || key_ != key) co_return;
      QStringList tags;
      for (const std::string& tag : found->hashtags) {
        // The tag already typed in full is left out, as it would offer nothing new.
        if (tag != value) tags.push_back(QString::fromStdString(tag));
      }
      hashtags_ = tags;
      stickers_.clear();
      animated_.reset();
      emojis_.clear();
    } else if (key.startsWith(QLatin1String("s:"))) {
      auto asking = account->send(
          td_api::GetStickers(value, chatId, std::make_shared<td_api::StickerTypeRegular>(), kStickerLimit));
      const auto found = co_await asking;
      StickerPtr animated;
      // Has its own handler so that a text without an animated form still gets its stickers. A
      // failure of the sticker request itself goes to the outer handler instead.
      try {
        auto animating = account->send(td_api::GetAnimatedEmoji(value));
        const auto answer = co_await animating;
        if (answer) animated = answer->sticker;
      } catch (const TdException&) {
        // No animated form of this text.
      }
      // Checked after the last wait. Nothing suspends between here and the rebuild, so the lists
      // change together and the strip cannot vanish halfway.
      if (self.isNull() || key_ != key) co_return;
      stickers_ = found->stickers;
      animated_ = animated;
      emojis_.clear();
      hashtags_.clear();
    } else if (key.startsWith(QLatin1String("e:"))) {
      // Both go out before either is awaited.
      auto searching = account->send(td_api::SearchEmojis(value, languages));
      auto keywords = account->send(td_api::GetKeywordEmojis(value, languages));
      const auto byKeyword = co_await keywords;
      const auto found = co_await searching;
      if (self.isNull() || key_ != key) co_return;
      QStringList emojis;
      auto add = [&emojis](const std::string& emoji) {
        const QString e = QString::fromStdString(emoji);
        if (!e.isEmpty() && !emojis.contains(e)) emojis.push_back(e);
      };
      // Keyword matches come first and search results after them, each emoji keeping its first
      // place: A, B followed by B, C gives A, B, C.
      for (const std::string& emoji : byKeyword->emojis) add(emoji);
      for (const auto& keyword : found->emojiKeywords) {
        if (keyword) add(keyword->emoji);
      }
      emojis_ = emojis;
      stickers_.clear();
      animated_.reset();
      hashtags_.clear();
    } else {
      co_return;
    }
  } catch (const TdException& e) {
    // A failed load leaves the lists and the cells as they were, and key_ too, so the request is
    // repeated only after the key has changed.
    debugLog(std::string("suggestions failed: ") + e.what());
    co_return;
  }
  rebuild();
}

void EmojiStickerSuggestions::replaceWord(const QString& marker, const QString& replacement) {
  if (input_ == nullptr) return;
  const QString text = input_->toPlainText();
  const int cursor = std::clamp(input_->textCursor().position(), 0, int(text.size()));
  // With "see :cat" and the cursor at 8, the colon is found at 4 and positions 4 to 8 are
  // replaced. An emoji of two UTF-16 units then leaves the cursor at 6.
  const int at = int(QStringView(text).left(cursor).lastIndexOf(marker));
  // Taps run a little after the event, so the marker may be gone by now; the text is then left
  // alone.
  if (at < 0) return;
  QTextCursor edit(input_->document());
  edit.setPosition(at);
  edit.setPosition(cursor, QTextCursor::KeepAnchor);
  // Replacing the selection fires the input's signals, so onText runs again. When ":cat" was the
  // whole text, the lone emoji left behind becomes an "s:" key and stickers are loaded next.
  edit.insertText(replacement);
  // textCursor() returns a copy, so the new position counts only once it is set back on the input.
  QTextCursor placed = input_->textCursor();
  placed.setPosition(at + int(replacement.size()));
  input_->setTextCursor(placed);
}

void EmojiStickerSuggestions::pickEmoji(const QString& emoji) { replaceWord(QStringLiteral(":"), emoji); }

void EmojiStickerSuggestions::pickHashtag(const QString& tag) {
  // The trailing space ends the word, so the next key is empty and the strip closes instead of
  // suggesting tags for the one just picked.
  replaceWord(QStringLiteral("#"), QStringLiteral("#") + tag + QLatin1Char(' '));
}

void EmojiStickerSuggestions::pickSticker(const StickerPtr& sticker) {
  if (!sticker) return;
  // The account and the callback are copied first because clearing the input and sending both run
  // code outside this method, which may end the strip. No member is touched after the clear.
  const std::shared_ptr<TelegramAccount> account = account_;
  auto send = sendSticker_;
  // The text was only the emoji the sticker stands for.
  if (input_ != nullptr) input_->clear();
  if (send) send(sticker);
  // Only a sticker with a remote id can be added to the recent ones. This happens after sending,
  // and its failure does not affect the sticker sent.
  if (sticker->sticker && sticker->sticker->remote && !sticker->sticker->remote->id.empty()) {
    auto remote = std::make_shared<td_api::InputFileRemote>();
    remote->id = sticker->sticker->remote->id;
    spawnIgnoringFailure(unanswered(account->send(td_api::AddRecentSticker(remote, false))));
  }
}

void EmojiStickerSuggestions::hideAnimated() {
  // Only the cell goes; key_ stays, so the animated form returns when a later load brings it. The
  // strip hides if nothing else is left.
  animated_.reset();
  rebuild();
}

void EmojiStickerSuggestions::removeHashtag(const QString& tag) {
  spawnIgnoringFailure(unanswered(account_->send(td_api::RemoveRecentHashtag(tag.toStdString()))));
  // The chip goes at once, without waiting for the server's answer.
  hashtags_.removeAll(tag);
  rebuild();
}

std::vector<QWidget*> EmojiStickerSuggestions::cells() const {
  std::vector<QWidget*> out;
  for (int i = 0; i < rowLayout_->count(); ++i) {
    if (QWidget* w = rowLayout_->itemAt(i)->widget()) out.push_back(w);
  }
  return out;
}

void EmojiStickerSuggestions::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Theme& theme = themeOf(this);
  const QColor fill =
      theme.scheme.surfaceContainerHighest.isValid() ? theme.scheme.surfaceContainerHighest : theme.page;
  p.fillRect(rect(), fill);
}

void EmojiStickerSuggestions::rebuild() {
  // Taking an item out of the layout makes its cell disappear from cells() immediately, while the
  // widget is deleted later, when no event of its own can still be running. The layout item
  // belongs to the caller after takeAt.
  while (QLayoutItem* item = rowLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (isEmpty()) {
    hide();
    if (onChanged_) onChanged_();
    return;
  }
  const bool tall = !stickers_.empty() || animated_;
  // Stickers need the tall strip: 76 less the row's margins of 4 above and below leaves their 68.
  // Text cells get 48 - 8 = 40 in the same way.
  setFixedHeight(tall ? kStickerHeight : kTextHeight);
  const QSize stickerBox(kStickerSize, kStickerSize);
  // Paints just the pressed background; the sticker is drawn by the thumb lying on the cell.
  auto stickerPaint = [this](QPainter& p, const QRect& box, bool pressed) {
    if (!pressed) return;
    p.setPen(Qt::NoPen);
    p.setBrush(themeOf(this).selection.selection);
    p.drawRoundedRect(QRectF(box), 8, 8);
  };
  auto addSticker = [&](const StickerPtr& sticker, std::function<void()> tap) {
    auto* cell = new SuggestionCell(stickerBox, stickerPaint, std::move(tap), {}, row_);
    cell->setObjectName(QStringLiteral("suggested_sticker"));
    auto* thumb = new StickerThumb(container_, sticker, cell);
    // Lets presses through to the cell below, which would otherwise never see a tap on its
    // sticker.
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    thumb->setGeometry(QRect(QPoint(2, 2), stickerBox - QSize(4, 4)));
    rowLayout_->addWidget(cell);
  };
  if (animated_) {
    addSticker(animated_, [this] { hideAnimated(); });
    // The cell just added is last in the layout, so this renames the animated one.
    cells().back()->setObjectName(QStringLiteral("animated_emoji"));
  }
  for (const StickerPtr& sticker : stickers_) {
    addSticker(sticker, [this, sticker] { pickSticker(sticker); });
  }
  const Theme& theme = themeOf(this);
  const QFont emojiFont = [&] {
    QFont f = theme.font(26);
    // The colour font comes first, with the theme's own family as the fallback for characters it
    // lacks.
    f.setFamilies({QStringLiteral("Noto Color Emoji"), f.family()});
    return f;
  }();
  const QFontMetrics emojiMetrics(emojiFont);
  for (const QString& emoji : emojis_) {
    const QSize size(emojiMetrics.horizontalAdvance(emoji) + 12, kTextHeight - 8);
    auto* cell = new SuggestionCell(
        size,
        [this, emoji, emojiFont](QPainter& p, const QRect& box, bool pressed) {
          if (pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(themeOf(this).selection.selection);
            p.drawRoundedRect(QRectF(box), 8, 8);
          }
          // The font and the text are captured by value, since painting happens long after rebuild
          // has returned.
          p.setFont(emojiFont);
          p.drawText(box, Qt::AlignCenter, emoji);
        },
        [this, emoji] { pickEmoji(emoji); }, {}, row_);
    cell->setObjectName(QStringLiteral("suggested_emoji"));
    cell->setToolTip(plainToolTip(emoji));
    rowLayout_->addWidget(cell);
  }
  const QFont chipFont = theme.font(theme.typography.labelLarge.size, QFont::Medium);
  const QFontMetrics chipMetrics(chipFont);
  for (const QString& tag : hashtags_) {
    const QString label = QStringLiteral("#") + tag;
    constexpr int kPadding = 3;
    // Leaves 12 pixels on each side of the label: a text 50 wide makes a chip of 74.
    const QSize size(chipMetrics.horizontalAdvance(label) + 2 * (kPadding + 9), 32);
    auto* cell = new SuggestionCell(
        size,
        [this, label, chipFont](QPainter& p, const QRect& box, bool pressed) {
          const Theme& t = themeOf(this);
          p.setPen(QPen(t.outline, 1));
          p.setBrush(pressed ? t.selection.selection : t.raised);
          // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside
          // the cell.
          p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
          p.setFont(chipFont);
          p.setPen(t.text);
          p.drawText(box, Qt::AlignCenter, label);
        },
        [this, tag] { pickHashtag(tag); }, [this, tag] { removeHashtag(tag); }, row_);
    cell->setObjectName(QStringLiteral("suggested_hashtag"));
    rowLayout_->addWidget(cell, 0, Qt::AlignVCenter);
  }
  if (!emojis_.isEmpty()) {
    const QString caption = stringsOf(this).t(u"emoji");
    const QFont captionFont = theme.font(12);
    const QSize size(QFontMetrics(captionFont).horizontalAdvance(caption) + 16, kTextHeight - 8);
    // The caption uses a cell without actions, so clicks on it do nothing, and the arrow cursor
    // replaces the hand accordingly.
    auto* cell = new SuggestionCell(
        size,
        [this, caption, captionFont](QPainter& p, const QRect& box, bool) {
          p.setFont(captionFont);
          p.setPen(themeOf(this).hint);
          p.drawText(box.adjusted(8, 0, -8, 0), Qt::AlignCenter, caption);
        },
        {}, {}, row_);
    cell->setObjectName(QStringLiteral("emoji_caption"));
    cell->setCursor(Qt::ArrowCursor);
    rowLayout_->addWidget(cell);
  }
  // Forces the layout now instead of on a later event, so the row has its final size before the
  // strip is shown and onChanged_ runs.
  rowLayout_->activate();
  row_->adjustSize();
  show();
  update();
  if (onChanged_) onChanged_();
}

}  // namespace norvel
