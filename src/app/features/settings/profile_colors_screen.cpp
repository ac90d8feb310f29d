/*
 * Lets the user pick a name colour, a profile colour and a background emoji for each, for their
 * own account or, when a chat id is given, for that chat. State flows one way: a watch on the
 * account, the user and the chat runs showValues, which puts the current values into two swatch
 * grids and two emoji tiles. A pick only sends a request and leaves the widgets alone, so the new
 * selection appears once the watched data changes. Colour id -1 means no profile colour, and emoji
 * id 0 means no emoji.
 */
#include "app/features/settings/profile_colors_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/stickers/emoji_photo_sheet.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/chat_background.h"
#include "app/widgets/custom_emoji_view.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/text_follow.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

// Used both for the fixed size of the tile's slot, cast to int, and for the emoji view inside it,
// so a fractional value would make the slot smaller than the view.
constexpr double kEmojiSide = 26;
// Glyphs of the icon font for the no-colour tile.
constexpr Icon kBlockGlyph = Icon::Block;

// Keeps the order of the list, which becomes the left-to-right order of the gradient in a swatch.
std::vector<QColor> opaque(const std::vector<std::int64_t>& rgb) {
  std::vector<QColor> out;
  out.reserve(rgb.size());
  for (std::int64_t c : rgb) out.push_back(opaqueRgb(c));
  return out;
}

QLabel* heading(const Strings& strings, QStringView key) {
  auto* label = new Label(strings.t(key));
  followText(label, key);
  label->setWordWrap(true);
  label->setContentsMargins(16, 12, 16, 4);
  setInk(label, Ink::Text);
  followTheme(label, [label](const Theme& theme) { label->setFont(theme.font(15, 600)); });
  return label;
}

}  // namespace

// ---- swatches -----------------------------------------------------------------------------------

SwatchFlow::SwatchFlow(bool noColourTile, std::function<void(std::int64_t)> onPick, QWidget* parent)
    : QWidget(parent), noColourTile_(noColourTile), onPick_(std::move(onPick)) {
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a layout would not ask heightForWidth, and swatches that wrap to further
  // rows could be cut off.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void SwatchFlow::setSwatches(std::vector<Swatch> swatches, bool noColourSelected) {
  if (swatches == swatches_ && noColourSelected == noColourSelected_) return;
  const bool count = swatches.size() != swatches_.size();
  swatches_ = std::move(swatches);
  noColourSelected_ = noColourSelected;
  // The height depends on the number of tiles and not on their colours or selection, so a mere
  // change of selection repaints without a new layout.
  if (count) updateGeometry();
  update();
}

int SwatchFlow::tileCount() const { return static_cast<int>(swatches_.size()) + (noColourTile_ ? 1 : 0); }

// The 32 is the 16 px margin on both sides. One gap is added back because n tiles have only n - 1
// gaps between them. The minimum of 1 keeps the divisions and the remainder in tileRect and
// heightForWidth valid on a very narrow widget.
int SwatchFlow::columns(int width) const { return std::max(1, (width - 32 + kGap) / (kSide + kGap)); }

// Painting and hit testing both go through here, so they agree on where a tile is. With 4 columns,
// index 6 lands in column 2 of row 1. The top offset of 8 must match the padding that
// heightForWidth counts.
QRect SwatchFlow::tileRect(int index) const {
  const int perRow = columns(width());
  return {16 + (index % perRow) * (kSide + kGap), 8 + (index / perRow) * (kSide + kGap), kSide, kSide};
}

int SwatchFlow::heightForWidth(int width) const {
  // Rounds up to whole rows: 9 tiles in 4 columns give (9 + 3) / 4 = 3, and no tiles give 0.
  const int rows = (tileCount() + columns(width) - 1) / columns(width);
  // An empty list keeps a row's height of nothing: the heading above it shows it is empty.
  return rows == 0 ? 8 : 16 + rows * kSide + (rows - 1) * kGap;
}

QSize SwatchFlow::sizeHint() const { return {360, heightForWidth(360)}; }

