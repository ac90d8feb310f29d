/*
 * Draws a rich message inside a chat bubble and reacts to taps on it, without a widget of its own.
 * The constructor does the whole layout once, storing the block tops and the button's rectangle
 * relative to the view's top left corner. paint() and tap() shift those by the box they are given,
 * so both must get the same box. A tap on the button runs openFullRichMessage, which fetches the
 * rest of the message if needed and pushes the full screen. addRichMessageViews makes the bubbles
 * create these views.
 */
#include "app/features/rich/rich_message_view.h"

#include "app/core/async/task_helpers.h"
#include "app/features/links/link_router.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/messages/content_text.h"
#include "app/features/messages/message_media.h"
#include "app/features/rich/rich_message_screen.h"
#include "app/state/actions/rich_message_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr Icon kArticleGlyph = Icon::Article;
constexpr double kButtonGap = 4;
// Used with weight 600 both where the constructor measures the label and where paint() draws it.
// If the two differed, the label could be cut short or leave a gap.
constexpr double kButtonLabelSize = 14;
constexpr double kIconGap = 8;

}  // namespace

// `rich` must not be null, which the function registered in addRichMessageViews makes sure of. The
// width is fixed here; another width needs a new view.
RichMessageView::RichMessageView(std::shared_ptr<const td_api::Message> message,
                                 std::shared_ptr<const td_api::RichMessage> rich, double maxWidth,
                                 const MediaContext& context, const Theme& theme)
    : message_(std::move(message)), rich_(std::move(rich)) {
  // Keeps the width between 1 and 300: a limit of 220 gives 220, 500 gives 300, and zero or less
  // gives 1, so the blocks are never laid out in an empty column.
  width_ = std::min(kWidth, std::max(1.0, maxWidth));
  env_.theme = &theme;
  env_.language = context.strings.languageCode();
  env_.rightToLeft = rich_->isRtl;
  double y = 0;
  const std::size_t shown = std::min(kMaxBlocks, rich_->blocks.size());
  for (std::size_t i = 0; i < shown; ++i) {
    auto view = std::make_unique<PageBlockView>(rich_->blocks[i]);
    view->layout(env_, width_, 0);
    // The top is noted before the height is added: blocks 40 and 60 high get the tops 0 and 40,
    // and y ends at 100.
    tops_.push_back(y);
    y += view->height();
    views_.push_back(std::move(view));
  }
  // Either reason is enough: a partial message gets the button even with two blocks, and a whole
  // one only from the seventh block on. Otherwise button_ stays empty, which paint() and tap()
  // take as having no button.
  if (!rich_->isFull || rich_->blocks.size() > kMaxBlocks) {
    buttonText_ = context.strings.t(u"read_more");
    y += kButtonGap;
    const QFontMetricsF metrics(theme.font(kButtonLabelSize, 600));
    // Icon, gap, label and 8 to spare: a label 70.3 wide gives 18 + 8 + 71 + 8 = 105. In a narrow
    // column the width is capped, and paint() then shortens the label.
    const double wide =
        std::min(width_, kButtonIcon + kIconGap + std::ceil(metrics.horizontalAdvance(buttonText_)) + 8);
    // The button sits on the leading side, so right to left it ends at the column's right edge.
    const double left = env_.rightToLeft ? width_ - wide : 0;
    button_ = QRectF(left, y, wide, kButtonHeight);
    y += kButtonHeight;
  }
  env_.theme = nullptr;  // the look is handed to each paint
  // Rounded up, so that a fraction of a pixel at the bottom is not cut off.
  size_ = QSizeF(width_, std::ceil(y));
}

RichMessageView::~RichMessageView() = default;

