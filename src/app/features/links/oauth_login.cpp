/*
 * Runs a site's sign-in request from link to answer. handleOauthLink is the coroutine in charge:
 * it fetches the request's details, shows the sheets one after another and sends the result
 * through LinkActions. The sheets send nothing themselves; they close with a value that the
 * awaiting coroutine receives, while the check boxes write straight into an OauthGrants object
 * shared with it. The user may close the view during a wait, so the coroutine tests isStillShown
 * after its waits before it goes on to a further step.
 */
#include "app/features/links/oauth_login.h"

#include "app/features/links/link_opener.h"
#include "app/features/links/link_services.h"
#include "app/state/actions/link_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

// Material glyphs of the two information rows.
constexpr Icon kDevicesGlyph = Icon::Devices;
constexpr Icon kPlaceGlyph = Icon::MapPin;

// Trims both values and drops empty ones before joining, so a missing value leaves no stray
// separator: "Firefox" and "Linux" give "Firefox · Linux", "Firefox" and a blank give "Firefox",
// and two blanks give an empty text, which the request sheet takes as a sign to leave the row out.
QString joined(const std::string& a, const std::string& b) {
  QStringList parts;
  for (const std::string* s : {&a, &b}) {
    const QString text = QString::fromStdString(*s).trimmed();
    if (!text.isEmpty()) parts.append(text);
  }
  return parts.join(QStringLiteral(" \u00B7 "));
}

// One dense row: a glyph of the icon font and one line of text.
QWidget* infoRow(const Theme& theme, Icon glyph, const QString& text, const QString& name) {
  auto* row = new QWidget;
  row->setObjectName(name);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  auto* mark = new Label(iconText(glyph), row);
  mark->setFont(iconFont(20));
  setInk(mark, Ink::Hint);
  auto* label = new Label(text, row);
  label->setObjectName(QStringLiteral("text"));
  label->setFont(theme.font(theme.typography.bodyMedium));
  // The text comes from the request, so it is shown literally; with automatic format detection a
  // value holding tags could be rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  setInk(label, Ink::Text);
  line->addWidget(mark);
  // The stretch of 1 gives the text the width the glyph leaves over.
  line->addWidget(label, 1);
  return row;
}

// A match code: an outlined button with the code large and spaced out, painted from the theme.
class CodeButton final : public QAbstractButton {
 public:
  CodeButton(const QString& code, QWidget* parent = nullptr) : QAbstractButton(parent) {
    setText(code);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Hover tracking makes Qt repaint the button when the pointer enters or leaves, which
    // paintEvent needs for its underMouse tint.
    setAttribute(Qt::WA_Hover);
  }
  // Measures with the same font paintEvent draws with, adds 20 at the left and right and 12 above
  // and below, and keeps a minimum of 64 by 52. A code 50 wide asks for 90, while one 15 wide
  // would need only 55 and gets 64.
  QSize sizeHint() const override {
    const QFontMetrics metrics(codeFont());
    return {std::max(64, metrics.horizontalAdvance(text()) + 2 * 20), std::max(52, metrics.height() + 2 * 12)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the outline on whole
    // pixels and keeps it from being cut at the edge: a 64 wide button has its box from 0.5 to
    // 63.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The tint lies under the outline and the text, so it is painted first. Pressing doubles its
    // opacity from 0.08 to 0.16; hover and keyboard focus share the weaker one.
    if (underMouse() || isDown() || hasFocus()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(theme.accent, isDown() ? 0.16 : 0.08));
      p.drawRoundedRect(box, 14, 14);
    }
    p.setPen(QPen(hasFocus() ? theme.accent : theme.outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 14, 14);
    p.setFont(codeFont());
    p.setPen(readableAccent(theme, theme.bottomSheet.background));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  // Built from the theme on each call, so a changed theme is picked up by the next measurement or
  // paint. Size and letter spacing are overridden on a copy of the title style.
  QFont codeFont() const {
    const Theme& theme = themeOf(this);
    TextStyle style = theme.typography.titleLarge;
    style.size = 22;
    style.letterSpacing = 2;
    return theme.font(style);
  }
};

// Returns the box without a parent; the caller sets one and connects the toggled signal
// afterwards, so the initial setChecked here does not run the caller's handler.
QCheckBox* checkRow(const Theme& theme, const QString& text, const QString& name, bool on) {
  auto* box = new QCheckBox(text);
  box->setObjectName(name);
  box->setChecked(on);
  box->setMinimumHeight(theme.controlHeight);
  box->setFont(theme.font(theme.typography.bodyLarge));
  setInk(box, Ink::Text);
  return box;
}

}  // namespace

// Builds the sheet top to bottom in one column, leaving out rows the request gives no data for.
// The check boxes start from the values already in the grants, so the caller must fill these in
// before constructing the sheet, and the pointer must not be null when a box is shown.
OauthRequestSheet::OauthRequestSheet(const QWidget* context, const td_api::OauthLinkInfo& info, const QString& botName,
                                     std::shared_ptr<OauthGrants> grants)
    : grants_(std::move(grants)) {
  setObjectName(QStringLiteral("oauthRequestSheet"));
  const Theme& theme = themeOf(context);
  const Strings strings = stringsOf(context);
  const QString domain = QString::fromStdString(info.domain);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 4, 24, 20);
  column->setSpacing(0);

