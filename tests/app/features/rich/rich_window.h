#pragma once

#include "app/core/async/task_helpers.h"
#include "app/features/links/links_window.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/message_media.h"
#include "app/features/rich/rich_message_screen.h"
#include "app/features/rich/rich_message_view.h"
#include "app/widgets/ui_theme.h"
#include "fixtures/rich_messages.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace norvel::testing {

namespace si = stand_in;
using si::Json;

// TDLib's JSON carries 64-bit integers as text or as numbers.
using stand_in::int64Of;

// The home fixture's account in a window with a page that bubbles are tapped from; rich
// messages are messages of the fixture's second chat.
struct RichWindow : LinksWindow {
  std::unique_ptr<MediaHost> host = std::make_unique<MediaHost>(*w->container);

  explicit RichWindow(QSize size = {480, 800}) : LinksWindow({}, size) {}

  std::shared_ptr<const td_api::Message> message(Json rich, std::int64_t id = 7 << 20) const {
    const Json m = si::message({.id = id,
                                .chatId = w->home.listOrder("main").at(1),
                                .senderUserId = w->home.myId(),
                                .content = fixtures::messageRichMessage(std::move(rich))});
    return td_api::Message::fromJson(m);
  }
  static std::shared_ptr<const td_api::RichMessage> richOf(const td_api::Message& m) {
    return static_cast<const td_api::MessageRichMessage*>(m.content.get())->message;
  }
  MediaContext context() const {
    MediaContext c;
    c.strings = w->scope->strings();
    return c;
  }
  std::unique_ptr<RichMessageView> view(const std::shared_ptr<const td_api::Message>& m, double maxWidth = 400) const {
    return std::make_unique<RichMessageView>(m, richOf(*m), maxWidth, context(), themeOf(page));
  }
  // A tap on the view's "read_more" button, as the bubble hands it on.
  void pressReadMore(const RichMessageView& v) {
    const QRectF box(QPointF(10, 20), v.size());
    ASSERT_TRUE(v.tap(v.readMoreButton().center() + box.topLeft(), box, *host, page));
    settle();
  }
  RichMessageScreen* screen() const { return dynamic_cast<RichMessageScreen*>(top()); }
};

}  // namespace norvel::testing
