#include "app/core/network_links.h"

#ifndef NORVEL_PUBLIC_LINK_HOST
#define NORVEL_PUBLIC_LINK_HOST "t.me"
#endif

namespace norvel {

QString publicLinkHost() { return QStringLiteral(NORVEL_PUBLIC_LINK_HOST); }

QString publicLinkPrefix() { return publicLinkHost() + QLatin1Char('/'); }

}  // namespace norvel