  auto* title = new Label(strings.t(u"oauth_title", {{QStringLiteral("site"), domain}}), this);
  title->setObjectName(QStringLiteral("title"));
  title->setWordWrap(true);
  title->setAlignment(Qt::AlignHCenter);
  // The title contains the site's domain, which is remote text, so it is kept from being read as
  // markup.
  title->setTextFormat(Qt::PlainText);
  title->setFont(theme.font(theme.typography.titleLarge));
  setInk(title, Ink::Title);
  column->addWidget(title);
  column->addSpacing(6);
  // An empty verified name is what marks the application as unverified; the label then carries the
  // warning text in the error ink instead of a name.
  const bool verified = !info.verifiedAppName.empty();
  auto* app = new Label(verified ? QString::fromStdString(info.verifiedAppName) : strings.t(u"oauth_unverified"), this);
  app->setObjectName(QStringLiteral("appName"));
  app->setWordWrap(true);
  app->setAlignment(Qt::AlignHCenter);
  app->setTextFormat(Qt::PlainText);
  app->setFont(theme.font(theme.typography.bodyMedium));
  setInk(app, verified ? Ink::Text : Ink::Error);
  column->addWidget(app);
  column->addSpacing(12);

  const QString device = joined(info.browser, info.platform);
  if (!device.isEmpty()) column->addWidget(infoRow(theme, kDevicesGlyph, device, QStringLiteral("device")));
  const QString place = joined(info.location, info.ipAddress);
  if (!place.isEmpty()) column->addWidget(infoRow(theme, kPlaceGlyph, place, QStringLiteral("place")));
  // The gap belongs to the information rows and is added only when at least one of them is there.
  if (!device.isEmpty() || !place.isEmpty()) column->addSpacing(8);

  auto* warning = new Label(strings.t(u"oauth_warning"), this);
  warning->setObjectName(QStringLiteral("warning"));
  warning->setWordWrap(true);
  TextStyle small = theme.typography.bodySmall;
  small.size = 13;
  warning->setFont(theme.font(small));
  setInk(warning, Ink::Hint);
  column->addWidget(warning);
  column->addSpacing(4);