void SwatchFlow::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  int index = 0;
  // Pulls the outline in by half the pen's width, since a stroke is centred on its path and would
  // otherwise spill over the edge of the tile.
  const auto ring = [&](const QRectF& box) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme.scheme.onSurface, kRing));
    p.drawEllipse(box.adjusted(kRing / 2.0, kRing / 2.0, -kRing / 2.0, -kRing / 2.0));
  };
  if (noColourTile_) {
    // Takes index 0 and moves the swatches one place on; mouseReleaseEvent undoes the same shift.
    const QRectF box = tileRect(index++);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.scheme.surfaceContainerHighest);
    p.drawEllipse(box);
    const QRectF glyph = box.adjusted(11, 11, -11, -11);
    // This tile shows its selection with a check mark in place of the block glyph, not with a
    // ring.
    if (noColourSelected_) {
      paintIcon(p, Icon::Check, glyph, theme.scheme.onSurface);
    } else {
      p.setFont(iconFont(glyph.height()));
      p.setPen(theme.hint);
      p.drawText(glyph, Qt::AlignCenter, iconText(kBlockGlyph));
    }
  }
  for (const Swatch& swatch : swatches_) {
    const QRectF box = tileRect(index++);
    // The fill sits inside the ring so that a selected swatch keeps its size.
    const QRectF fill = swatch.selected ? box.adjusted(kRing + 2, kRing + 2, -kRing - 2, -kRing - 2) : box;
    p.setPen(Qt::NoPen);
    // A single colour needs its own branch, as the gradient below divides by the number of colours
    // less one. A swatch without colours gets no fill but still keeps its place and can be picked.
    if (swatch.colours.size() == 1) {
      p.setBrush(swatch.colours.front());
      p.drawEllipse(fill);
    } else if (swatch.colours.size() >= 2) {
      QLinearGradient gradient(fill.left(), 0, fill.right(), 0);
      const double last = static_cast<double>(swatch.colours.size() - 1);
      // Spreads the colours evenly from edge to edge: three of them get the stops 0, 0.5 and 1.
      for (std::size_t i = 0; i < swatch.colours.size(); ++i) gradient.setColorAt(i / last, swatch.colours[i]);
      p.setBrush(gradient);
      p.drawEllipse(fill);
    }
    if (swatch.selected) ring(box);
  }
}

void SwatchFlow::mouseReleaseEvent(QMouseEvent* event) {
  for (int i = 0; i < tileCount(); ++i) {
    if (!tileRect(i).contains(event->position().toPoint())) continue;
    // With the no-colour tile, index 0 becomes -1 and is reported as the id -1, while index 3 is
    // swatches_[2]. A release in a gap or margin matches no tile and does nothing.
    const int at = noColourTile_ ? i - 1 : i;
    if (onPick_) onPick_(at < 0 ? -1 : swatches_.at(static_cast<std::size_t>(at)).id);
    return;
  }
}

// ---- emoji tile ---------------------------------------------------------------------------------

EmojiTile::EmojiTile(ProviderContainer& container, const QString& title, QWidget* parent)
    : QAbstractButton(parent), container_(container) {
  setCursor(Qt::PointingHandCursor);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(16, 10, 16, 10);
  title_ = new Label(title);
  title_->setWordWrap(true);
  setInk(title_, Ink::Text);
  none_ = new Label;
  setInk(none_, Ink::Hint);
  slot_ = new QWidget;
  slot_->setFixedSize(static_cast<int>(kEmojiSide), static_cast<int>(kEmojiSide));
  line->addWidget(title_, 1);
  line->addWidget(none_);
  line->addWidget(slot_);
  followTexts(this, [this] { none_->setText(stringsOf(this).t(u"none")); });
  followTheme(this, [this](const Theme& theme) {
    title_->setFont(theme.font(16));
    none_->setFont(theme.font(15));
  });
  setEmoji(0);
}

void EmojiTile::setEmoji(std::int64_t id) {
  if (id == emoji_) return;
  emoji_ = id;
  delete view_;
  none_->setVisible(id == 0);
  slot_->setVisible(id != 0);
  if (id != 0) {
    view_ = new CustomEmojiView(container_, id, kEmojiSide, QString(), slot_);
    // The slot has no layout, so the view has to be sized by hand.
    view_->setGeometry(0, 0, slot_->width(), slot_->height());
    // A child created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    view_->setVisible(true);
  }
}

