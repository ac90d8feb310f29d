#pragma once

#include "tdlib_ex/extensions/voice_waveform.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the user types turned into TDLib's formatted text and back, through TDLib's
// synchronous parsers (td_execute, no client or account needed, so they work before sign-in).
// Plain functions for the UI thread. Entity offsets and lengths are UTF-16 code units.
namespace norvel {

// HTML when the text holds one of TDLib's tags and TDLib accepts it; else Markdown when the
// text holds a Markdown marker and TDLib accepts it; else the plain text. A text without any
// tag or marker costs two pattern searches and no TDLib call. Only a failure of the library
// itself during the HTML step reaches the caller.
std::shared_ptr<const td_api::FormattedText> formattedText(const std::string& text);
// The text unchanged, without entities.
std::shared_ptr<const td_api::FormattedText> plainText(const std::string& text);
// The text with Markdown markers around the entities that have one, for editing again. Of
// entities that overlap, only the one that starts first is written; nothing is escaped.
std::string toMarkdown(const td_api::FormattedText& text);
// TDLib's own Markdown form of the text, or the bare text when TDLib gives none.
std::string markdownOf(const td_api::FormattedText& text);
// The text with the links, mentions and the like that TDLib finds in it.
std::shared_ptr<const td_api::FormattedText> linkified(const std::string& text);
// The indexes of `strings` whose words begin with the words of `query`, as TDLib finds them;
// nothing when TDLib gives no answer.
std::optional<std::set<std::int64_t>> prefixMatches(const std::vector<std::string>& strings, const std::string& query);

// A link's address as it goes between Markdown's "(" and ")": "(", ")" and white space
// percent-encoded, so that the address cannot end early; everything else as typed.
QString markdownLinkAddress(const QString& address);
// A text that Markdown reads back as itself: a backslash before every character that could
// start or end a mark (\ * _ ~ | ` [ ] ( ) # > -).
QString escapeMarkdown(const QString& text);

using td_api::decodeWaveform;
using td_api::encodeWaveform;

}  // namespace norvel
