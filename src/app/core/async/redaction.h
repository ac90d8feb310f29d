#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace norvel {

// The text with every secret it may quote replaced by "[REDACTED]", in this order:
//  - the value after a secret's name ("password: x", "Token=abc", "\"api_hash\": \"…\"",
//    "Authorization: Bearer …", "X-Admin-Key: …"; names in any case, also inside longer
//    names): the name, the separator and any quotation marks stay, the value up to white space,
//    a quotation mark, "," or "}" goes; after the scheme word "Bearer" or "Basic" the
//    credential goes;
//  - a bearer token anywhere, whole up to white space, a quotation mark, "," or "}" ("bearer
//    abc123" keeps "bearer ");
//  - 9 to 15 digits ending a word, with an optional "+" that stays (phone numbers, user ids);
//    of a longer run the last 15 go;
//  - a whole word of 32 or more hexadecimal digits (keys, hashes).
// A text without such parts comes back unchanged. The patterns are compiled once; thread-safe.
QString redactSecrets(const QString& text);
std::string redactSecrets(std::string_view text);

}  // namespace norvel