  // A bot id of 0 means there is no bot to name in the text, so the row is left out even if write
  // access was requested. handleOauthLink uses the same condition for the starting value; the two
  // must stay in step, or access could be granted without a box to refuse it.
  if (info.requestWriteAccess && info.botUserId != 0) {
    auto* write = checkRow(theme, strings.t(u"oauth_write_access", {{QStringLiteral("bot"), botName}}),
                           QStringLiteral("writeAccess"), grants_->writeAccess);
    write->setParent(this);
    // The handler holds its own share of the grants and writes at each toggle, so the choice is
    // already stored when the sheet closes and can be read after the sheet is gone.
    QObject::connect(write, &QCheckBox::toggled, this, [g = grants_](bool on) { g->writeAccess = on; });
    column->addWidget(write);
  }
  if (info.requestPhoneNumberAccess) {
    auto* phone =
        checkRow(theme, strings.t(u"oauth_phone_access"), QStringLiteral("phoneAccess"), grants_->phoneAccess);
    phone->setParent(this);
    QObject::connect(phone, &QCheckBox::toggled, this, [g = grants_](bool on) { g->phoneAccess = on; });
    column->addWidget(phone);
  }
  column->addSpacing(8);
  auto* allow = new QPushButton(strings.t(u"oauth_allow"), this);
  allow->setObjectName(QStringLiteral("allow"));
  allow->setCursor(Qt::PointingHandCursor);
  allow->setMinimumHeight(theme.filledButton.minimumSize.height());
  allow->setFont(theme.font(theme.filledButton.label));
  allow->setDefault(true);
  // The closing value must be a bool, since the caller awaits the sheet as showBottomSheet<bool>.
  QObject::connect(allow, &QPushButton::clicked, this, [this] { Navigator::close(this, true); });
  column->addWidget(allow);
  column->addSpacing(4);
  auto* decline = new QPushButton(strings.t(u"decline"), this);
  decline->setObjectName(QStringLiteral("decline"));
  decline->setFlat(true);
  decline->setCursor(Qt::PointingHandCursor);
  decline->setMinimumHeight(theme.controlHeight);
  decline->setFont(theme.font(theme.textButton.label));
  setLook(decline, Look::TextButton);
  QObject::connect(decline, &QPushButton::clicked, this, [this] { Navigator::close(this, false); });
  column->addWidget(decline);
}

