#pragma once

#include <QString>

// Where the messaging network's public links live: one build setting
// (-DNORVEL_PUBLIC_LINK_HOST=…) behind every link the program shows or builds, so the host is
// never written in two places.
namespace norvel {

// The host of public links ("t.me" unless the build says otherwise).
QString publicLinkHost();
// The host and a slash: what comes before a public username in a link.
QString publicLinkPrefix();

}  // namespace norvel
