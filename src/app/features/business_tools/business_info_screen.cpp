/*
 * Lays out a fixed presentation of the business features and a bottom button whose text and action
 * both hang on premium_. A watch on the signed-in user calls showUser, which sets that flag and
 * relabels the button. A click runs goOn, which reads the flag at that moment and so follows the
 * latest known state. The feature rows get no handlers here; the button is the way onward.
 */
#include "app/features/business_tools/business_info_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/business_tools/business_pages.h"
#include "app/features/business_tools/business_settings_screen.h"
#include "app/features/premium/service_page_views.h"
#include "app/features/services/service_shortcuts.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace norvel {

namespace {

struct FeatureEntry {
  const char* key;
  Icon glyph;
  QColor colour;
};

}  // namespace

BusinessInfoScreen::BusinessInfoScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"telegram_business", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("business_tools.info"));
  const Strings& strings = strings_;
  namespace g = business_glyph;
  int at = 0;
  // The running index puts the header, the features and the hint at the front of the body in that
  // order, ahead of whatever the body already holds.
  body()->insertWidget(at++, new Hero(g::money, {tile_colour::violet(), tile_colour::pink()},
                                      strings.t(u"telegram_business"), strings.t(u"business_intro")));
  const FeatureEntry entries[] = {
      {"biz_location", g::location, tile_colour::pink()},
      {"biz_hours", g::clock, tile_colour::orange()},
      {"biz_quick_replies", g::quickReply, tile_colour::blue()},
      {"biz_greeting", g::wavingHand, tile_colour::green()},
      {"biz_away", g::bedtime, tile_colour::violet()},
      {"biz_links", g::link, tile_colour::blue()},
      {"biz_intro", g::info, tile_colour::green()},
      {"biz_bots", g::robot, tile_colour::orange()},
  };
  std::vector<QWidget*> features;
  for (const FeatureEntry& entry : entries) {
    features.push_back(new Feature(entry.glyph, entry.colour, QString::fromLatin1(entry.key)));
  }
  body()->insertWidget(at++, new SettingsGroup(QString(), std::move(features)));
  body()->insertWidget(at++, new GroupHint(strings, u"business_more"));

  buy_ = new BuyButton(strings.t(u"premium_subscribe"), [this] { spawn(goOn(), "business info"); });
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("business_bar"));
  auto* barLine = new QHBoxLayout(bar);
  barLine->setContentsMargins(16, 8, 16, 16);
  barLine->addWidget(buy_);
  // Goes into the page's own layout and not into body(), which keeps the bar apart from the
  // content. The cast relies on that layout being a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->addWidget(bar);
  // Set up after buy_ is created, because showUser writes to the button without a null check.
  new ViewWatch(this, container_, [this](ViewWatch& w) { showUser(w.watch(meProvider)); });
}

void BusinessInfoScreen::showUser(const std::shared_ptr<const td_api::User>& me) {
  // A user who is not known yet counts as one without premium.
  premium_ = me != nullptr && me->isPremium;
  buy_->setText(strings_.t(premium_ ? u"biz_setup" : u"premium_subscribe"));
  buy_->update();
}

QCoro::Task<void> BusinessInfoScreen::goOn() {
  if (premium_) {
    auto pushing = pushBusinessPage(this, new BusinessSettingsScreen(container_, this));
    co_await pushing;
    co_return;
  }
  auto opening = openUsername(this, container_, QStringLiteral("PremiumBot"));
  co_await opening;
}

}  // namespace norvel