QSize EmojiTile::sizeHint() const { return layout()->sizeHint().expandedTo(QSize(200, 48)); }

// Draws just the hover tint; the title, the word for no emoji and the emoji itself are child
// widgets that paint themselves.
void EmojiTile::paintEvent(QPaintEvent*) {
  if (!underMouse()) return;
  QPainter p(this);
  p.fillRect(rect(), withOpacity(themeOf(this).text, 0.05));
}

// ---- the page -----------------------------------------------------------------------------------

ProfileColorsScreen::ProfileColorsScreen(ProviderContainer& container, const QWidget* context,
                                         std::optional<std::int64_t> chatId)
    : SettingsPage(u"profile_colors", context), container_(container), strings_(stringsOf(context)), chatId_(chatId) {
  setObjectName(QStringLiteral("profile_colors"));
  premium_ = new Label(strings_.t(u"profile_colors_premium"));
  premium_->setObjectName(QStringLiteral("profile_colors_premium"));
  premium_->setWordWrap(true);
  premium_->setContentsMargins(28, 12, 28, 4);
  setInk(premium_, Ink::Hint);
  premium_->hide();
  // The name grid has no no-colour tile, so it reports only ids from the account's list; the
  // profile grid below can also report -1.
  names_ = new SwatchFlow(false, [this](std::int64_t id) { spawn(setName(id), "name colour"); });
  names_->setObjectName(QStringLiteral("name_colors"));
  nameEmoji_ = new EmojiTile(container_, strings_.t(u"background_emoji"));
  followText(nameEmoji_->titleLabel(), u"background_emoji");
  nameEmoji_->setObjectName(QStringLiteral("name_emoji"));
  connect(nameEmoji_, &QAbstractButton::clicked, this, [this] { spawn(pickEmoji(false), "name emoji"); });
  profiles_ = new SwatchFlow(true, [this](std::int64_t id) { spawn(setProfile(id), "profile colour"); });
  profiles_->setObjectName(QStringLiteral("profile_colors_list"));
  profileEmoji_ = new EmojiTile(container_, strings_.t(u"background_emoji"));
  followText(profileEmoji_->titleLabel(), u"background_emoji");
  profileEmoji_->setObjectName(QStringLiteral("profile_emoji"));
  connect(profileEmoji_, &QAbstractButton::clicked, this, [this] { spawn(pickEmoji(true), "profile emoji"); });

  body()->insertWidget(0, premium_);
  body()->insertWidget(1, new SettingsGroup(QString(), {heading(strings_, u"name_color"), names_, nameEmoji_}));
  body()->insertWidget(2,
                       new SettingsGroup(QString(), {heading(strings_, u"profile_color"), profiles_, profileEmoji_}));

  // Watches the same holders that values() and showValues() read. A holder left out here would
  // leave the page showing old values after a change, because the setters do not refresh it
  // themselves.
  auto* watch = new ViewWatch(this, container_, [this](ViewWatch& w) {
    try {
      w.watch(accountProvider);
      w.watch(meProvider);
      if (chatId_) w.watch(chatProvider(*chatId_));
    } catch (const std::exception&) {
      // No account: the defaults.
    }
    showValues();
  });
  // The swatches take the lists of the window's brightness, known once the page is in it.
  followTheme(this, [watch](const Theme&) { watch->updateNow(); });
}

ProfileColorsScreen::Values ProfileColorsScreen::values() const {
  Values v;
  try {
    if (chatId_) {
      if (const auto chat = container_.read(chatProvider(*chatId_))) {
        // The four values fill Values by position: name colour, name emoji, profile colour,
        // profile emoji. The order here and in the return below must match the struct.
        return {chat->accentColorId, chat->backgroundCustomEmojiId, chat->profileAccentColorId,
                chat->profileBackgroundCustomEmojiId};
      }
    }
    if (const auto me = container_.read(meProvider)) {
      return {me->accentColorId, me->backgroundCustomEmojiId, me->profileAccentColorId,
              me->profileBackgroundCustomEmojiId};
    }
  } catch (const std::exception&) {
    // No account yet.
  }
  return v;
}

