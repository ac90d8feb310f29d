/*
 * Picks a random greeting sticker for the current account and shows it as a button that sends it,
 * with the caller's fallback widget in its place while there is no sticker. The provider runs
 * pickGreeting, and the card's watch hands the outcome to showSticker, which stores it, rebuilds
 * the thumbnail and switches the page of the stack. A tap goes to send, which works on the sticker
 * stored last, so what is sent is what showSticker last put on the button.
 */
#include "app/features/stickers/greeting_sticker_card.h"

#include "app/core/async/task_helpers.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/sticker_thumb.h"
#include "app/widgets/td_image.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kSticker = 120;
constexpr int kGreetingStickerCardMargin = 8;
constexpr int kRadius = 16;

// Null entries in the answer are dropped before the choice, so the result is a real sticker, or
// null when none is left. An error from the request is not caught here and passes on to the
// provider.
QCoro::Task<std::shared_ptr<const td_api::Sticker>> pickGreeting(Ref ref) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  auto asking = account->send(td_api::GetGreetingStickers());
  const auto stickers = co_await asking;
  std::vector<std::shared_ptr<const td_api::Sticker>> usable;
  for (const auto& sticker : stickers->stickers) {
    if (sticker) usable.push_back(sticker);
  }
  if (usable.empty()) co_return std::shared_ptr<const td_api::Sticker>();
  // The empty case has returned by now, so there is an element to index. The bound is exclusive:
  // three usable stickers give 0, 1 or 2.
  const auto at = QRandomGenerator::global()->bounded(static_cast<quint32>(usable.size()));
  co_return usable[at];
}

// The tappable area: a soft fill under the pointer, corners of 16.
class StickerButton final : public QAbstractButton {
 public:
  explicit StickerButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // 120 + 2 * 8 makes the button 136 px on each side, which leaves the margin around the sticker
    // that showSticker places at (8, 8).
    setFixedSize(kSticker + 2 * kGreetingStickerCardMargin, kSticker + 2 * kGreetingStickerCardMargin);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // At rest nothing is painted and the background shows through; WA_Hover brings the repaint
    // when the pointer enters or leaves.
    if (!underMouse() && !isDown()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(path, withOpacity(themeOf(this).text, isDown() ? 0.12 : 0.06));
  }
};

}  // namespace

const AsyncProvider<std::shared_ptr<const td_api::Sticker>> greetingStickerProvider("greetingStickerProvider",
                                                                                    pickGreeting,
                                                                                    {.autoDispose = true});

GreetingStickerCard::GreetingStickerCard(ProviderContainer& container, std::int64_t chatId, QWidget* fallback,
                                         QWidget* parent)
    : QWidget(parent), container_(container), chatId_(chatId), fallback_(fallback) {
  setObjectName(QStringLiteral("greeting_sticker"));
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  // Added first, the fallback gets index 0, the page selected below; without one, the sticker's
  // holder takes that index.
  if (fallback_ != nullptr) stack_->addWidget(fallback_);
  auto* holder = new QWidget(this);
  auto* centre = new QVBoxLayout(holder);
  centre->setContentsMargins(0, 0, 0, 0);
  button_ = new StickerButton(holder);
  button_->setObjectName(QStringLiteral("sticker"));
  centre->addWidget(button_, 0, Qt::AlignCenter);
  stack_->addWidget(holder);
  stack_->setCurrentIndex(0);
  connect(button_, &QAbstractButton::clicked, this, [this] { send(); });
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const AsyncValue<std::shared_ptr<const td_api::Sticker>> value = w.watch(greetingStickerProvider);
    showSticker(value.hasValue() ? value.value() : nullptr);
  });
}

void GreetingStickerCard::showSticker(std::shared_ptr<const td_api::Sticker> sticker) {
  // The same pointer again keeps the thumbnail as it is. A first null also returns here, so the
  // constructor has to select the starting page itself.
  if (sticker == sticker_) return;
  sticker_ = std::move(sticker);
  delete thumb_;
  thumb_ = nullptr;
  if (!sticker_) {
    if (fallback_ != nullptr) stack_->setCurrentWidget(fallback_);
    return;
  }
  thumb_ = new StickerThumb(container_, sticker_, button_);
  // Clicks must fall through to the button underneath, or the tap would not send.
  thumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
  thumb_->setGeometry(kGreetingStickerCardMargin, kGreetingStickerCardMargin, kSticker, kSticker);
  // A child made after its parent became visible stays hidden until it is shown.
  thumb_->show();
  button_->setToolTip(plainToolTip(QString::fromStdString(sticker_->emoji)));
  // The page in the stack is the holder around the button, not the button itself.
  stack_->setCurrentWidget(button_->parentWidget());
}

void GreetingStickerCard::send() {
  if (!sticker_) return;
  std::shared_ptr<TelegramAccount> account;
  // When the account cannot be read, the tap is dropped without a message.
  try {
    account = container_.read(accountProvider);
  } catch (...) {
    return;
  }
  const std::shared_ptr<const td_api::Sticker> sticker = sticker_;
  const std::int64_t chatId = chatId_;
  // Each tap sends: an earlier send still under way does not hold back the next.
  // A greeting goes to the chat as a whole.
  spawn(guard(this,
              [account, chatId, sticker] { return ComposeActions::sendSticker(*account, chatId, nullptr, sticker); }),
        "greeting sticker");
}

}  // namespace norvel
