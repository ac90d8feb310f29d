#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <memory>
#include <vector>

// The conversions between rich messages and text that the composer's writing tools use. Plain
// functions; UI thread or any other.
namespace norvel {

// A rich message to be made from Markdown text: the text unchanged, no media, left to right,
// with automatic blocks.
std::shared_ptr<const td_api::InputRichMessage> richInputFromText(const QString& text);

// Page blocks written as Markdown, one empty line between blocks: titles and headers as "# ",
// subtitles, subheaders and section headings as "## ", pull quotes and block quotes with "> ",
// code in fences, lists as "- " (check boxes "- [x]" and "- [ ]"), dividers as "---";
// paragraphs and footers without a mark. Bold, italic, strikethrough, spoiler, code and links
// keep their marks; every character of a text that Markdown would read as a mark is escaped
// (escapeMarkdown), and so is a link's address (markdownLinkAddress), so the text reads back as
// it was shown. Media, tables, embeds and every other block are left out.
QString richToMarkdown(const std::vector<std::shared_ptr<const td_api::PageBlock>>& blocks);

// What sending a rich message that is shown sends: the shown blocks themselves as input page
// blocks when every one of them (nested ones too) has an input form with the same content,
// else the Markdown of richToMarkdown; the draft is cleared.
std::shared_ptr<const td_api::InputMessageRichMessage> richSendContent(const td_api::RichMessage& shown);

}  // namespace norvel
