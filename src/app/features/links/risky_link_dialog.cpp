/*
 * Warns the user before a risky link is opened and turns their answer into a yes or no.
 * confirmRiskyLink lets a safe verdict through without a dialog; otherwise it shows a
 * RiskyLinkCard and waits for the value its buttons close with. The card shows the link with
 * direction-changing characters spelled out, and it offers to block the site only if a web domain
 * can be taken from the link. Blocking happens in the card's button handler, before the dialog
 * closes; the waiting coroutine only confirms it with a toast.
 */
#include "app/features/links/risky_link_dialog.h"

#include "app/core/async/unhandled.h"
#include "app/features/links/link_services.h"
#include "app/features/links/link_views.h"
#include "app/state/link_policy.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kIconSize = 40;
// Material glyphs: a shield with a cross, and the plain shield drawn as an outline.
constexpr Icon kShieldCrossed = Icon::ShieldCrossed;
constexpr Icon kShield = Icon::PlainShield;

// Covers the Arabic letter mark, the left-to-right and right-to-left marks, the embeddings and
// overrides (202A to 202E) and the isolates (2066 to 2069). They all fit in one UTF-16 unit and
// lie outside the surrogate range, so testing unit by unit cannot hit half of another character.
bool isBidiControl(char16_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The warning's orange: the theme's error colour turned towards yellow at the same lightness,
// so it keeps the error colour's contrast in both themes.
QColor cautionColour(const Theme& theme) {
  // Hue is an angle, so the turn of 38 degrees has to wrap: 30 becomes 68, and 350 becomes 388 and
  // then 28.
  Lch lch = lchOf(theme.error);
  lch.h += 38;
  if (lch.h >= 360) lch.h -= 360;
  // Orange darkens into brown: on light pages it is kept a little lighter than the red, still
  // well above 3:1 for an icon.
  if (!theme.isDark()) lch.l = std::max(lch.l, 55.0);
  // A minimum chroma keeps the colour vivid even if the theme's error colour is a muted one.
  lch.c = std::max(lch.c, 70.0);
  return colorOfLch(lch);
}

// Draws one of two shields: a filled glyph as text for danger and blocked, and a stroked outline
// for caution. Colours are read from the theme at each paint.
class ShieldIcon final : public QWidget {
 public:
  ShieldIcon(LinkRiskLevel level, QWidget* parent) : QWidget(parent), level_(level) {
    setObjectName(level == LinkRiskLevel::caution ? QStringLiteral("shieldOutline") : QStringLiteral("shieldCrossed"));
    setFixedSize(kIconSize, kIconSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (level_ != LinkRiskLevel::caution) {
      p.setFont(iconFont(kIconSize));
      p.setPen(theme.error);
      p.drawText(rect(), Qt::AlignCenter, iconText(kShieldCrossed));
      return;
    }
    // The outline of the shield glyph, drawn inside its box.
    QPainterPath glyph;
    // The glyph is 4 smaller than the box because the 2.2 wide pen reaches 1.1 beyond the path on
    // each side and would otherwise risk being cut off.
    const QFont font = iconFont(kIconSize - 4);
    glyph.addText(QPointF(0, 0), font, iconText(kShield));
    const QRectF bounds = glyph.boundingRect();
    // addText places the glyph by its baseline, not its middle, so the path is moved by the
    // distance between the two centres. In the 40 by 40 box, a glyph centred at (18, -14) moves by
    // (2, 34) to land on (20, 20).
    glyph.translate(QPointF(width() / 2.0, height() / 2.0) - bounds.center());
    p.strokePath(glyph, QPen(cautionColour(theme), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }

 private:
  LinkRiskLevel level_;
};

// Levels other than blocked and danger get the caution title. A safe verdict does not come this
// far through confirmRiskyLink, which returns first.
QString titleKey(LinkRiskLevel level) {
  switch (level) {
    case LinkRiskLevel::blocked:
      return QStringLiteral("link_blocked_title");
    case LinkRiskLevel::danger:
      return QStringLiteral("link_danger_title");
    default:
      return QStringLiteral("link_caution_title");
  }
}

// What the card closes with. Leaving it in another way gives no value, which the coroutine reads
// as "don't open".
enum class WarningAnswer { Open, BlockSite };

}  // namespace

// Replaces each control character by a backslash, "u" and its code in upper-case hex, padded to
// four digits: U+202E becomes 202E, and U+061C, which is only 61C in hex, becomes 061C. Other
// characters pass unchanged. The result is for display; the domain is taken from the link itself.
QString shownLinkText(const QString& link) {
  QString out;
  out.reserve(link.size());
  for (const QChar c : link) {
    if (isBidiControl(c.unicode())) {
      out += QStringLiteral("\\u") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  return out;
}

// Parses strictly, so a malformed link gives no domain, and neither does a scheme such as "tg" or
// "mailto". The empty result makes offersBlockSite refuse.
QString warningDomain(const QString& link) {
  const QUrl url(link.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return {};
  return normalizeDomain(link);
}

// The host is compared as a whole text, so a subdomain of the public-link host can still be
// blocked. A link that was stopped by the user's own list gets no button, since its site is
// already there.
bool offersBlockSite(const QString& domain, const LinkRisk& risk, const QString& publicLinkHost) {
  return !domain.isEmpty() && domain != publicLinkHost && risk.reason != u"link_risk_user_blocked";
}

RiskyLinkCard::RiskyLinkCard(const QWidget* context, const QString& link, const LinkRisk& risk,
                             const QString& publicLinkHost) {
  setObjectName(QStringLiteral("riskyLinkCard"));
  const Theme& theme = themeOf(context);
  const Strings strings = stringsOf(context);
  // A blocked link gets neither the advice nor the "open anyway" button, which leaves no way to
  // open it from the card.
  const bool blocked = risk.level == LinkRiskLevel::blocked;
  const QString domain = warningDomain(link);

  auto* column = new QVBoxLayout(this);
  const int padding = theme.dialog.padding;
  column->setContentsMargins(padding, padding, padding, padding - 8);
  column->setSpacing(0);

  column->addWidget(new ShieldIcon(risk.level, this), 0, Qt::AlignHCenter);
  column->addSpacing(16);
  auto* title = new Label(strings.t(titleKey(risk.level)), this);
  title->setObjectName(QStringLiteral("title"));
  title->setWordWrap(true);
  title->setAlignment(Qt::AlignHCenter);
  title->setFont(theme.font(theme.dialog.title));
  setInk(title, Ink::DialogTitle);
  column->addWidget(title);
  column->addSpacing(16);

  auto* reason = new Label(strings.t(risk.reason), this);
  reason->setObjectName(QStringLiteral("reason"));
  reason->setWordWrap(true);
  reason->setFont(theme.font(theme.typography.bodyMedium));
  setInk(reason, Ink::Secondary);
  column->addWidget(reason);
  column->addSpacing(12);
  column->addWidget(new LinkBox(shownLinkText(link), this));
  if (!blocked) {
    column->addSpacing(12);
    auto* advice = new Label(strings.t(u"link_risk_advice"), this);
    advice->setObjectName(QStringLiteral("advice"));
    advice->setWordWrap(true);
    TextStyle small = theme.typography.bodySmall;
    small.size = 13;
    advice->setFont(theme.font(small));
    setInk(advice, Ink::Hint);
    column->addWidget(advice);
  }
  column->addSpacing(20);

  auto* buttons = new ButtonStrip(this);
  buttons->setObjectName(QStringLiteral("buttons"));
  // Shared set-up of the flat buttons. It captures locals by reference and is therefore only for
  // use within this constructor; the click handlers below capture their own values.
  auto textButton = [&](const QString& name, const QString& text, Look look) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(theme.controlHeight);
    b->setFont(theme.font(theme.textButton.label));
    setLook(b, look);
    buttons->add(b);
    return b;
  };
  if (offersBlockSite(domain, risk, publicLinkHost)) {
    auto* block = textButton(QStringLiteral("blockSite"), strings.t(u"link_block_site"), Look::DialogButton);
    QObject::connect(block, &QPushButton::clicked, this, [this, domain] {
      // The site is added before the card closes. If adding throws, the close is skipped, so the
      // card stays open and no success toast follows.
      catchAll("block a site", [&] {
        if (AppScope* scope = AppScope::of(this))
          scope->container().notifier(linkPolicyProvider).addDomain(domain, true);
        Navigator::close(this, WarningAnswer::BlockSite);
      });
    });
  }
  if (!blocked) {
    auto* open = textButton(QStringLiteral("openAnyway"), strings.t(u"link_open_anyway"), Look::DestructiveButton);
    QObject::connect(open, &QPushButton::clicked, this, [this] { Navigator::close(this, WarningAnswer::Open); });
  }
  auto* stay = new QPushButton(strings.t(blocked ? u"close" : u"link_dont_open"));
  stay->setObjectName(QStringLiteral("dontOpen"));
  stay->setCursor(Qt::PointingHandCursor);
  stay->setMinimumHeight(theme.controlHeight);
  stay->setFont(theme.font(theme.filledButton.label));
  stay->setDefault(true);
  buttons->add(stay);
  // Closes without a value, so the waiting coroutine gets an empty optional and answers false.
  QObject::connect(stay, &QPushButton::clicked, this, [this] { Navigator::close(this); });
  column->addWidget(buttons);
}

QSize RiskyLinkCard::sizeHint() const {
  // Wide enough for the buttons in one row where the window allows (the navigator narrows the
  // card on small windows, and the buttons then stand one under the other).
  const Theme& theme = themeOf(this);
  int width = 440;
  // The button strip is found by its object name, so renaming "buttons" in the constructor would
  // silently bring back the fixed width.
  if (const auto* strip = findChild<QWidget*>(QStringLiteral("buttons"))) {
    // A strip 420 wide with padding 24 needs 468 and widens the card beyond 440; one 300 wide
    // needs 348 and leaves it at 440.
    width = std::max(width, strip->sizeHint().width() + 2 * theme.dialog.padding);
  }
  // The theme's limit is applied last and so wins over both the strip and the 440.
  width = std::min(width, theme.dialog.maxWidth);
  // The wrapped labels grow taller as the card gets narrower, so the height is worked out for the
  // final width.
  return {width, layout()->totalHeightForWidth(width)};
}

// Link and verdict are taken by value because they are read again after the wait.
QCoro::Task<bool> confirmRiskyLink(QWidget* context, QString link, LinkRisk risk) {
  if (risk.level == LinkRiskLevel::safe) co_return true;
  QPointer<QWidget> view(context);
  auto* card = new RiskyLinkCard(context, link, risk, publicLinkHostOf(context));
  const QString domain = warningDomain(link);
  const std::optional<WarningAnswer> answer = co_await showDialog<WarningAnswer>(context, card);
  if (!answer) co_return false;
  if (*answer == WarningAnswer::BlockSite) {
    // Only the toast needs the view; the answer is false whether or not it is still there.
    if (isStillShown(view))
      showToast(view, stringsOf(view).t(u"link_site_blocked", {{QStringLiteral("site"), domain}}));
    co_return false;
  }
  // Only the "open" answer reaches this line. The level is tested once more, so a blocked link is
  // refused regardless of which buttons the card offered.
  co_return risk.level != LinkRiskLevel::blocked;
}

}  // namespace norvel
