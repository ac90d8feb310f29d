/*
 * Supplies the pieces the business pages share: wording and sorting of failed requests, price
 * formatting, address checks, form validators, status chips, price lines, media previews, the card
 * payment box and the view that switches between progress, failure and content. Most of the
 * functions at the top are free of state and take the Strings or a widget to find them by. The
 * widgets look up theme and strings when they paint, measure or receive a followTexts callback, so
 * one record can be worded again without being loaded again. ServerStateView builds on the failure
 * functions and keeps the exception itself for that purpose.
 */
#include "app/features/business/business_widgets.h"

#include "app/core/async/unhandled.h"
#include "app/features/business/net_image.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/widget_search.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#ifndef NORVEL_VIDEO_THUMB_HOST
// Can be set by the build. It must be a string literal with scheme and host and no slash at the
// end, because videoStillUrl() joins the path to it at compile time and isLoadable() takes its
// host from it.
#define NORVEL_VIDEO_THUMB_HOST "https://i.ytimg.com"
#endif

namespace norvel {

namespace {

namespace glyph {
constexpr Icon cloudOff = Icon::CloudOff, lock = Icon::Lock, build = Icon::Wrench, errorOutline = Icon::ErrorOutline,
               image = Icon::Picture, movie = Icon::Movie, play = Icon::Play, receipt = Icon::Receipt,
               copy = Icon::Copy;
}  // namespace glyph

// Separates the groups of three digits without letting a line break fall inside an amount.
constexpr char16_t kNarrowNoBreakSpace = 0x202F;

QString key(QStringView prefix, const QString& code) { return prefix.toString() + code; }

QString trimmedOrEmpty(const std::optional<QString>& value) { return value ? value->trimmed() : QString(); }

// The round black badge with a white play glyph, centred in its parent.
class PlayBadge final : public QWidget {
 public:
  explicit PlayBadge(QWidget* parent) : QWidget(parent) {
    // Clicks on the badge go through to what lies beneath it, so it does not block a tap on the
    // preview.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(48, 48);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, qRound(255 * 0.54)));
    p.drawEllipse(rect());
    paintGlyph(p, glyph::play, QRectF(8, 8, 32, 32), Qt::white);
  }
};

}  // namespace

// ---- failures -------------------------------------------------------------------------------

QString apiErrorText(const Strings& strings, const ApiException& failure) {
  // Relies on t() giving back the key itself when there is no text for it. A code X is looked up
  // as "api_X"; if that same string returns, the generic sentence with the code in it is used.
  const QString own = key(u"api_", failure.code());
  const QString text = strings.t(own);
  if (text != own) return text;
  return strings.t(u"api_generic", {{QStringLiteral("code"), failure.code()}});
}

QString apiErrorText(const QWidget* context, const ApiException& failure) {
  return apiErrorText(stringsOf(context), failure);
}

// Rethrows the pointer to learn its type, the only way to look inside an exception_ptr. A null
// pointer and any exception other than ApiException both end at the general text.
QString loadFailureText(const Strings& strings, std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return apiErrorText(strings, e);
  } catch (...) {
  }
  return strings.t(u"err_GENERIC");
}

// The order of the tests matters: the NETWORK code is decided before the status is looked at, and
// a missing status counts as 0. So 403 gives Unauthorised, 503 gives Maintenance and 404 falls
// through to Other, as does a null pointer or a foreign exception.
ServerTrouble troubleOf(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    if (e.code() == u"NETWORK") return ServerTrouble::Offline;
    const int status = e.status().value_or(0);
    if (status == 401 || status == 403) return ServerTrouble::Unauthorised;
    if (status >= 500 || e.code() == u"SERVER_ERROR") return ServerTrouble::Maintenance;
  } catch (...) {
  }
  return ServerTrouble::Other;
}

void showApiError(const QWidget* context, const ApiException& failure) {
  showToast(context, apiErrorText(context, failure));
}

// ---- amounts and addresses ------------------------------------------------------------------

