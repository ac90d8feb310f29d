// The emoji, hashtag and sticker strip above the composer's input: which key a text gives,
// what each key asks, which answers count, and what a pick writes or sends.
#include "app/features/composer/emoji_sticker_suggestions.h"

#include "composer_window.h"

#include <QScrollArea>

#include <gtest/gtest.h>

namespace norvel::testing::emoji_sticker_suggestions_test {
namespace {

const QString kHeart = QString::fromUtf8("\u2764\uFE0F");
const QString kFamily = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");  // 5 code points

// A key is a one-letter kind, a colon and the text to ask for: "e:" for an emoji keyword, "h:" for
// a hashtag, "s:" for a text that may stand for a sticker. An empty key means there is nothing to
// offer. A keyword needs two characters after its colon where a hashtag needs one, and both must
// open the text or follow white space.
TEST(EmojiStickerSuggestionsKey, TheTextAndTheCursorChooseTheKey) {
  struct Case {
    QString text;
    int cursor;  // -1: at the end
    QString key;
  };
  // Eight code points are sixteen QString units. The limit on a sticker text counts code points,
  // so this one is just short enough, and neither the string's length nor the number of visible
  // emoji decides.
  const QString eight =
      QString::fromUtf8("\U0001F600\U0001F601\U0001F602\U0001F603\U0001F604\U0001F605\U0001F606\U0001F607");
  // In "see :moon" the colon is at 4, so a cursor at 7 has "mo" between the colon and itself, and
  // the "on" behind it does not count. Where a text holds both a keyword and a hashtag, the word
  // at the cursor wins. White space around a sticker text is left out of the key.
  const Case cases[] = {
      {QStringLiteral(":m"), -1, QString()},
      {QStringLiteral(":mo"), -1, QStringLiteral("e:mo")},
      {QStringLiteral("a:mo"), -1, QString()},
      {QStringLiteral("see :moon"), 7, QStringLiteral("e:mo")},  // inside the keyword
      {QStringLiteral("x\t:mo_1"), -1, QStringLiteral("e:mo_1")},
      {QString::fromUtf8(":луна"), -1, QString::fromUtf8("e:луна")},
      {eight, -1, QStringLiteral("s:") + eight},
      {eight + QString::fromUtf8("\U0001F608"), -1, QString()},  // nine code points
      {kFamily + QString::fromUtf8("\U0001F600\U0001F601\U0001F602"), -1,
       QStringLiteral("s:") + kFamily + QString::fromUtf8("\U0001F600\U0001F601\U0001F602")},
      {kFamily + kFamily, -1, QString()},  // ten code points in two emoji
      {QStringLiteral("  ") + kHeart + QStringLiteral(" "), -1, QStringLiteral("s:") + kHeart},
      {QStringLiteral("?"), -1, QStringLiteral("s:?")},
      {QStringLiteral(":)"), -1, QStringLiteral("s::)")},
      {QStringLiteral("#ne"), -1, QStringLiteral("h:ne")},
      {QStringLiteral("go #n"), -1, QStringLiteral("h:n")},
      {QStringLiteral("a#ne"), -1, QString()},
      {QStringLiteral("#ne "), -1, QString()},
      {QStringLiteral("#ne :mo"), -1, QStringLiteral("e:mo")},
      {QStringLiteral(":mo #ne"), -1, QStringLiteral("h:ne")},
      {QStringLiteral("hello"), -1, QString()},
      {QStringLiteral(":mo"), 99, QStringLiteral("e:mo")},  // a cursor past the end is the end
      {QStringLiteral(":mo"), 1, QString()},
      {QString(), -1, QString()},
  };
  for (const Case& c : cases) {
    // Cursor positions are in QString units, so the end is the string's size and not its number of
    // code points.
    EXPECT_EQ(EmojiStickerSuggestions::keyFor(c.text, c.cursor < 0 ? int(c.text.size()) : c.cursor), c.key)
        << c.text.toStdString() << " @" << c.cursor;
  }
  // The last word of a long text decides as the whole text does.
  const QString longText = QString(4090, QLatin1Char('a')) + QStringLiteral(" :moo");
  EXPECT_EQ(EmojiStickerSuggestions::keyFor(longText, int(longText.size())), QStringLiteral("e:moo"));
  const QString glued = QString(4090, QLatin1Char('a')) + QStringLiteral(":moo");
  // Glued to the letters before it, the colon starts no keyword, even when the word's beginning is
  // thousands of characters back. An implementation that looks at only the tail of the text must
  // not mistake the cut for a word boundary.
  EXPECT_EQ(EmojiStickerSuggestions::keyFor(glued, int(glued.size())), QString());
}

// The remote id is made from the file id, so a test can tell from a request which file was meant.
Json fileJson(std::int32_t id) { return si::file({.id = id, .size = 1000, .remoteId = "remote" + std::to_string(id)}); }

// The sticker's file gets the id 600 + id, so sticker 2 has the file 602 with the remote id
// "remote602".
Json stickerJson(std::int64_t id, const std::string& emoji) {
  return {{"@type", "sticker"},
          {"id", id},
          {"set_id", 7},
          {"width", 512},
          {"height", 512},
          {"emoji", emoji},
          {"format", {{"@type", "stickerFormatWebp"}}},
          {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
          {"thumbnail", nullptr},
          {"sticker", fileJson(std::int32_t(600 + id))}};
}

// Sends are given their answers before the composer opens, so a sticker sent by a tap gets its
// pending message in each test.
struct StripWindow : ComposerWindow {
  std::int64_t chat = 0;
  StripWindow() {
    chat = pickChat("chatTypeBasicGroup");
    acceptSends(chat);
    open(chat);
  }
  // Asked anew each time and not kept in a field: the composer has no strip before the input's
  // first change or while a message is edited.
  EmojiStickerSuggestions* strip() const { return composer->emojiSuggestions(); }
  // Text that a key press cannot make (emoji), written at the cursor as typing would.
  void insert(const QString& text) {
    // textCursor() gives a copy. Inserting through it changes the document, and setting it back
    // leaves the input's own cursor behind the new text.
    QTextCursor cursor = composer->input()->textCursor();
    cursor.insertText(text);
    composer->input()->setTextCursor(cursor);
    quiet(1);
  }
  void set(const QString& text) {
    composer->setText(text);
    quiet(1);
  }
  // Counts across all chats and from the start of the window, so numbers add up over a test;
  // sent() is the one that looks at a single chat.
  int count(const std::string& type) const { return int(td.standIn().requests(0, type).size()); }
  // Emoji, captions, stickers and hashtag chips share one list of cells and are told apart by
  // their object name.
  std::vector<QWidget*> cells(const char* name) const {
    std::vector<QWidget*> out;
    for (QWidget* cell : strip()->cells()) {
      if (cell->objectName() == QLatin1String(name)) out.push_back(cell);
    }
    return out;
  }
  void tap(QWidget* cell, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(cell, button, {}, cell->rect().center());
    quiet();
  }
};

TEST(EmojiStickerSuggestions, AKeywordAsksBothEmojiSearchesWithOneLanguageAfterTheDelay) {
  StripWindow w;
  // The two answers overlap in 🌝. The strip must show 🌙 🌝 🌕: the keyword emoji first, then what
  // the search adds, with the repeated one only once.
  w.td.standIn().on("getKeywordEmojis").answer({{"@type", "emojis"}, {"emojis", {"🌙", "🌝"}}});
  w.td.standIn()
      .on("searchEmojis")
      .answer({{"@type", "emojiKeywords"},
               {"emoji_keywords",
                {{{"@type", "emojiKeyword"}, {"emoji", "🌝"}, {"keyword", "moon"}},
                 {{"@type", "emojiKeyword"}, {"emoji", "🌕"}, {"keyword", "moon"}}}}});
  EXPECT_EQ(w.strip(), nullptr) << "made with the input's first change";
  w.type(QStringLiteral(":m"));
  ASSERT_NE(w.strip(), nullptr);
  // Longer than the delay, so the missing request is due to the key: a single letter after the
  // colon gives none.
  w.wait(400ms);
  EXPECT_EQ(w.count("searchEmojis"), 0);
  w.type(QStringLiteral("o"));
  // Together with the next wait this makes exactly 300 ms since the last letter, which pins the
  // delay from both sides.
  w.wait(299ms);
  EXPECT_EQ(w.count("searchEmojis"), 0) << "not before 300 ms";
  w.wait(1ms);
  ASSERT_EQ(w.count("searchEmojis"), 1);
  ASSERT_EQ(w.count("getKeywordEmojis"), 1);
  for (const char* type : {"searchEmojis", "getKeywordEmojis"}) {
    const Json request = w.td.standIn().lastRequest(type)->request;
    EXPECT_EQ(request["text"], "mo");
    // The language is the app's locale, sent as a list of one.
    EXPECT_EQ(request["input_language_codes"], Json::array({w.settings().localeCode.toStdString()}));
  }
  EXPECT_EQ(w.strip()->emojis(), (QStringList{QString::fromUtf8("🌙"), QString::fromUtf8("🌝"), QString::fromUtf8("🌕")}));
  EXPECT_TRUE(w.strip()->isVisibleTo(w.composer));
  EXPECT_EQ(w.strip()->height(), EmojiStickerSuggestions::kTextHeight);
  EXPECT_EQ(w.cells("suggested_emoji").size(), 3u);
  EXPECT_EQ(w.cells("emoji_caption").size(), 1u);

  // A pick writes the emoji over the colon and the keyword, as one undo step.
  w.tap(w.cells("suggested_emoji")[2]);
  EXPECT_EQ(w.composer->text(), QString::fromUtf8("🌕"));
  // Both the removal of ":mo" and the insertion are undone together; two steps would leave the
  // input empty here.
  w.composer->input()->undo();
  EXPECT_EQ(w.composer->text(), QStringLiteral(":mo"));
}

TEST(EmojiStickerSuggestions, APickInsideAKeywordKeepsItsRest) {
  StripWindow w;
  w.td.standIn().on("getKeywordEmojis").answer({{"@type", "emojis"}, {"emojis", {"🌙"}}});
  w.td.standIn().on("searchEmojis").answer({{"@type", "emojiKeywords"}, {"emoji_keywords", Json::array()}});
  w.set(QStringLiteral("see :moon"));
  QTextCursor cursor = w.composer->input()->textCursor();
  // The cursor moves before any time passes, so when the delay is over the key is the one at
  // position 7, "e:mo", and not the one for the whole word.
  cursor.setPosition(7);
  w.composer->input()->setTextCursor(cursor);
  w.wait(300ms);
  ASSERT_EQ(w.td.standIn().lastRequest("searchEmojis")->request["text"], "mo");
  ASSERT_EQ(w.strip()->emojis().size(), 1);
  w.strip()->pickEmoji(w.strip()->emojis().front());
  // The pick replaces positions 4 to 7, the colon and the part of the keyword before the cursor,
  // and "on" stays.
  EXPECT_EQ(w.composer->text(), QString::fromUtf8("see 🌙on"));
  // The cursor lands behind the emoji and before "on": 4 plus the two units of 🌙 is 6.
  EXPECT_EQ(w.composer->input()->textCursor().position(), 4 + QString::fromUtf8("🌙").size());
}

TEST(EmojiStickerSuggestions, AnEmojiTextAsksStickersAndTheAnimatedEmojiAndATapSendsTheSticker) {
  StripWindow w;
  w.td.standIn()
      .on("getStickers")
      .answer({{"@type", "stickers"}, {"stickers", {stickerJson(1, "❤️"), stickerJson(2, "❤️")}}});
  // The animated emoji's sticker has the id 9, apart from the two found by the search, so its cell
  // cannot be one of theirs.
  w.td.standIn()
      .on("getAnimatedEmoji")
      .answer({{"@type", "animatedEmoji"},
               {"sticker", stickerJson(9, "❤️")},
               {"sticker_width", 512},
               {"sticker_height", 512},
               {"fitzpatrick_type", 0},
               {"sound", nullptr}});
  w.td.standIn().on("addRecentSticker").answer({{"@type", "stickers"}, {"stickers", Json::array()}});
  w.insert(kHeart);
  w.wait(300ms);
  ASSERT_EQ(w.count("getStickers"), 1);
  const Json request = w.td.standIn().lastRequest("getStickers")->request;
  // The query is the text with its presentation selector, unchanged from what was written.
  EXPECT_EQ(request["query"], kHeart.toStdString());
  EXPECT_EQ(request["limit"], 20);
  EXPECT_EQ(int64Of(request["chat_id"]), w.chat);
  EXPECT_EQ(request["sticker_type"]["@type"], "stickerTypeRegular");
  ASSERT_EQ(w.strip()->stickers().size(), 2u);
  ASSERT_NE(w.strip()->animatedEmoji(), nullptr);
  EXPECT_EQ(w.strip()->height(), EmojiStickerSuggestions::kStickerHeight);
  ASSERT_EQ(w.cells("animated_emoji").size(), 1u);
  ASSERT_EQ(w.cells("suggested_sticker").size(), 2u);

  // Hiding the animated emoji must leave the found stickers in place, as the next tap needs the
  // second of them.
  w.tap(w.cells("animated_emoji")[0]);
  EXPECT_EQ(w.strip()->animatedEmoji(), nullptr) << "a tap only hides it";
  EXPECT_EQ(w.count("sendMessage"), 0);

  w.tap(w.cells("suggested_sticker")[1]);
  EXPECT_TRUE(w.composer->text().isEmpty());
  const auto sent = w.sent("sendMessage", w.chat);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["input_message_content"]["@type"], "inputMessageSticker");
  ASSERT_EQ(w.count("addRecentSticker"), 1);
  const Json recent = w.td.standIn().lastRequest("addRecentSticker")->request;
  EXPECT_EQ(recent["sticker"]["@type"], "inputFileRemote");
  // The second cell is sticker 2, whose file is 602. The recent list is given the remote id and
  // not the local file number.
  EXPECT_EQ(recent["sticker"]["id"], "remote602");
  EXPECT_FALSE(recent["is_attached"].get<bool>());
  EXPECT_FALSE(w.strip()->isVisibleTo(w.composer)) << "the emptied input offers nothing";
}

TEST(EmojiStickerSuggestions, AFailedAnimatedEmojiMeansNoneAndAFailedSearchKeepsWhatShows) {
  StripWindow w;
  w.td.standIn().on("getStickers").answer({{"@type", "stickers"}, {"stickers", {stickerJson(1, "?")}}});
  // The two requests of a sticker key fail independently: without an animated emoji the stickers
  // found are still shown.
  w.td.standIn().on("getAnimatedEmoji").fail(404, "Not Found");
  w.type(QStringLiteral("?"));
  w.wait(300ms);
  ASSERT_EQ(w.strip()->stickers().size(), 1u);
  EXPECT_EQ(w.strip()->animatedEmoji(), nullptr);
  w.td.standIn().on("getStickers").fail(500, "INTERNAL");
  // A different text is needed to start a new load. "!" gives the key "s:!", whose search now
  // fails.
  w.set(QStringLiteral("!"));
  w.wait(300ms);
  EXPECT_EQ(w.strip()->stickers().size(), 1u) << "the stickers of before stay";
}

TEST(EmojiStickerSuggestions, AHashtagPickAddsASpaceAndTheTypedTagIsNeverOffered) {
  StripWindow w;
  // The first answer, "ne", is just what was typed and must be dropped; the other two keep their
  // order.
  w.td.standIn().on("searchHashtags").answer({{"@type", "hashtags"}, {"hashtags", {"ne", "news", "new"}}});
  w.td.standIn().on("removeRecentHashtag").fail(400, "WHATEVER");
  w.type(QStringLiteral("#ne"));
  w.wait(300ms);
  ASSERT_EQ(w.count("searchHashtags"), 1);
  EXPECT_EQ(w.td.standIn().lastRequest("searchHashtags")->request["prefix"], "ne");
  EXPECT_EQ(w.td.standIn().lastRequest("searchHashtags")->request["limit"], 10);
  ASSERT_EQ(w.strip()->hashtags(), (QStringList{QStringLiteral("news"), QStringLiteral("new")}));
  auto chips = w.cells("suggested_hashtag");
  ASSERT_EQ(chips.size(), 2u);
  for (QWidget* chip : chips) EXPECT_EQ(chip->y(), chips[0]->y()) << "one line";

  w.tap(chips[0]);
  // The space does more than separate words: "#news " gives no key, so the strip empties after the
  // pick and does not search for the tag just chosen.
  EXPECT_EQ(w.composer->text(), QStringLiteral("#news "));
  EXPECT_TRUE(w.strip()->hashtags().isEmpty());
  EXPECT_FALSE(w.strip()->isVisibleTo(w.composer));
}

TEST(EmojiStickerSuggestions, RemovingTheLastChipLeavesNoRoom) {
  StripWindow w;
  w.td.standIn().on("searchHashtags").answer({{"@type", "hashtags"}, {"hashtags", {"travel"}}});
  // The request to forget the tag fails on purpose. The chip has to go all the same, so its
  // removal may not depend on the answer.
  w.td.standIn().on("removeRecentHashtag").fail(400, "WHATEVER");
  w.type(QStringLiteral("#trav"));
  w.wait(300ms);
  ASSERT_EQ(w.cells("suggested_hashtag").size(), 1u);
  // Taken while the chip is showing, so the comparison below proves that the composer gives the
  // strip's height back and does not just hide the chip.
  const int before = w.composer->sizeHint().height();
  w.tap(w.cells("suggested_hashtag")[0], Qt::RightButton);
  EXPECT_EQ(w.count("removeRecentHashtag"), 1);
  EXPECT_EQ(w.td.standIn().lastRequest("removeRecentHashtag")->request["hashtag"], "travel");
  EXPECT_TRUE(w.strip()->hashtags().isEmpty());
  EXPECT_FALSE(w.composer->suggestionArea()->isVisibleTo(w.composer));
  EXPECT_LT(w.composer->sizeHint().height(), before);
  EXPECT_EQ(w.composer->text(), QStringLiteral("#trav")) << "removing writes nothing";
}

TEST(EmojiStickerSuggestions, OnlyTheCurrentKeysAnswerIsUsed) {
  StripWindow w;
  // Held requests stay open until the test replies to them, which lets it choose the order of the
  // answers.
  w.td.standIn().on("searchHashtags").hold();
  w.type(QStringLiteral("#a"));
  // The full delay passes after each letter, so two loads are under way at once, for "a" and for
  // "ab".
  w.wait(300ms);
  w.type(QStringLiteral("b"));
  w.wait(300ms);
  const auto held = w.td.standIn().requests(0, "searchHashtags");
  ASSERT_EQ(held.size(), 2u);
  // The newer load is answered first. The late answer for "a" then arrives with a result already
  // showing, and must not replace it.
  w.td.standIn().reply(held[1], {{"@type", "hashtags"}, {"hashtags", {"abc"}}});
  w.quiet();
  w.td.standIn().reply(held[0], {{"@type", "hashtags"}, {"hashtags", {"aaa"}}});
  w.quiet();
  EXPECT_EQ(w.strip()->hashtags(), QStringList{QStringLiteral("abc")});

  // Typing fast sends one load, for the last key.
  for (const QChar c : QStringLiteral("cdefghijklmnopqrstu")) {
    // Nineteen letters at 50 ms each take 950 ms, well over the delay. Each letter has to start
    // the delay again, or loads would go out halfway through the word.
    w.type(QString(c));
    w.wait(50ms);
  }
  w.wait(300ms);
  // The two held loads from before plus one for the finished word.
  EXPECT_EQ(w.td.standIn().requests(0, "searchHashtags").size(), 3u);
  EXPECT_EQ(w.td.standIn().lastRequest("searchHashtags")->request["prefix"], "abcdefghijklmnopqrstu");

  // An empty key clears at once, and an answer for the old key changes nothing.
  w.td.standIn().reply(w.td.standIn().requests(0, "searchHashtags")[2], {{"@type", "hashtags"}, {"hashtags", {"x"}}});
  // The reply above is not followed by quiet(), so its continuation gets its turn only in the one
  // inside set(), when the text is already empty.
  w.set(QString());
  EXPECT_TRUE(w.strip()->isEmpty());
}

TEST(EmojiStickerSuggestions, ATextAlreadyThereWaitsForItsNextChange) {
  StripWindow w;
  w.td.standIn().on("getKeywordEmojis").answer({{"@type", "emojis"}, {"emojis", Json::array()}});
  w.td.standIn().on("searchEmojis").answer({{"@type", "emojiKeywords"}, {"emoji_keywords", Json::array()}});
  QTextEdit field;
  // The text is written before the strip exists, so the strip sees no change for it.
  field.setPlainText(QStringLiteral(":moon"));
  // This strip stands alone on a plain field. The composer's own input is never touched in this
  // test, so the requests counted come from here. Being declared after the field, it is destroyed
  // before it.
  EmojiStickerSuggestions strip(*w.container, &field, w.chat, {});
  w.wait(400ms);
  // 400 ms is more than the delay, so an early load would have shown by now.
  EXPECT_EQ(w.count("searchEmojis"), 0);
  EXPECT_TRUE(strip.currentKey().isEmpty());
  QTextCursor end = field.textCursor();
  end.movePosition(QTextCursor::End);
  // The key depends on the cursor, which is still at the start after setPlainText. Without this
  // move the key might be empty even after the change.
  field.setTextCursor(end);
  end.insertText(QStringLiteral("s"));
  w.wait(300ms);
  EXPECT_EQ(w.count("searchEmojis"), 1);
}

TEST(EmojiStickerSuggestions, EditingAMessageHasNoStripAndLeavingEditModeBringsItBack) {
  StripWindow w;
  // Any change creates the strip; without it the null check in edit mode would prove nothing.
  w.type(QStringLiteral("a"));
  ASSERT_NE(w.strip(), nullptr);
  // The message's text is itself a valid keyword, so a strip that was still alive would have
  // something to ask for.
  const Json message =
      si::message({.id = 5, .chatId = w.chat, .senderUserId = w.home.myId(), .isOutgoing = true, .text = ":mo"});
  w.composer->setTargets(nullptr, w.message(message));
  w.quiet();
  EXPECT_EQ(w.strip(), nullptr);
  w.type(QStringLiteral("on"));
  w.wait(400ms);
  EXPECT_EQ(w.count("searchEmojis"), 0);
  w.composer->setTargets(nullptr, nullptr);
  // Checked right away, with no events and no new typing: leaving edit mode itself makes the
  // strip, unlike a fresh composer, which waits for the first change.
  EXPECT_NE(w.strip(), nullptr);
}

}  // namespace
}  // namespace norvel::testing::emoji_sticker_suggestions_test