void ProfileColorsScreen::showValues() {
  const Values v = values();
  const bool dark = themeOf(this).isDark();
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  std::shared_ptr<const td_api::User> me;
  // Unlike the reads in values(), this one is not inside a try block, so it is made only when an
  // account is ready.
  if (account) me = container_.read(meProvider);
  // The note concerns the user's own colours only, and it also shows while the user is not yet
  // known.
  premium_->setVisible(!chatId_ && (!me || !me->isPremium));
  std::vector<SwatchFlow::Swatch> names;
  std::vector<SwatchFlow::Swatch> profiles;
  if (account) {
    for (const auto& colour : account->accentColors) {
      if (!colour) continue;
      names.push_back(
          {colour->id, opaque(dark ? colour->darkThemeColors : colour->lightThemeColors), colour->id == v.nameColour});
    }
    for (const auto& colour : account->profileAccentColors) {
      if (!colour) continue;
      // The set for a brightness can be null; the colour is then listed with no fill, so its id
      // can still be selected.
      const auto& set = dark ? colour->darkThemeColors : colour->lightThemeColors;
      profiles.push_back(
          {colour->id, set ? opaque(set->backgroundColors) : std::vector<QColor>{}, colour->id == v.profileColour});
    }
  }
  names_->setSwatches(std::move(names));
  profiles_->setSwatches(std::move(profiles), v.profileColour == -1);
  nameEmoji_->setEmoji(v.nameEmoji);
  profileEmoji_->setEmoji(v.profileEmoji);
  // A background emoji is offered only while a profile colour is set.
  profileEmoji_->setVisible(v.profileColour != -1);
}

// The request carries colour and emoji together, so whichever was not picked is sent again with
// its current value. Picking colour 5 while the emoji is 77 sends (5, 77). Only an absent `emoji`
// keeps the current one; an explicit 0 is sent as 0.
QCoro::Task<void> ProfileColorsScreen::setName(std::int64_t colour, std::optional<std::int64_t> emoji) {
  const Values now = values();
  const std::int64_t emojiId = emoji.value_or(now.nameEmoji);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  if (chatId_) {
    // The lambda captures by reference, which holds across the await because the parameters and
    // locals live in the coroutine's frame. The local `account` also keeps the account alive until
    // the request ends.
    auto sending = guard(this, [&] { return account->send(td_api::SetChatAccentColor(*chatId_, colour, emojiId)); });
    co_await sending;
  } else {
    auto sending = guard(this, [&] { return account->send(td_api::SetAccentColor(colour, emojiId)); });
    co_await sending;
  }
}

// Works as setName does, for the profile colour; `colour` may be -1 here, from the no-colour tile.
QCoro::Task<void> ProfileColorsScreen::setProfile(std::int64_t colour, std::optional<std::int64_t> emoji) {
  const Values now = values();
  const std::int64_t emojiId = emoji.value_or(now.profileEmoji);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  if (chatId_) {
    auto sending =
        guard(this, [&] { return account->send(td_api::SetChatProfileAccentColor(*chatId_, colour, emojiId)); });
    co_await sending;
  } else {
    auto sending = guard(this, [&] { return account->send(td_api::SetProfileAccentColor(colour, emojiId)); });
    co_await sending;
  }
}

QCoro::Task<void> ProfileColorsScreen::pickEmoji(bool profile) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto picking = pickBackgroundEmoji(this, account);
  const std::optional<std::int64_t> picked = co_await picking;
  // The page may have been closed while the sheet was open, so members may be touched only after
  // this check. An empty result means nothing was picked, and nothing is sent.
  if (!picked || !isStillShown(self)) co_return;
  // Read after the sheet closes, not before it opens, so that a colour changed in the meantime is
  // not overwritten with the old one.
  const Values now = values();
  if (profile) {
    auto setting = setProfile(now.profileColour, *picked);
    co_await setting;
  } else {
    auto setting = setName(now.nameColour, *picked);
    co_await setting;
  }
}

}  // namespace norvel
