/*
 * Turns the page blocks of a rich message into something that can be sent or edited, by two
 * separate recursive walks. One walk writes Markdown text: blockMarkdown picks the form of a block
 * and markdownText that of the runs inside it. The other, inputBlock with inputBlocks, rebuilds
 * blocks as input blocks and gives up at the first one that has no such form. richSendContent
 * tries the rebuilding first and falls back on the Markdown walk, wrapped by richInputFromText.
 * Nothing is kept between calls.
 */
#include "app/features/rich/rich_markdown.h"

#include "app/state/actions/text_conversion.h"
#include "tdlib_ex/td_api.h"

#include <QStringList>

namespace norvel {

namespace {

using BlockPtr = std::shared_ptr<const td_api::PageBlock>;
using InputBlockPtr = std::shared_ptr<const td_api::InputPageBlock>;

// Checked downcast by TDLib type id, which names one concrete class, so the static_cast is valid
// whenever the ids agree. Null, or an object of another class, gives null, which lets inputBlock
// try one kind after another.
template <typename T>
const T* as(const td_api::TdObject* object) {
  return object != nullptr && object->getId() == T::ID ? static_cast<const T*>(object) : nullptr;
}

// The Markdown of a rich text. In code (`code`) nothing is a mark: the runs go as they are,
// without marks of their own and unescaped.
QString markdownText(const td_api::RichText* text, bool code = false);

// Puts the same mark on both sides of the inner text: a bold run holding "a" becomes "**a**". In
// code the marks are dropped for the whole subtree, because the flag is passed down, and the
// result is just "a".
QString wrapped(const char* mark, const std::shared_ptr<const td_api::RichText>& inner, bool code) {
  if (code) return markdownText(inner.get(), true);
  const QString m = QString::fromLatin1(mark);
  return m + markdownText(inner.get()) + m;
}

// Walks the tree of runs from the outside in, each level adding its own marks around what the
// level below returns. A null text gives an empty string, so callers need not check before they
// call.
QString markdownText(const td_api::RichText* text, bool code) {
  if (text == nullptr) return {};
  switch (text->getId()) {
    case td_api::RichTexts::ID: {
      QString out;
      // The parts are joined with nothing between them, since the spaces belong to the plain runs
      // themselves.
      for (const auto& part : static_cast<const td_api::RichTexts*>(text)->texts) out += markdownText(part.get(), code);
      return out;
    }
    case td_api::RichTextPlain::ID: {
      QString plain = QString::fromStdString(static_cast<const td_api::RichTextPlain*>(text)->text);
      // Escaping happens only here, at the leaves. Done any higher up, it would also escape the
      // marks that wrapped() and the link case have added.
      return code ? plain : escapeMarkdown(plain);
    }
    case td_api::RichTextBold::ID:
      return wrapped("**", static_cast<const td_api::RichTextBold*>(text)->text, code);
    case td_api::RichTextItalic::ID:
      return wrapped("__", static_cast<const td_api::RichTextItalic*>(text)->text, code);
    case td_api::RichTextStrikethrough::ID:
      return wrapped("~~", static_cast<const td_api::RichTextStrikethrough*>(text)->text, code);
    case td_api::RichTextSpoiler::ID:
      return wrapped("||", static_cast<const td_api::RichTextSpoiler*>(text)->text, code);
    case td_api::RichTextFixed::ID:
      return wrapped("`", static_cast<const td_api::RichTextFixed*>(text)->text, code);
    case td_api::RichTextUrl::ID: {
      const auto* url = static_cast<const td_api::RichTextUrl*>(text);
      // Code shows a link as its label alone; brackets and an address would appear there as
      // literal characters.
      if (code) return markdownText(url->text.get(), true);
      // The label goes through the recursion, so it is escaped and may carry marks of its own,
      // while the address has its own escaping: the two have different special characters.
      return u'[' + markdownText(url->text.get()) + QStringLiteral("](") +
             markdownLinkAddress(QString::fromStdString(url->url)) + u')';
    }
    // This kind and the next three have no mark here: the wrapper is dropped and the text inside
    // it kept, with any marks nested deeper.
    case td_api::RichTextUnderline::ID:
      return markdownText(static_cast<const td_api::RichTextUnderline*>(text)->text.get(), code);
    case td_api::RichTextMarked::ID:
      return markdownText(static_cast<const td_api::RichTextMarked*>(text)->text.get(), code);
    case td_api::RichTextPhoneNumber::ID:
      return markdownText(static_cast<const td_api::RichTextPhoneNumber*>(text)->text.get(), code);
    case td_api::RichTextEmailAddress::ID:
      return markdownText(static_cast<const td_api::RichTextEmailAddress*>(text)->text.get(), code);
    // Any other kind of run adds nothing to the text around it.
    default:
      return {};
  }
}

// Declared ahead because lists and blocks call each other: an item holds blocks, and a block may
// be a list.
QString blockMarkdown(const td_api::PageBlock* block);

// Writes one entry for each item, with the item's blocks joined by a space, so an item of two
// paragraphs "a" and "b" becomes "- a b". The item's own number or label is not used; only its
// check box changes the mark.
QString listMarkdown(const td_api::PageBlockList& list) {
  QStringList lines;
  for (const auto& item : list.items) {
    if (item == nullptr) continue;
    const QString mark = !item->hasCheckbox ? QStringLiteral("-")
                         : item->isChecked  ? QStringLiteral("- [x]")
                                            : QStringLiteral("- [ ]");
    QStringList parts;
    for (const auto& inner : item->blocks) parts.append(blockMarkdown(inner.get()));
    lines.append(mark + u' ' + parts.join(u' '));
  }
  return lines.join(u'\n');
}

// Gives the Markdown of one block without a line break after it; the caller chooses the separator.
// An empty result means that the block is null, has no text or has no Markdown form, and
// richToMarkdown relies on that to leave it out.
QString blockMarkdown(const td_api::PageBlock* block) {
  if (block == nullptr) return {};
  const auto heading = [](const char* mark, const std::shared_ptr<const td_api::RichText>& text) -> QString {
    return QString::fromLatin1(mark) + markdownText(text.get());
  };
  switch (block->getId()) {
    case td_api::PageBlockTitle::ID:
      return heading("# ", static_cast<const td_api::PageBlockTitle*>(block)->title);
    case td_api::PageBlockHeader::ID:
      return heading("# ", static_cast<const td_api::PageBlockHeader*>(block)->header);
    case td_api::PageBlockSubtitle::ID:
      return heading("## ", static_cast<const td_api::PageBlockSubtitle*>(block)->subtitle);
    case td_api::PageBlockSubheader::ID:
      return heading("## ", static_cast<const td_api::PageBlockSubheader*>(block)->subheader);
    case td_api::PageBlockSectionHeading::ID:
      return heading("## ", static_cast<const td_api::PageBlockSectionHeading*>(block)->text);
    case td_api::PageBlockPullQuote::ID:
      return heading("> ", static_cast<const td_api::PageBlockPullQuote*>(block)->text);
    case td_api::PageBlockPreformatted::ID: {
      // Inside a fence nothing is a mark: the code goes as it is.
      const auto* code = static_cast<const td_api::PageBlockPreformatted*>(block);
      const QString body = markdownText(code->text.get(), true);
      return QStringLiteral("```") + QString::fromStdString(code->language) + u'\n' + body + QStringLiteral("\n```");
    }
    case td_api::PageBlockParagraph::ID:
      return markdownText(static_cast<const td_api::PageBlockParagraph*>(block)->text.get());
    case td_api::PageBlockFooter::ID:
      return markdownText(static_cast<const td_api::PageBlockFooter*>(block)->footer.get());
    case td_api::PageBlockList::ID:
      return listMarkdown(*static_cast<const td_api::PageBlockList*>(block));
    case td_api::PageBlockDivider::ID:
      return QStringLiteral("---");
    case td_api::PageBlockBlockQuote::ID: {
      QStringList lines;
      for (const auto& inner : static_cast<const td_api::PageBlockBlockQuote*>(block)->blocks) {
        lines.append(QStringLiteral("> ") + blockMarkdown(inner.get()));
      }
      return lines.join(u'\n');
    }
    default:
      return {};
  }
}

// The input form of a shown block with the same content; null when it has none (media, which
// would have to be uploaded again, and the blocks of articles).
InputBlockPtr inputBlock(const BlockPtr& block);

// All or nothing: the first block without an input form ends the walk with false. By then `out`
// may already hold the blocks before it, so a caller must not use it after false. An empty list
// succeeds and adds nothing.
bool inputBlocks(const std::vector<BlockPtr>& blocks, std::vector<InputBlockPtr>& out) {
  for (const auto& block : blocks) {
    InputBlockPtr input = inputBlock(block);
    if (input == nullptr) return false;
    out.push_back(std::move(input));
  }
  return true;
}

// Each test matches one exact type, so their order does not matter. A block whose required text is
// missing gives null just like an unsupported kind, and null travels up: one photo inside a quote
// inside a list makes the whole list null, and richSendContent then sends Markdown.
InputBlockPtr inputBlock(const BlockPtr& block) {
  const td_api::PageBlock* b = block.get();
  if (b == nullptr) return nullptr;
  if (const auto* p = as<td_api::PageBlockParagraph>(b)) {
    return p->text ? std::make_shared<td_api::InputPageBlockParagraph>(p->text) : nullptr;
  }
  if (const auto* f = as<td_api::PageBlockFooter>(b)) {
    return f->footer ? std::make_shared<td_api::InputPageBlockFooter>(f->footer) : nullptr;
  }
  if (const auto* t = as<td_api::PageBlockThinking>(b)) {
    return t->text ? std::make_shared<td_api::InputPageBlockThinking>(t->text) : nullptr;
  }
  if (const auto* h = as<td_api::PageBlockSectionHeading>(b)) {
    // The heading keeps its size here, whereas the Markdown walk writes every section heading as
    // "## ".
    return h->text ? std::make_shared<td_api::InputPageBlockSectionHeading>(h->text, h->size) : nullptr;
  }
  if (const auto* c = as<td_api::PageBlockPreformatted>(b)) {
    return c->text ? std::make_shared<td_api::InputPageBlockPreformatted>(c->text, c->language) : nullptr;
  }
  if (const auto* q = as<td_api::PageBlockPullQuote>(b)) {
    // Only the text is required. The credit is handed on as it is, here and in the other quotes.
    return q->text ? std::make_shared<td_api::InputPageBlockPullQuote>(q->text, q->credit) : nullptr;
  }
  if (const auto* q = as<td_api::PageBlockExpandableBlockQuote>(b)) {
    return q->text ? std::make_shared<td_api::InputPageBlockExpandableBlockQuote>(q->text, q->credit) : nullptr;
  }
  // A divider has no content, so one shared instance serves for all of them.
  if (as<td_api::PageBlockDivider>(b)) return td_api::InputPageBlockDivider::instance();
  if (const auto* a = as<td_api::PageBlockAnchor>(b)) return std::make_shared<td_api::InputPageBlockAnchor>(a->name);
  if (const auto* m = as<td_api::PageBlockMathematicalExpression>(b)) {
    return std::make_shared<td_api::InputPageBlockMathematicalExpression>(m->expression);
  }
  if (const auto* r = as<td_api::PageBlockButtonRow>(b)) {
    return std::make_shared<td_api::InputPageBlockButtonRow>(r->buttons, r->align);
  }
  if (const auto* q = as<td_api::PageBlockBlockQuote>(b)) {
    std::vector<InputBlockPtr> inner;
    // The recursion covers any depth; a failure further down drops this quote as a whole instead
    // of sending it with a gap.
    if (!inputBlocks(q->blocks, inner)) return nullptr;
    return std::make_shared<td_api::InputPageBlockBlockQuote>(std::move(inner), q->credit);
  }
  if (const auto* d = as<td_api::PageBlockDetails>(b)) {
    std::vector<InputBlockPtr> inner;
    if (d->header == nullptr || !inputBlocks(d->blocks, inner)) return nullptr;
    return std::make_shared<td_api::InputPageBlockDetails>(d->header, std::move(inner), d->isOpen);
  }
  if (const auto* l = as<td_api::PageBlockList>(b)) {
    std::vector<std::shared_ptr<const td_api::InputPageBlockListItem>> items;
    // A null item makes the list fail, unlike in listMarkdown, which skips it: this form has to
    // hold the same content or not be used.
    for (const auto& item : l->items) {
      std::vector<InputBlockPtr> inner;
      // The label is the shown number or bullet, which the input list makes itself.
      if (item == nullptr || !inputBlocks(item->blocks, inner)) return nullptr;
      // The value and type go along with the item, because the input list numbers its items from
      // them and not from the label.
      items.push_back(std::make_shared<td_api::InputPageBlockListItem>(std::move(inner), item->hasCheckbox,
                                                                       item->isChecked, item->value, item->type));
    }
    return std::make_shared<td_api::InputPageBlockList>(std::move(items));
  }
  // Whatever has no case above ends here, titles and subtitles among them, though those do have a
  // Markdown form.
  return nullptr;
}

}  // namespace

// The false is the direction, the true asks for automatic blocks. The text must already be
// Markdown: nothing is escaped here.
std::shared_ptr<const td_api::InputRichMessage> richInputFromText(const QString& text) {
  auto source = std::make_shared<td_api::RichMessageSourceMarkdown>(
      text.toStdString(), std::vector<std::shared_ptr<const td_api::InputRichMessageMedia>>{});
  return std::make_shared<td_api::InputRichMessage>(std::move(source), false, true);
}

QString richToMarkdown(const std::vector<BlockPtr>& blocks) {
  QStringList parts;
  for (const auto& block : blocks) {
    QString part = blockMarkdown(block.get());
    // Leaving out empty parts keeps the spacing even: paragraph "a", a photo and paragraph "b"
    // give "a", one empty line and "b", not three line breaks more.
    if (!part.isEmpty()) parts.append(std::move(part));
  }
  return parts.join(QStringLiteral("\n\n"));
}

std::shared_ptr<const td_api::InputMessageRichMessage> richSendContent(const td_api::RichMessage& shown) {
  std::vector<InputBlockPtr> blocks;
  // A message without blocks takes the Markdown way with an empty text, since inputBlocks would
  // succeed on it and yield an empty block source.
  if (!shown.blocks.empty() && inputBlocks(shown.blocks, blocks)) {
    auto source = std::make_shared<td_api::RichMessageSourceBlocks>(std::move(blocks));
    // The blocks are already given one by one, so automatic blocks are off, and the direction is
    // that of the shown message.
    return std::make_shared<td_api::InputMessageRichMessage>(
        std::make_shared<td_api::InputRichMessage>(std::move(source), shown.isRtl, false), true);
  }
  return std::make_shared<td_api::InputMessageRichMessage>(richInputFromText(richToMarkdown(shown.blocks)), true);
}

}  // namespace norvel