void RichMessageView::paint(QPainter& p, const QRectF& box, MediaHost*, const Theme& theme) const {
  // env_ holds no theme after the constructor and cannot be changed in a const method, so each
  // paint works on a copy with the current theme.
  PageEnv env = env_;
  env.theme = &theme;
  const QPointF origin = box.topLeft();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (std::size_t i = 0; i < views_.size(); ++i) {
    const QPointF at = origin + QPointF(0, tops_[i]);
    views_[i]->paint(p, at, QRectF(0, 0, width_, views_[i]->height()), env, nullptr);
  }
  if (!button_.isEmpty()) {
    const BubbleInk ink = BubbleInk::of(theme, message_->isOutgoing);
    const QRectF b = button_.translated(origin);
    const QFont iconFace = iconFont(kButtonIcon);
    const QFont label = theme.font(kButtonLabelSize, 600);
    const double iconTop = b.center().y() - kButtonIcon / 2;
    // Right to left, the icon and the label swap sides: the icon takes the right end and the label
    // what is left of it.
    const QRectF iconBox(env.rightToLeft ? b.right() - kButtonIcon : b.left(), iconTop, kButtonIcon, kButtonIcon);
    p.setFont(iconFace);
    p.setPen(ink.accent);
    p.drawText(iconBox, Qt::AlignCenter, iconText(kArticleGlyph));
    const QRectF text = env.rightToLeft ? QRectF(b.left(), b.top(), b.width() - kButtonIcon - kIconGap, b.height())
                                        : QRectF(b.left() + kButtonIcon + kIconGap, b.top(),
                                                 b.width() - kButtonIcon - kIconGap, b.height());
    p.setFont(label);
    // For the 105 wide button the label has 105 - 18 - 8 = 79, more than its 71, so the text is
    // shortened only when the width was capped.
    p.drawText(text, (env.rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(label).elidedText(buttonText_, Qt::ElideRight, text.width()));
  }
  p.restore();
}

// Returns whether the tap was used. The button comes first, then the block under the point; a tap
// in the gap between the blocks and the button, or on a block without an action, returns false.
bool RichMessageView::tap(QPointF at, const QRectF& box, MediaHost&, QWidget* context) const {
  const QPointF local = at - box.topLeft();
  if (!button_.isEmpty() && button_.contains(local)) {
    AppScope* scope = AppScope::of(context);
    // The tap did hit the button, so it counts as used even though there is nothing to open with.
    if (scope == nullptr) return true;
    std::shared_ptr<TelegramAccount> account;
    try {
      account = scope->container().read(accountProvider);
    } catch (const std::exception&) {
      return true;  // signed out meanwhile: nothing to open with
    }
    spawn(openFullRichMessage(context, std::move(account), message_, rich_), "rich message");
    return true;
  }
  for (std::size_t i = 0; i < views_.size(); ++i) {
    const double top = tops_[i];
    // The top edge belongs to a block and the bottom edge does not: with tops 0 and 40, a tap at y
    // = 40 goes to the second block alone.
    if (local.y() < top || local.y() >= top + views_[i]->height()) continue;
    // The block expects a point relative to its own top left corner, as it was laid out without
    // knowing its place in the column.
    const PageAction action = views_[i]->actionAt(local - QPointF(0, top));
    switch (action.kind) {
      case PageAction::Kind::OpenLink:
      case PageAction::Kind::OpenInstantView:
        spawn(openLink(context, action.address, action.shownText), "rich message link");
        return true;
      case PageAction::Kind::OpenPhoto:
        openPhotoViewer(context, action.file, action.minithumbnail);
        return true;
      case PageAction::Kind::OpenVideo:
        openVideoPlayer(context, action.file);
        return true;
      case PageAction::Kind::Toggle:
      case PageAction::Kind::None:
        // A bubble keeps its height: sections open on the full screen.
        return false;
    }
  }
  return false;
}

QCoro::Task<void> openFullRichMessage(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                      std::shared_ptr<const td_api::Message> message,
                                      std::shared_ptr<const td_api::RichMessage> rich) {
  // The widget may be destroyed during the request, which the raw pointer would not show; after
  // the wait only `view` is used.
  QPointer<QWidget> view(context);
  if (message == nullptr || rich == nullptr) co_return;
  std::shared_ptr<const td_api::RichMessage> full = rich;
  // A whole message opens without a request, so an account is needed only for a partial one.
  if (!rich->isFull) {
    if (account == nullptr) co_return;
    const std::int64_t chatId = message->chatId;
    const std::int64_t messageId = message->id;
    auto asking = guard(context, [&] { return RichMessageActions::fullRichMessage(*account, chatId, messageId); });
    const auto answer = co_await asking;
    // Three ways to stop without opening: the request failed, it brought no message, or the view
    // went away meanwhile.
    if (!answer || *answer == nullptr || !isStillShown(view)) co_return;
    full = *answer;
  }
  // Looked up only after the wait, so the screen goes to the navigator the view has now.
  AppScope* scope = AppScope::of(view);
  Navigator* navigator = Navigator::of(view);
  if (scope == nullptr || navigator == nullptr) co_return;
  // The chat message is passed, which gives the screen its translate button; no send action is, so
  // it has no send button.
  auto pushing = navigator->push(new RichMessageScreen(scope->container(), std::move(full), std::move(message)));
  co_await pushing;
}

void addRichMessageViews(ContentViews& views) {
  views.add(td_api::MessageRichMessage::ID,
            [](const std::shared_ptr<const td_api::Message>& message, double maxWidth, const MediaContext& context,
               const Theme& theme) -> std::unique_ptr<MediaView> {
              // The type id is compared before the cast, and a missing message or content ends up
              // as null instead of being read.
              const auto* content = message != nullptr && message->content != nullptr &&
                                            message->content->getId() == td_api::MessageRichMessage::ID
                                        ? static_cast<const td_api::MessageRichMessage*>(message->content.get())
                                        : nullptr;
              // Null means no view for this message. It also spares RichMessageView the check, as
              // its constructor reads the rich message at once.
              if (content == nullptr || content->message == nullptr) return nullptr;
              return std::make_unique<RichMessageView>(message, content->message, maxWidth, context, theme);
            });
}

}  // namespace norvel