QString formatUzs(const Strings& strings, std::int64_t amount) {
  // The sign stays outside the groups: "-1 000", never "- 100".
  const bool negative = amount < 0;
  // The minus is cut from the text instead of negating the number, since the lowest 64-bit value
  // has no positive counterpart and negating it would overflow.
  const QString digits = negative ? QString::number(amount).mid(1) : QString::number(amount);
  QString grouped;
  grouped.reserve(digits.size() + digits.size() / 3 + 1);
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come. For 1234567 the remainder is 0 at i = 1 (six left) and i =
    // 4 (three left), giving 1 234 567; the test for i > 0 keeps 100 from starting with a
    // separator.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += QChar(kNarrowNoBreakSpace);
    grouped += digits[i];
  }
  if (negative) grouped.prepend(u'-');
  return strings.t(u"som", {{QStringLiteral("n"), grouped}});
}

QString formatUzs(const QWidget* context, std::int64_t amount) { return formatUzs(stringsOf(context), amount); }

bool isHttpsUrl(const QString& text) {
  // Anchored at both ends, so the whole trimmed text must be one address. The scheme has to be in
  // lower case, at least one character must follow it, and spaces, quotes or angle brackets
  // anywhere make it fail.
  static const QRegularExpression pattern(QStringLiteral("\\Ahttps://[^\\s<>\"']+\\z"));
  return pattern.match(text.trimmed()).hasMatch();
}

// Judges the text alone and looks nothing up: a name that is not an address literal gives false
// unless it is one of the local names below. An empty host counts as private.
bool isPrivateNetworkHost(const QString& host) {
  QString name = host.trimmed().toLower();
  while (name.endsWith(u'.')) name.chop(1);
  // An IPv6 literal may arrive in the brackets it has in a URL: "[::1]" becomes "::1", which
  // QHostAddress can parse.
  if (name.startsWith(u'[') && name.endsWith(u']')) name = name.mid(1, name.size() - 2);
  if (name.isEmpty() || name == u"localhost" || name.endsWith(u".localhost")) return true;
  // Names the local network answers by multicast DNS.
  if (name == u"local" || name.endsWith(u".local")) return true;
  QHostAddress address(name);
  if (address.isNull()) return false;
  bool mapped = false;
  if (const quint32 v4 = address.toIPv4Address(&mapped); mapped) address = QHostAddress(v4);
  // This network, private (RFC 1918), shared (RFC 6598), loopback, link-local, the protocol
  // assignments and benchmarking ranges, multicast and reserved; IPv6's unspecified,
  // loopback, unique-local, link-local, site-local and multicast.
  static const char* const ranges[] = {
      "0.0.0.0/8",     "10.0.0.0/8",      "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12",
      "192.0.0.0/24",  "192.168.0.0/16",  "198.18.0.0/15", "224.0.0.0/4", "240.0.0.0/4",    "::/128",
      "::1/128",       "fc00::/7",        "fe80::/10",     "fec0::/10",   "ff00::/8",
  };
  for (const char* range : ranges) {
    // Ranges of the other address family simply do not match, so the one list serves both.
    if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(range)))) return true;
  }
  return false;
}

// Decides whether a picture may be fetched. The server's own media path passes whatever its
// scheme, so a server configured with plain http still shows its pictures; everything else must be
// https and then belong to the server or to the still host.
bool isLoadable(const QString& address, const QString& baseUrl) {
  if (!baseUrl.isEmpty() && address.startsWith(baseUrl + QStringLiteral("/media/"))) return true;
  if (!isHttpsUrl(address)) return false;
  // Trimmed again because isHttpsUrl() trims only its own copy.
  const QUrl url(address.trimmed());
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString host = url.host().toLower();
  // The configured server itself, wherever it is.
  const QUrl server(baseUrl);
  // Host and port must both agree, with the scheme's default standing in for a port left out. A
  // server given as http without a port counts as 80, so an https address on the same host, at
  // 443, does not match here.
  if (!baseUrl.isEmpty() && server.host().compare(host, Qt::CaseInsensitive) == 0 &&
      server.port(server.scheme() == u"http" ? 80 : 443) == url.port(443)) {
    return true;
  }
  // Else only the other hosts the server's records name (a video site's stills), never one of
  // the local network's: a picture address in a shop's record must not tell a shop owner who
  // looked, nor reach into the viewer's own network.
  if (isPrivateNetworkHost(host)) return false;
  static const QString stillHost = QUrl(QStringLiteral(NORVEL_VIDEO_THUMB_HOST)).host().toLower();
  return host == stillHost;
}

