// Opens "chat.screen" (a comment: not a use).
#include "app/routes/chat.h"

/* "chat.search" in a block comment
   spanning lines */
void a() {
  open(routes::chat::Screen{});
  open(QStringLiteral("chat.search"));
  open(R"(chat.screen)");
  open("chat.unknown");
  const char quote = '"';
  open(u"chat.screen");
}
