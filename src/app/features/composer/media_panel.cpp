/*
 * Stacks the composer's tab views over a painted tab bar and makes each view when it is first
 * needed. A click in the bar goes to setCurrent, which finds or makes the view, records the tab,
 * takes the focus from a view about to be hidden, switches the stack and has the bar repainted.
 * The bar keeps no choice of its own: it reads the tabs and the current one from the panel
 * whenever it paints or takes a click.
 */
#include "app/features/composer/media_panel.h"

#include "app/core/async/unhandled.h"
#include "app/features/composer/emoji_tab.h"
#include "app/features/composer/emoji_table.h"
#include "app/features/composer/gif_tab.h"
#include "app/features/composer/sticker_tab.h"
#include "app/state/holder_container.h"
#include "app/state/preferences.h"
#include "app/state/session/search_requests.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/ui_theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace norvel {

namespace {

std::shared_ptr<Preferences> preferencesOf(ProviderContainer& container) {
  try {
    return container.read(sharedPreferencesProvider);
  } catch (...) {
    return nullptr;  // a window without a store: the recent emoji live with the panel
  }
}

}  // namespace

MediaPanel::MediaPanel(ProviderContainer& container, QTextEdit* input, std::int64_t chatId, Actions actions,
                       QWidget* parent)
    : QWidget(parent), container_(container), input_(input), chatId_(chatId), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("media_panel"));
  setFixedHeight(kHeight);
  // The panel has to accept the focus itself, since setCurrent moves it here when a child holds
  // it.
  setFocusPolicy(Qt::StrongFocus);
  tabs_ = {Tab::Emoji, Tab::Stickers, Tab::Gifs};
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  stack_ = new QStackedWidget(this);
  column->addWidget(stack_, 1);
  tabBar_ = new MediaTabBar(*this, this);
  column->addWidget(tabBar_);
  // Comes last because it uses tabs_, stack_ and tabBar_. The emoji view is the one that needs no
  // ready account, so the panel starts with a view in any case.
  setCurrent(Tab::Emoji);
}

MediaPanel::~MediaPanel() = default;

QWidget* MediaPanel::view(Tab tab) const {
  // At most one entry per tab: setCurrent adds one only after this search has returned null.
  for (const auto& [t, view] : views_) {
    if (t == tab) return view;
  }
  return nullptr;
}

void MediaPanel::setCurrent(Tab tab) {
  if (std::find(tabs_.begin(), tabs_.end(), tab) == tabs_.end()) return;
  QWidget* shown = view(tab);
  // The stickers and GIFs are the account's: while it starts again their tab is not made and
  // the panel stays where it is.
  if (shown == nullptr && tab != Tab::Emoji && !readyAccountOf(container_)) return;
  if (shown == nullptr) {
    shown = makeView(tab);
    views_.emplace_back(tab, shown);
    stack_->addWidget(shown);
  }
  // Set only once a view exists, so a refused tab leaves both the highlight and the stack as they
  // were.
  current_ = tab;
  // A focused view that is hidden hands the focus on along the chain, which may reach the
  // input and close the panel: the panel keeps it instead.
  if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && isAncestorOf(focus))
    setFocus(Qt::OtherFocusReason);
  // Hides the old view, so it has to come after the focus was moved above.
  stack_->setCurrentWidget(shown);
  tabBar_->update();
}

// Called once per tab, as setCurrent keeps the result. The stack is the parent of each view and
// deletes it with the panel. The emoji case leaves the switch because its view is also remembered
// in emojiTab_.
QWidget* MediaPanel::makeView(Tab tab) {
  switch (tab) {
    case Tab::Stickers:
      return new StickerTab(container_, actions_.sendSticker, stack_);
    case Tab::Gifs:
      return new GifTab(container_, chatId_, actions_.sendAnimation, actions_.sendInlineResult, stack_);
    case Tab::Emoji:
      break;
  }
  emojiTab_ = new EmojiTab(EmojiTable::builtIn(), input_, preferencesOf(container_), stack_);
  return emojiTab_;
}

// ---- tab bar ---------------------------------------------------------------------------------

MediaTabBar::MediaTabBar(MediaPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
  setObjectName(QStringLiteral("media_tabs"));
  setFixedHeight(MediaPanel::kTabBarHeight);
  setCursor(Qt::PointingHandCursor);
  // The labels are looked up at each paint, so a repaint is enough to show changed texts.
  followTexts(this, [this] { update(); });
}

QString MediaTabBar::label(MediaPanel::Tab tab) const {
  switch (tab) {
    case MediaPanel::Tab::Emoji:
      return stringsOf(this).t(u"emoji");
    case MediaPanel::Tab::Stickers:
      return stringsOf(this).t(u"stickers");
    case MediaPanel::Tab::Gifs:
      return QStringLiteral("GIF");
  }
  return {};
}

QRect MediaTabBar::tabRect(int index) const {
  // At least 1, so an empty tab list does not divide by zero.
  const int n = std::max<int>(1, int(panel_.tabs().size()));
  // Both edges come from the same formula, so neighbours meet without a gap and the last tab ends
  // at the full width: 100 px over three tabs gives 33, 33 and 34.
  const int left = index * width() / n;
  return QRect(left, 0, (index + 1) * width() / n - left, height());
}

void MediaTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Theme& theme = themeOf(this);
  p.fillRect(rect(), theme.raised);
  const double hairline = std::max(0.5, theme.divider.thickness);
  p.fillRect(QRectF(0, 0, width(), hairline), theme.divider.color);
  const QFont font = theme.font(theme.typography.labelLarge.size, QFont::DemiBold);
  const QFontMetrics metrics(font);
  p.setFont(font);
  for (int i = 0; i < int(panel_.tabs().size()); ++i) {
    const MediaPanel::Tab tab = panel_.tabs()[std::size_t(i)];
    const bool chosen = tab == panel_.current();
    const QRect box = tabRect(i);
    const QColor ink = chosen ? theme.scheme.primary : theme.hint;
    // The 12 px are the margins of 6 on both sides of the text box below.
    const QString text = metrics.elidedText(label(tab), Qt::ElideRight, box.width() - 12);
    p.setPen(ink);
    p.drawText(box.adjusted(6, 0, -6, -2), Qt::AlignCenter, text);
    if (chosen) {
      // The indicator is 16 px wider than its text, but stays within the margins: in a box of 120,
      // a text of 50 gets 66 and a text of 100 gets 108 instead of 116.
      const int w = std::min(box.width() - 12, metrics.horizontalAdvance(text) + 16);
      p.fillRect(QRect(box.center().x() - w / 2, height() - 3, w, 3), ink);
    }
  }
}

void MediaTabBar::mouseReleaseEvent(QMouseEvent* event) {
  catchAll("media tab", [&] {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < int(panel_.tabs().size()); ++i) {
      // The tab rectangles do not overlap, so at most one of them matches although the loop runs
      // on.
      if (tabRect(i).contains(event->position().toPoint())) panel_.setCurrent(panel_.tabs()[std::size_t(i)]);
    }
  });
}

}  // namespace norvel