// Builds one button per code and waits for the sheet to close. The code list is taken by value, so
// the coroutine has its own copy for as long as it is suspended.
QCoro::Task<std::optional<QString>> pickMatchCode(QWidget* context, QStringList codes) {
  const Theme& theme = themeOf(context);
  const Strings strings = stringsOf(context);
  auto* body = new SheetBody;
  body->setObjectName(QStringLiteral("matchCodeSheet"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 4, 24, 24);
  column->setSpacing(0);
  auto* title = new Label(strings.t(u"oauth_match_code"), body);
  title->setObjectName(QStringLiteral("title"));
  title->setWordWrap(true);
  title->setAlignment(Qt::AlignHCenter);
  title->setFont(theme.font(theme.typography.titleLarge));
  setInk(title, Ink::Title);
  column->addWidget(title);
  column->addSpacing(12);
  auto* flow = new FlowButtons(10, body);
  flow->setObjectName(QStringLiteral("codes"));
  for (int i = 0; i < codes.size(); ++i) {
    auto* button = new CodeButton(codes[i]);
    button->setObjectName(QStringLiteral("code%1").arg(i));
    // The handler keeps its own copy of the code and closes the sheet with it as a QString, the
    // type awaited below. With the sheet as context object, the connection ends when the sheet is
    // destroyed.
    QObject::connect(button, &QAbstractButton::clicked, body,
                     [body, code = codes[i]] { Navigator::close(body, code); });
    flow->add(button);
  }
  column->addWidget(flow);
  auto picking = showBottomSheet<QString>(context, body);
  co_return co_await picking;
}

namespace {

// Takes its arguments by value because they must outlive the wait; the lambda only refers to them
// in the coroutine's frame. It reports no result, so callers simply end after it.
QCoro::Task<void> declineRequest(QPointer<QWidget> view, std::shared_ptr<TelegramAccount> account, std::string url) {
  auto declining = guard(view.data(), [&] { return LinkActions::declineOauthRequest(*account, url); });
  co_await declining;
}

}  // namespace

// Asks for the details, then takes the match code before or after the consent sheet depending on
// matchCodeFirst, and accepts last. Account and link text are held by value, which keeps them
// alive across the waits.
QCoro::Task<void> handleOauthLink(QWidget* context, std::shared_ptr<TelegramAccount> account, QString urlText) {
  // The widget may be destroyed while the coroutine is suspended; the QPointer then turns null,
  // where the raw pointer would dangle.
  QPointer<QWidget> view(context);
  const std::string url = urlText.toStdString();
  auto asking = guard(context, [&] { return LinkActions::oauthLinkInfo(*account, url); });
  const auto answered = co_await asking;
  // Three separate ends: the view has gone, guard gave no result, or the result is a null pointer.
  // The order matters, as the optional must hold a value before it is dereferenced.
  if (!isStillShown(view) || !answered || *answered == nullptr) co_return;
  const std::shared_ptr<const td_api::OauthLinkInfo> info = *answered;

  QStringList codes;
  for (const std::string& code : info->matchCodes) codes.append(QString::fromStdString(code));
  QString matchCode;
  // With matchCodeFirst the code is picked and checked before the consent sheet appears.
  // Dismissing the picker counts as a refusal and declines the request.
  if (info->matchCodeFirst && !codes.isEmpty()) {
    auto picking = pickMatchCode(view, codes);
    const std::optional<QString> picked = co_await picking;
    if (!isStillShown(view)) co_return;
    if (!picked) {
      co_await declineRequest(view, account, url);
      co_return;
    }
    const std::string code = picked->toStdString();
    auto checking = guard(view.data(), [&] { return LinkActions::checkOauthMatchCode(*account, url, code); });
    const auto checked = co_await checking;
    if (!isStillShown(view) || !checked) co_return;
    matchCode = *picked;
  }

  // Without a bot to name, the sheet cannot ask about write access: it is not granted.
  auto grants = std::make_shared<OauthGrants>();
  // Write access starts ticked when it was requested and a bot exists; the phone number starts
  // unticked, so sharing it takes a deliberate click.
  grants->writeAccess = info->requestWriteAccess && info->botUserId != 0;
  grants->phoneAccess = false;
  const QString botName = QString::fromStdString(account->userName(UserId(info->botUserId)));
  auto* sheet = new OauthRequestSheet(view, *info, botName, grants);
  auto asked = showBottomSheet<bool>(view, sheet);
  const std::optional<bool> allowed = co_await asked;
  if (!isStillShown(view)) co_return;
  // Dismissing the sheet gives no value and is treated like pressing "decline": both send the
  // refusal.
  if (!allowed || !*allowed) {
    co_await declineRequest(view, account, url);
    co_return;
  }
  // The other order: the code is asked for only after consent. Since the condition is the opposite
  // of the one above, the picker appears at most once per request; with no codes matchCode stays
  // empty and is sent that way.
  if (!info->matchCodeFirst && !codes.isEmpty()) {
    auto picking = pickMatchCode(view, codes);
    const std::optional<QString> picked = co_await picking;
    if (!isStillShown(view) || !picked) co_return;
    matchCode = *picked;
  }
  const std::string code = matchCode.toStdString();
  // The grants are read only now, after the sheet has closed, so they hold the user's last choice.
  const bool write = grants->writeAccess;
  const bool phone = grants->phoneAccess;
  auto accepting =
      guard(view.data(), [&] { return LinkActions::acceptOauthRequest(*account, url, code, write, phone); });
  const auto accepted = co_await accepting;
  if (!isStillShown(view) || !accepted || *accepted == nullptr) co_return;
  const QUrl address(QString::fromStdString((*accepted)->url), QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  // The address comes from the answer to the request, so it is opened only if it parses strictly
  // and is http or https. An empty address or one with another scheme, such as "tg", falls through
  // to the confirmation toast.
  if (!(*accepted)->url.empty() && address.isValid() && (scheme == u"http" || scheme == u"https")) {
    auto opening = openOutside(view, address);
    co_await opening;
    co_return;
  }
  showToast(view, stringsOf(view).t(u"oauth_done", {{QStringLiteral("site"), QString::fromStdString(info->domain)}}));
}

}  // namespace norvel