// Takes the address as a record holds it and resolves it against the server before asking
// isLoadable(), which expects the full form.
bool isLoadableMedia(const QString& text, const QString& baseUrl) {
  return isLoadable(resolveMediaUrl(text.trimmed(), baseUrl), baseUrl);
}

// Wider than isHttpsUrl(), as plain http is accepted too. The host test turns away addresses such
// as mailto:, which have none, and strict parsing rejects malformed text instead of repairing it.
bool isWebLink(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

// Like the other validators, returns the message to show, or nullopt when the value is acceptable.
// A missing value and one of spaces alone are treated the same.
std::optional<QString> validateRequired(const Strings& strings, const std::optional<QString>& value) {
  if (trimmedOrEmpty(value).isEmpty()) return strings.t(u"field_required");
  return std::nullopt;
}

std::optional<QString> validateOptionalUrl(const Strings& strings, const std::optional<QString>& value) {
  const QString text = trimmedOrEmpty(value);
  if (!text.isEmpty() && !isHttpsUrl(text)) return strings.t(u"url_invalid");
  return std::nullopt;
}

std::optional<QString> validateRequiredUrl(const Strings& strings, const std::optional<QString>& value) {
  // Emptiness is checked first, because validateOptionalUrl() accepts an empty value.
  if (auto missing = validateRequired(strings, value)) return missing;
  return validateOptionalUrl(strings, value);
}

std::optional<QString> validateMediaUrl(const Strings& strings, const std::optional<QString>& value) {
  // A path on the server itself is accepted as it stands; it has no scheme and would fail the
  // https test that follows.
  if (trimmedOrEmpty(value).startsWith(QStringLiteral("/media/"))) return std::nullopt;
  return validateRequiredUrl(strings, value);
}

// ---- status chips ---------------------------------------------------------------------------

namespace {
const QColor kBlue = QColor::fromRgb(0x3D8BFF), kOrange = QColor::fromRgb(0xF5A623), kGreen = QColor::fromRgb(0x2EAD5B),
             kRed = QColor::fromRgb(0xE5486A), kGrey = QColor::fromRgb(0x8E8E93);
}  // namespace

// The end date matters for approved advertisements only, so a rejected one stays rejected after
// its time. The comparison is strict: an end equal to now still reads as approved, and without an
// end date it does not expire.
ChipLook chipOf(const Ad& ad, const QDateTime& now) {
  switch (ad.status) {
    case AdStatus::awaitingPayment:
      return {u"status_awaiting_payment", kBlue};
    case AdStatus::pendingReview:
      return {u"status_pending_review", kOrange};
    case AdStatus::rejected:
      return {u"status_rejected", kRed};
    case AdStatus::approved:
      break;
  }
  if (ad.endsAt && *ad.endsAt < now) return {u"status_ended", kGrey};
  return {u"status_approved", kGreen};
}

ChipLook chipOf(ListingStatus status) {
  switch (status) {
    case ListingStatus::awaitingPayment:
      return {u"status_awaiting_payment", kBlue};
    case ListingStatus::pending:
      return {u"status_pending", kOrange};
    case ListingStatus::approved:
      return {u"status_approved", kGreen};
    case ListingStatus::rejected:
      return {u"status_rejected", kRed};
    case ListingStatus::closed:
      return {u"status_closed", kGrey};
  }
  // Reached only by a value outside the enumerators above; it looks like a closed listing.
  return {u"status_closed", kGrey};
}

StatusChip::StatusChip(ChipLook look, QWidget* parent) : QWidget(parent), look_(look) {
  setObjectName(QStringLiteral("status_chip"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusChip::setLook(ChipLook look) {
  look_ = look;
  // The new label can be wider or narrower, and with a fixed size policy the layout gives the chip
  // just its size hint, so it has to be asked again.
  updateGeometry();
  update();
}

QString StatusChip::text() const { return stringsOf(this).t(look_.labelKey); }

QSize StatusChip::sizeHint() const {
  // Must use the same font as paintEvent(), or the text would not fit. The extra 20 and 6 leave 10
  // pixels at each side and 3 above and below.
  const QFontMetrics metrics(themeOf(this).font(12, QFont::Bold));
  return QSize(metrics.horizontalAdvance(text()) + 20, metrics.height() + 6);
}

void StatusChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = look_.color;
  fill.setAlphaF(0.14);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  // Drawn half a pixel inside the widget so the smoothed edge is not cut off. A radius of half the
  // height turns the ends into half circles.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setPen(look_.color);
  p.setFont(themeOf(this).font(12, QFont::Bold));
  p.drawText(rect(), Qt::AlignCenter, text());
}

void StatusChip::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The hint is measured with the theme and strings found through this widget, and a new parent or
  // font can change the result.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::FontChange) updateGeometry();
}

// ---- prices ---------------------------------------------------------------------------------

void TintedLabel::setColour(QColor colour) {
  // An invalid colour, such as QColor(), switches back to the label's normal painting.
  colour_ = colour;
  update();
}

// With a colour set, the label draws its own text and QLabel's painting is bypassed. The text is
// then drawn as plain text: wrapped if word wrap is on, otherwise cut with an ellipsis at the
// right.
void TintedLabel::paintEvent(QPaintEvent* event) {
  if (!colour_.isValid()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font());
  p.setPen(colour_);
  const QRect box = contentsRect();
  if (wordWrap()) {
    p.drawText(box, int(alignment()) | Qt::TextWordWrap, text());
  } else {
    p.drawText(box, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
  }
}

QColor discountRed() { return QColor::fromRgb(0xE5486A); }

namespace {
// Between the price and the old price when they stand side by side.
constexpr int kPriceSpacing = 8;
}  // namespace

// Shows a price and, for a discounted product, the struck-out old one beside or below it. apply()
// sets the texts and fit() chooses arrangement and font sizes, so each change of product, text or
// width ends in fit().
PriceLine::PriceLine(const Product& product, bool large, QWidget* parent)
    : QWidget(parent), product_(product), large_(large), price_(new TintedLabel), old_(new Label) {
  setObjectName(QStringLiteral("price_line"));
  auto* row = new QBoxLayout(QBoxLayout::LeftToRight, this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kPriceSpacing);
  price_->setObjectName(QStringLiteral("price"));
  old_->setObjectName(QStringLiteral("old_price"));
  // The line decides how the texts fit its width; they never widen it.
  for (QLabel* label : {price_, old_}) label->setMinimumWidth(1);
  row->addWidget(price_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(old_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  row->addStretch(1);
  followTexts(this, [this] { apply(); });
  apply();
}

void PriceLine::setProduct(const Product& product) {
  product_ = product;
  apply();
}

// The layout's direction is itself the record of the arrangement, so no separate flag can disagree
// with it.
bool PriceLine::stacked() const { return static_cast<QBoxLayout*>(layout())->direction() == QBoxLayout::TopToBottom; }

void PriceLine::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

void PriceLine::apply() {
  // The red depends on the percentage alone, while the old price also needs a value to show. A
  // product with a percentage but no old price therefore gets a red price standing by itself.
  const bool discounted = product_.discountPercent() >= 1;
  price_->setText(formatUzs(this, product_.priceUzs));
  setInk(price_, Ink::Text);
  static_cast<TintedLabel*>(price_)->setColour(discounted ? discountRed() : QColor());
  const bool showOld = product_.discountPercent() > 0 && product_.oldPriceUzs.has_value();
  old_->setVisible(showOld);
  if (showOld) {
    old_->setText(formatUzs(this, *product_.oldPriceUzs));
    setInk(old_, Ink::Hint);
  }
  // Last, because it measures the texts just set and asks whether the old price is hidden.
  fit();
}

void PriceLine::fit() {
  const Theme& theme = themeOf(this);
  const double priceSize = large_ ? 24 : 15;
  const double oldSize = large_ ? 15 : 12;
  const auto fontOf = [&theme](double size, bool old) {
    QFont font = theme.font(size, old ? QFont::Normal : QFont::ExtraBold);
    font.setStrikeOut(old);
    return font;
  };
  const auto advance = [](const QFont& font, const QString& text) {
    // One pixel of slack, so a text that fits only by a fraction is not treated as fitting.
    return QFontMetricsF(font).horizontalAdvance(text) + 1;
  };
  // Before the first layout the line has no width of its own yet: the texts keep their sizes.
  const double width = testAttribute(Qt::WA_Resized) ? contentsRect().width() : 1e9;
  // Asks isHidden() and not isVisible(), which is also false as long as the window itself has not
  // been shown.
  const bool showOld = !old_->isHidden();
  // Measured at full size, so stacking is tried before shrinking. With a price of 150, an old
  // price of 60 and a line of 200, 150 + 8 + 60 = 218 does not fit and the two are stacked.
  const double together = advance(fontOf(priceSize, false), price_->text()) +
                          (showOld ? kPriceSpacing + advance(fontOf(oldSize, true), old_->text()) : 0);
  const bool stack = showOld && together > width;
  auto* row = static_cast<QBoxLayout*>(layout());
  if (stacked() != stack) {
    row->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    row->setSpacing(stack ? 0 : kPriceSpacing);
  }
  // A text wider than the line shrinks (never below 60 % of its size) rather than lose digits.
  const auto shrunk = [&](QLabel* label, double size, bool old) {
    QFont font = fontOf(size, old);
    // Starts from the full size on every call and goes down by half a point, 15 to 14.5 to 14,
    // until the text fits, so a line that grows wider gets its larger text back.
    for (double s = size; s > size * 0.6 && advance(font, label->text()) > width; s -= 0.5) font = fontOf(s - 0.5, old);
    label->setFont(font);
  };
  shrunk(price_, priceSize, false);
  if (showOld) shrunk(old_, oldSize, true);
}

DiscountBadge::DiscountBadge(int percent, QWidget* parent) : QWidget(parent), percent_(percent) {
  setObjectName(QStringLiteral("discount_badge"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString DiscountBadge::text() const {
  return stringsOf(this).t(u"discount", {{QStringLiteral("n"), QString::number(percent_)}});
}

QSize DiscountBadge::sizeHint() const {
  // The same font as in paintEvent(); the additions leave 7 pixels at each side and 3 above and
  // below the text.
  const QFontMetrics metrics(themeOf(this).font(12, QFont::ExtraBold));
  return QSize(metrics.horizontalAdvance(text()) + 14, metrics.height() + 6);
}

void DiscountBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(discountRed());
  p.drawRoundedRect(QRectF(rect()), 8, 8);
  p.setPen(Qt::white);
  p.setFont(themeOf(this).font(12, QFont::ExtraBold));
  p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- media ----------------------------------------------------------------------------------

QString videoStillUrl(const QString& id) {
  // The id goes into the path unchanged, with no escaping, so it must be in the form youtubeId()
  // returns.
  return QStringLiteral(NORVEL_VIDEO_THUMB_HOST "/vi/") + id + QStringLiteral("/hqdefault.jpg");
}

AdMediaPreview::AdMediaPreview(const QString& url, bool isVideo, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ad_media_preview"));
  // Settles the kind for the widget's whole life: a picture, a video whose still can be shown
  // because its id was recognised, or a video without one. Only the first two have an image
  // address, and imageUrl() is empty for the third.
  const std::optional<QString> video = isVideo ? youtubeId(url) : std::nullopt;
  kind_ = !isVideo ? Kind::Image : video ? Kind::VideoStill : Kind::PlainVideo;
  if (kind_ == Kind::Image) imageUrl_ = url;
  if (kind_ == Kind::VideoStill) imageUrl_ = videoStillUrl(*video);
  if (kind_ != Kind::PlainVideo) {
    image_ = new NetImage(imageUrl_, NetImage::Fit::Cover, kind_ == Kind::Image ? glyph::image : glyph::movie, this);
  }
  if (kind_ != Kind::Image) new PlayBadge(this);
  // Lifts the badge above the image, its sibling, which would otherwise be able to cover it.
  for (auto* badge : widgetsOfType<PlayBadge>(this)) badge->raise();
}

QString AdMediaPreview::imageUrl() const { return imageUrl_; }

void AdMediaPreview::paintEvent(QPaintEvent*) {
  // The dark panel stands in where there is no image; in the other kinds the NetImage covers the
  // whole area.
  if (kind_ != Kind::PlainVideo) return;
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgb(0x1C232D));
}

void AdMediaPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // There is no layout here, so image and badge are placed by hand. image_ is null for a video
  // without a still. In a preview of 80 by 48 the 48 pixel badge lands at 16, 0.
  if (image_) image_->setGeometry(rect());
  for (auto* badge : widgetsOfType<PlayBadge>(this)) {
    badge->move((width() - badge->width()) / 2, (height() - badge->height()) / 2);
  }
}

namespace {

// The maker's card: a rounded panel with a blue gradient holding the label, the number, the
// holder and the copy button.
class CardPanel final : public QWidget {
 public:
  CardPanel(const AdsConfig& config, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("card_panel"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 16, 10, 16);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto white = [](TintedLabel* label, double opacity) {
      QColor colour = Qt::white;
      colour.setAlphaF(opacity);
      label->setColour(colour);
    };
    label_ = new TintedLabel;
    white(label_, 0.7);
    number_ = new TintedLabel(config.cardNumber);
    number_->setObjectName(QStringLiteral("card_number"));
    white(number_, 1);
    column->addWidget(label_);
    column->addWidget(number_);
    // Without a holder the label is not created at all and holder_ stays null, which the text
    // callback below has to test.
    if (!config.cardHolder.isEmpty()) {
      holder_ = new TintedLabel(config.cardHolder);
      holder_->setObjectName(QStringLiteral("card_holder"));
      white(holder_, 0.7);
      column->addWidget(holder_);
    }
    row->addLayout(column, 1);
    copy_ = new QToolButton;
    copy_->setObjectName(QStringLiteral("copy_card"));
    copy_->setAutoRaise(true);
    copy_->setCursor(Qt::PointingHandCursor);
    copy_->setIconSize(QSize(22, 22));
    row->addWidget(copy_, 0, Qt::AlignVCenter);
    // Copied, because the config is only a reference and the click comes long after the
    // constructor has returned.
    const QString number = config.cardNumber;
    QObject::connect(copy_, &QToolButton::clicked, this, [this, number] {
      copyText(this, cardNumberForCopy(number));
      showToast(this, stringsOf(this).t(u"copied"));
    });
    // Renews label, fonts, tooltip and icon; number and holder are the config's own text and stay
    // as they are. The 44 pixel picture at ratio 2 fills the 22 pixel icon.
    followTexts(this, [this] {
      const Theme& theme = themeOf(this);
      label_->setText(stringsOf(this).t(u"ad_card"));
      label_->setFont(theme.font(12.5));
      QFont big = theme.font(20, QFont::Bold);
      big.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
      number_->setFont(big);
      if (holder_) holder_->setFont(theme.font(13));
      copy_->setToolTip(plainToolTip(stringsOf(this).t(u"copy")));
      QPixmap picture(44, 44);
      picture.fill(Qt::transparent);
      QPainter p(&picture);
      p.setRenderHint(QPainter::Antialiasing);
      paintGlyph(p, glyph::copy, QRectF(0, 0, 44, 44), Qt::white);
      p.end();
      picture.setDevicePixelRatio(2);
      copy_->setIcon(QIcon(picture));
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0, QColor::fromRgb(0x1F2A44));
    gradient.setColorAt(1, QColor::fromRgb(0x3D5A80));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
  }

 private:
  TintedLabel* label_ = nullptr;
  TintedLabel* number_ = nullptr;
  TintedLabel* holder_ = nullptr;
  QToolButton* copy_ = nullptr;
};

}  // namespace

// Lets other code create the panel as a plain QWidget while the class stays private to this source
// file.
QWidget* makeCardPanel(const AdsConfig& config, QWidget* parent) { return new CardPanel(config, parent); }

// Strips the spacing that makes the number readable, so "1234 5678" is copied as "12345678". Other
// characters, such as hyphens, are kept.
QString cardNumberForCopy(const QString& cardNumber) {
  QString out = cardNumber;
  // Unicode spaces too: a number written with no-break spaces must not paste with them.
  static const QRegularExpression spaces(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
  out.remove(spaces);
  return out;
}

// Amount, receipt and upload state are fixed when the box is built; there is no setter for them
// here, so showing a new state takes a new box.
CardPaymentBox::CardPaymentBox(const AdsConfig& config, std::int64_t amountUzs, bool hasReceipt, bool uploading,
                               std::function<void()> onUpload, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("card_payment_box"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* step = new Label;
  step->setObjectName(QStringLiteral("pay_step"));
  step->setWordWrap(true);
  column->addWidget(step);
  QLabel* missing = nullptr;
  // A blank number gets a message in place of the panel, so there is no empty card to copy from.
  // The upload button is added in both cases.
  if (config.cardNumber.trimmed().isEmpty()) {
    missing = new Label;
    missing->setObjectName(QStringLiteral("card_missing"));
    missing->setWordWrap(true);
    setInk(missing, Ink::Error);
    column->addWidget(missing);
  } else {
    column->addWidget(new CardPanel(config, this));
  }
  upload_ = new QPushButton;
  upload_->setObjectName(QStringLiteral("upload_receipt"));
  upload_->setMinimumHeight(48);
  // Disabled during an upload, so that a second one cannot be started by clicking, and also when
  // there is no handler to call.
  upload_->setEnabled(!uploading && onUpload != nullptr);
  column->addWidget(upload_);
  BusySpinner* spinner = nullptr;
  if (uploading) {
    spinner = new BusySpinner(upload_);
    spinner->setFixedSize(20, 20);
  }
  QObject::connect(upload_, &QPushButton::clicked, this, [onUpload] {
    if (onUpload) catchAll("receipt upload", onUpload);
  });
  followTexts(this, [this, step, missing, amountUzs, hasReceipt, uploading, spinner] {
    const Strings strings = stringsOf(this);
    const Theme& theme = themeOf(this);
    step->setText(strings.t(u"ad_pay_step1", {{QStringLiteral("amount"), formatUzs(strings, amountUzs)}}));
    step->setFont(theme.font(15, QFont::DemiBold));
    if (missing) missing->setText(strings.t(u"ad_card_missing"));
    upload_->setText(strings.t(hasReceipt ? u"ad_reupload_receipt" : u"ad_upload_receipt"));
    // The icon and the spinner share the left part of the button, so the receipt is drawn only
    // when nothing is being uploaded.
    if (!uploading) {
      QPixmap picture(40, 40);
      picture.fill(Qt::transparent);
      QPainter p(&picture);
      p.setRenderHint(QPainter::Antialiasing);
      paintGlyph(p, glyph::receipt, QRectF(0, 0, 40, 40), theme.onAccent);
      p.end();
      picture.setDevicePixelRatio(2);
      upload_->setIcon(QIcon(picture));
      upload_->setIconSize(QSize(20, 20));
    } else if (spinner) {
      // The spinner is a child of the button outside any layout and is centred by hand: at a
      // button height of 48 it sits at 14.
      spinner->move(14, (upload_->height() - 20) / 2);
    }
  });
}

// ---- the state of a page's load -------------------------------------------------------------

namespace {

class TroublePicture final : public QWidget {
 public:
  explicit TroublePicture(QWidget* parent) : QWidget(parent) { setFixedSize(72, 72); }
  void setGlyph(Icon glyph) {
    glyph_ = glyph;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor colour = themeOf(this).accent;
    colour.setAlphaF(0.6);
    paintGlyph(p, glyph_, QRectF(rect()), colour);
  }

 private:
  Icon glyph_ = glyph::cloudOff;
};

// A value without a case of its own gets the same general error picture as Other.
Icon troubleGlyph(ServerTrouble trouble) {
  switch (trouble) {
    case ServerTrouble::Offline:
      return glyph::cloudOff;
    case ServerTrouble::Unauthorised:
      return glyph::lock;
    case ServerTrouble::Maintenance:
      return glyph::build;
    case ServerTrouble::Other:
      break;
  }
  return glyph::errorOutline;
}

}  // namespace

// Takes the page's content into a stack of three and starts on the progress view. The owner moves
// it on with showFailure() or showContent(); the retry button calls onRetry and does not change
// the view by itself.
ServerStateView::ServerStateView(QWidget* content, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), content_(content) {
  setObjectName(QStringLiteral("server_state"));
  stack_ = new QStackedLayout(this);
  auto* spinnerBox = new QWidget;
  auto* spinnerColumn = new QVBoxLayout(spinnerBox);
  auto* spinner = new BusySpinner;
  spinner->setObjectName(QStringLiteral("loading"));
  spinnerColumn->addStretch(1);
  spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
  spinnerColumn->addStretch(1);
  // The stack's order is fixed: progress is 0, failure 1 and content 2. The show functions use
  // these numbers directly, so the addWidget() calls must keep this sequence.
  stack_->addWidget(spinnerBox);

  failure_ = new QWidget;
  failure_->setObjectName(QStringLiteral("failure"));
  auto* column = new QVBoxLayout(failure_);
  column->setContentsMargins(32, 24, 32, 24);
  column->setSpacing(14);
  column->addStretch(1);
  picture_ = new TroublePicture(failure_);
  column->addWidget(picture_, 0, Qt::AlignHCenter);
  text_ = new Label;
  text_->setObjectName(QStringLiteral("failure_text"));
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  setInk(text_, Ink::Text);
  column->addWidget(text_);
  retry_ = new QPushButton;
  retry_->setObjectName(QStringLiteral("retry"));
  retry_->setMinimumHeight(40);
  retry_->setMinimumWidth(140);
  column->addWidget(retry_, 0, Qt::AlignHCenter);
  // Twice the stretch of the one at the top, which places the message at a third of the free
  // height and not in the middle.
  column->addStretch(2);
  QObject::connect(retry_, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
    if (onRetry) catchAll("retry", onRetry);
  });
  stack_->addWidget(failure_);
  stack_->addWidget(content_);
  followTexts(this, [this] {
    retry_->setText(stringsOf(this).t(u"retry"));
    text_->setFont(themeOf(this).font(15));
    // The exception is kept so its sentence can be made anew when the texts change. Before the
    // first failure there is none and the text stays empty.
    if (cause_) text_->setText(loadFailureText(stringsOf(this), cause_));
  });
  showLoading();
}

void ServerStateView::showLoading() {
  shown_ = Shown::Loading;
  stack_->setCurrentIndex(0);
}

// Stores the cause as well as showing it, and sets picture and text before turning the stack, so
// the view does not appear with the previous failure's content.
void ServerStateView::showFailure(std::exception_ptr failure) {
  shown_ = Shown::Failure;
  trouble_ = troubleOf(failure);
  cause_ = failure;
  static_cast<TroublePicture*>(picture_)->setGlyph(troubleGlyph(trouble_));
  text_->setText(loadFailureText(stringsOf(this), failure));
  stack_->setCurrentIndex(1);
}

void ServerStateView::showContent() {
  shown_ = Shown::Content;
  stack_->setCurrentIndex(2);
}

// Gives the text of the latest failure even when another view is up, since neither showLoading()
// nor showContent() clears it.
QString ServerStateView::failureText() const { return text_->text(); }

}  // namespace norvel
