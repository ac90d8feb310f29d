#include "app/features/auth/auth_frame.h"

#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/state/actions/auth_actions.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kColumnWidth = 480;
// Below this height the full header would push the first field out of sight: the frame is
// compact then, as it is over an on-screen keyboard. Above it the frame is compact too where
// the whole column would not fit with the full header (a laptop's short window).
constexpr int kCompactBelowHeight = 600;
constexpr QRgb kGold = 0xFFD4A94Eu;  // the brand's gold, the card's thin border

QColor alpha(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

// The card behind the title, subtitle and fields: rounded 28 on the surface colour with a
// thin gold border.
class AuthCard final : public QWidget {
 public:
  explicit AuthCard(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 28, 28);
    p.fillPath(path, theme.raised);
    p.setPen(QPen(alpha(QColor::fromRgba(kGold), theme.isDark() ? 0.25 : 0.35), 1));
    p.drawPath(path);
  }
};

// The screen's symbol in white at 40 on a disc of 88 (30 on 64 when compact) filled with the
// primary colour's vertical brand gradient; the gold ring goes around it.
class SymbolDisc final : public QWidget {
 public:
  SymbolDisc(Icon symbol, int diameter, int symbolSize, QWidget* parent)
      : QWidget(parent), symbol_(symbol), diameter_(diameter), symbolSize_(symbolSize) {}
  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(brandGradient(theme.scheme.primary, disc, true));
    p.drawEllipse(disc);
    const double half = symbolSize_ / 2.0;
    const QRectF box(disc.center().x() - half, disc.center().y() - half, symbolSize_, symbolSize_);
    paintIcon(p, symbol_, box, Qt::white);
  }

 private:
  Icon symbol_;
  int diameter_;
  int symbolSize_;
};

// The text of a connection state that is not ready; empty for ready and for none.
QString connectionText(const Strings& strings, const td_api::TdObjectPtr& state) {
  const std::string_view kind = state ? state->getConstructor() : std::string_view();
  if (kind == "connectionStateWaitingForNetwork") return strings.t(u"waiting_network");
  if (kind == "connectionStateConnecting" || kind == "connectionStateConnectingToProxy")
    return strings.t(u"connecting");
  if (kind == "connectionStateUpdating") return strings.t(u"updating");
  return {};
}

// The frame's text fields in the order they were made (the order the form shows them).
// AuthField has no meta-object of its own, so findChildren cannot tell it from any widget.
std::vector<AuthField*> fieldsOf(QWidget* frame) {
  std::vector<AuthField*> fields;
  for (QWidget* w : frame->findChildren<QWidget*>()) {
    if (auto* field = dynamic_cast<AuthField*>(w)) fields.push_back(field);
  }
  return fields;
}

// Collects the widgets that take the focus by Tab, in the order of `layout` (as the form
// reads, top to bottom), looking into nested layouts and into each widget's own layout.
void collectTabStops(QLayout* layout, std::vector<QWidget*>& stops) {
  if (!layout) return;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QLayout* nested = item->layout()) {
      collectTabStops(nested, stops);
    } else if (QWidget* w = item->widget()) {
      if (w->focusPolicy() & Qt::TabFocus) stops.push_back(w);
      collectTabStops(w->layout(), stops);
    }
  }
}

}  // namespace

// ---- helpers --------------------------------------------------------------------------------

QFont authFont(const QWidget* context, double pixelSize, int weight) {
  return themeOf(context).font(pixelSize, weight);
}

void setThemedIcon(QAbstractButton* button, Icon which, std::function<QColor(const Theme&)> ink, int size) {
  button->setIconSize(QSize(size, size));
  followTheme(button, [button, which, ink = std::move(ink), size](const Theme& theme) {
    button->setIcon(icon(which, ink(theme), size));
  });
}

bool stillShown(const QPointer<QWidget>& view) { return isStillShown(view) && !view->isHidden(); }

// ---- Submitting -----------------------------------------------------------------------------

Submitting::Submitting(QWidget* view, std::function<void()> changed) : view_(view), changed_(std::move(changed)) {
  if (auto* frame = dynamic_cast<AuthFrame*>(view)) frame->submitting_ = this;
}

void Submitting::abandon() {
  if (!busy_) return;
  ++round_;
  busy_ = false;
  if (changed_) changed_();
}

void Submitting::setError(QString error) {
  error_ = std::move(error);
  if (changed_) changed_();
}

QCoro::Task<void> Submitting::submit(std::function<QCoro::Task<void>()> action) {
  if (busy_) co_return;
  QPointer<QWidget> view = view_;
  busy_ = true;
  const std::uint64_t round = ++round_;
  error_.clear();
  if (changed_) changed_();
  std::exception_ptr failure;
  try {
    auto running = action();
    co_await running;
  } catch (...) {
    failure = std::current_exception();
  }
  // `this` lives in the view: once the view is gone nothing here may be touched.
  if (!view) {
    if (failure && !asTdFailure(failure)) std::rethrow_exception(failure);
    co_return;
  }
  if (round != round_) {
    // Abandoned: the form has moved on without this answer.
    if (failure && !asTdFailure(failure)) std::rethrow_exception(failure);
    co_return;
  }
  const bool shown = stillShown(view);
  if (failure && asTdFailure(failure) && shown) error_ = errorText(view.data(), failure);
  busy_ = false;
  if (shown && changed_) changed_();
  if (failure && !asTdFailure(failure)) std::rethrow_exception(failure);
}

// ---- AuthField ------------------------------------------------------------------------------

namespace {

// Qt leaves out the placeholder of a focused, centred field; the code field is both and its
// bullets tell how many digits are expected, so it draws them itself.
class CentredPlaceholderEdit final : public QLineEdit {
 public:
  explicit CentredPlaceholderEdit(QWidget* parent) : QLineEdit(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLineEdit::paintEvent(event);
    if (!text().isEmpty() || placeholderText().isEmpty() || !hasFocus() || !(alignment() & Qt::AlignHCenter)) return;
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(rect(), Qt::AlignCenter, placeholderText());
  }
};

}  // namespace

AuthField::AuthField(const QString& label, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  label_ = new Label(label, this);
  label_->setObjectName(QStringLiteral("label"));
  label_->setFont(authFont(parent, 13, QFont::Medium));
  setInk(label_, Ink::Secondary);
  label_->setVisible(!label.isEmpty());
  edit_ = new CentredPlaceholderEdit(this);
  edit_->setObjectName(QStringLiteral("field"));
  edit_->setMinimumHeight(52);
  edit_->setFont(authFont(parent, 16));
  setLook(edit_, Look::CardField);
  layout->addWidget(label_);
  layout->addWidget(edit_);
}

QLabel* AuthField::line(QLabel*& slot, const char* name, Ink ink) {
  if (slot) return slot;
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // The hint goes right under the field, the error under the hint.
  QWidget* above = &slot == &error_ && hint_ ? static_cast<QWidget*>(hint_) : edit_;
  slot = new Label(this);
  slot->setObjectName(QLatin1String(name));
  slot->setWordWrap(true);
  slot->setFont(authFont(this, 12.5));
  slot->setContentsMargins(14, 0, 0, 0);
  setInk(slot, ink);
  slot->hide();
  layout->insertWidget(layout->indexOf(above) + 1, slot);
  return slot;
}

void AuthField::setHint(const QString& hint) {
  if (hint.isEmpty() && !hint_) return;
  QLabel* shown = line(hint_, "hint", Ink::Hint);
  shown->setText(hint);
  shown->setVisible(!hint.isEmpty());
}

void AuthField::setError(const QString& error) {
  if (error.isEmpty() && !error_) return;
  QLabel* shown = line(error_, "error", Ink::Error);
  shown->setText(error);
  shown->setVisible(!error.isEmpty());
}

QString AuthField::errorText() const { return error_ && error_->isVisibleTo(this) ? error_->text() : QString(); }
QString AuthField::hintText() const { return hint_ && hint_->isVisibleTo(this) ? hint_->text() : QString(); }

// ---- PrimaryButton --------------------------------------------------------------------------

PrimaryButton::PrimaryButton(const QString& label, QWidget* parent) : QPushButton(label, parent) {
  setObjectName(QStringLiteral("primary"));
  setFixedHeight(52);
  setCursor(Qt::PointingHandCursor);
  setFont(authFont(parent, 16, QFont::DemiBold));
}

void PrimaryButton::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  setEnabled(!busy);
  schedule();
  update();
}

bool PrimaryButton::isSpinning() const { return frames_.isActive(); }

QRect PrimaryButton::spinnerRect() const {
  constexpr int kSize = 24;
  return {(width() - kSize) / 2, (height() - kSize) / 2, kSize, kSize};
}

bool PrimaryButton::spinnerSeen() const {
  if (!isVisible()) return false;
  const QWindow* window = this->window()->windowHandle();
  if (window == nullptr || !window->isExposed()) return false;
  // Covered by a page or a dialog above it in the same window.
  return !visibleRegion().intersected(spinnerRect()).isEmpty();
}

void PrimaryButton::schedule() {
  if (!busy_ || !isVisible()) {
    frames_.stop();
    probe_.stop();
    return;
  }
  if (spinnerSeen()) {
    probe_.stop();
    if (!frames_.isActive()) frames_.start(16, this);
  } else {
    frames_.stop();
    if (!probe_.isActive()) probe_.start(250, this);
  }
}

void PrimaryButton::timerEvent(QTimerEvent* event) {
  if (event->timerId() == frames_.timerId()) {
    if (!spinnerSeen()) {
      schedule();
      return;
    }
    angle_ = (angle_ + 8) % 360;
    update(spinnerRect());
  } else if (event->timerId() == probe_.timerId()) {
    schedule();
  } else {
    QPushButton::timerEvent(event);
  }
}

void PrimaryButton::showEvent(QShowEvent* event) {
  QPushButton::showEvent(event);
  schedule();
}

void PrimaryButton::hideEvent(QHideEvent* event) {
  QPushButton::hideEvent(event);
  schedule();
}

void PrimaryButton::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 16, 16);
  QColor fill = theme.accent;
  if (busy_)
    fill = alpha(fill, 0.6);
  else if (isDown())
    fill = fill.darker(115);
  else if (underMouse())
    fill = fill.lighter(108);
  p.fillPath(path, fill);
  if (hasFocus() && !busy_) {
    // The keyboard's place: a ring in the colour of the label, inside the fill.
    QPainterPath ring;
    ring.addRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 13, 13);
    p.setPen(QPen(theme.onAccent, 2));
    p.drawPath(ring);
  }
  if (busy_) {
    constexpr double kStroke = 2.5;
    const QRectF ring =
        QRectF(spinnerRect()).adjusted(1 + kStroke / 2, 1 + kStroke / 2, -1 - kStroke / 2, -1 - kStroke / 2);
    paintBusyArc(p, ring, Qt::white, kStroke, angle_);
    return;
  }
  p.setPen(theme.onAccent);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- AuthFrame ------------------------------------------------------------------------------

AuthFrame::AuthFrame(Options options) : options_(std::move(options)) {
  setObjectName(QStringLiteral("norvel.authFrame"));
}

bool AuthFrame::ensureBuilt() {
  if (container_) return true;
  AppScope* scope = AppScope::of(this);
  if (!scope) return false;
  container_ = &scope->container();
  buildFrame();
  buildFields();
  // A frame built after its last resize (in its first show) chooses its header as a resize
  // would, now that its fields are there.
  if (height() > 0) setCompact(height() < kCompactBelowHeight || !fitsWithFullHeader());
  return true;
}

bool AuthFrame::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // While a request is under way Escape is the form's (it stops waiting), not the window's.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && submitting_ && submitting_->busy()) {
      key->accept();
      return true;
    }
  }
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    const bool wasBuilt = built();
    if (ensureBuilt() && !wasBuilt) {
      orderFocus();
      connectEnter();
    }
    if (event->type() == QEvent::Show && built()) takeInitialFocus();
  }
  return handled;
}

void AuthFrame::takeInitialFocus() {
  if (!initialFocusPending_) return;
  QWidget* top = window();
  if (top != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = top;
    top->installEventFilter(this);
  }
  // Until the window is active Qt may still hand the focus to the first stop of its chain.
  if (!isVisible() || !top->isActiveWindow()) return;
  initialFocusPending_ = false;
  focusFirstField();
}

bool AuthFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::WindowActivate && initialFocusPending_) {
    // After Qt's own choice of focus for the newly active window.
    QTimer::singleShot(0, this, [this] { takeInitialFocus(); });
  }
  return QWidget::eventFilter(watched, event);
}

void AuthFrame::connectEnter() {
  if (!primary_) return;
  // Enter submits the form from any of its fields.
  for (AuthField* field : fieldsOf(this)) {
    QObject::connect(field->edit(), &QLineEdit::returnPressed, this, [this] {
      if (primary_ && primary_->isEnabled()) primaryAction();
    });
  }
}

QString AuthFrame::text(QStringView key, const std::vector<std::pair<QString, QString>>& params) const {
  return stringsOf(this).t(key, params);
}

void AuthFrame::buildFrame() {
  QWidget* parent = this;
  const Theme& theme = themeOf(this);
  const Strings strings = stringsOf(this);
  Options& options = options_;
  // The app bar is transparent over the brand's corner wave, which takes no input.
  wave_ = new BrandCornerWave(this);
  // A frame built after its last resize places the wave here.
  wave_->setGeometry(0, 0, width(), 30);
  // No layout shows it: a frame built in its first show event is visible already, and a
  // child added to a visible widget stays hidden until it is shown.
  wave_->show();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A container, not a stop of the Tab chain.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);

  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(0, 0, 0, 0);
  auto* column = new QWidget(page);
  column->setMaximumWidth(kColumnWidth);
  row->addStretch(1);
  row->addWidget(column, 100);
  row->addStretch(1);
  scroll->setWidget(page);
  page->setAutoFillBackground(false);  // setWidget turns it on; the frame paints the page

  auto* layout = new QVBoxLayout(column);
  column_ = layout;
  layout->setContentsMargins(20, 8, 20, 24);
  layout->setSpacing(0);

  if (options.backArrow) appBar();

  // Header, in its full and its compact form; one of them is shown.
  fullHeader_ = new QWidget(column);
  fullHeader_->setObjectName(QStringLiteral("header"));
  auto* full = new QVBoxLayout(fullHeader_);
  full->setContentsMargins(0, 0, 0, 0);
  full->setSpacing(0);
  if (options.brandHeader) {
    full->addWidget(new BrandLogoBadge(132, fullHeader_), 0, Qt::AlignHCenter);
    full->addSpacing(14);
    full->addWidget(new BrandWordmark(34, fullHeader_), 0, Qt::AlignHCenter);
    full->addSpacing(4);
    auto* tagline = new Label(strings.t(u"app_tagline"), fullHeader_);
    tagline->setObjectName(QStringLiteral("tagline"));
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setWordWrap(true);
    tagline->setFont(authFont(parent, 15, QFont::Medium));
    setInk(tagline, Ink::Muted);
    full->addWidget(tagline);
  } else {
    full->addWidget(new GoldRing(new SymbolDisc(options.symbol, 88, 40, nullptr), 2.5, fullHeader_), 0,
                    Qt::AlignHCenter);
  }
  layout->addWidget(fullHeader_);
  headerGap_ = new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Fixed);
  layout->addSpacerItem(headerGap_);

  // Card, with its shadow painted once per size behind it.
  auto* card = new AuthCard(column);
  new CardShadow(card, 28, 36, QPointF(0, 10));
  auto* cardLayout = new QVBoxLayout(card);
  card_ = cardLayout;
  cardLayout->setContentsMargins(22, 26, 22, 22);
  cardLayout->setSpacing(0);
  title_ = new Label(options.titleKey.isEmpty() ? QString() : strings.t(options.titleKey), card);
  title_->setObjectName(QStringLiteral("title"));
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  title_->setFont(authFont(parent, theme.typography.headlineSmall.size, QFont::Bold));
  setInk(title_, Ink::Text);
  subtitle_ = new Label(options.subtitleKey.isEmpty() ? QString() : strings.t(options.subtitleKey), card);
  subtitle_->setObjectName(QStringLiteral("subtitle"));
  subtitle_->setAlignment(Qt::AlignCenter);
  subtitle_->setWordWrap(true);
  subtitle_->setFont(authFont(parent, theme.typography.bodyMedium.size));
  setInk(subtitle_, Ink::Hint);
  cardLayout->addWidget(title_);
  cardLayout->addSpacing(8);
  cardLayout->addWidget(subtitle_);
  cardLayout->addSpacing(24);
  fields_ = new QVBoxLayout;
  fields_->setSpacing(0);
  cardLayout->addLayout(fields_);
  if (options.primaryButton) {
    cardLayout->addSpacing(8);
    primary_ = new PrimaryButton(strings.t(u"next"), card);
    QObject::connect(primary_, &QPushButton::clicked, this, [this] { primaryAction(); });
    cardLayout->addWidget(primary_);
  }
  layout->addWidget(card);
  layout->addStretch(1);
  wave_->lower();

  new ViewWatch(this, *container_, [this](ViewWatch& w) {
    const bool cancels = w.watch(accountSlotsProvider).slots.size() >= 2;
    if (cancels || cancel_) cancelButton()->setVisible(cancels);
    if (appBar_) appBar_->setVisible(back_ != nullptr || cancels);
  });
  new ViewWatch(this, *container_, [this](ViewWatch& w) {
    const auto account = w.watch(telegramProvider);
    std::shared_ptr<const td_api::ConnectionState> state;
    if (account.hasValue() && account.value()) state = w.watch(connectionStateProvider);
    const QString line = connectionText(stringsOf(this), state);
    if (!line.isEmpty() || connection_) {
      connectionLine()->setText(line);
      connection_->setVisible(!line.isEmpty());
    }
    connected_ = line.isEmpty();
    updateWaiting();
  });
  setCompact(height() > 0 && height() < kCompactBelowHeight);
}

QWidget* AuthFrame::appBar() {
  if (appBar_ || !column_) return appBar_;
  // It holds only the back arrow and "cancel", so without either it takes no room.
  auto* bar = new AppBar(QString(), column_->parentWidget());
  appBar_ = bar;
  bar->setContentsMargins(0, 0, 0, 0);
  bar->layout()->setContentsMargins(0, 0, 0, 0);
  bar->setFixedHeight(52);
  if (options_.backArrow) back_ = bar->backButton();
  bar->setBackVisible(options_.backArrow);
  bar->setVisible(options_.backArrow);
  bar->setOnBack([this] { spawn(logOut(), "sign-in log out"); });
  column_->insertWidget(0, bar);
  return appBar_;
}

QPushButton* AuthFrame::cancelButton() {
  if (cancel_ || !column_) return cancel_;
  auto* bar = static_cast<AppBar*>(appBar());
  cancel_ = new QPushButton(stringsOf(this).t(u"cancel"), bar);
  cancel_->setObjectName(QStringLiteral("cancel"));
  cancel_->setFlat(true);
  cancel_->setCursor(Qt::PointingHandCursor);
  cancel_->setFont(authFont(this, 15, QFont::Medium));
  setLook(cancel_, Look::TextButton);
  cancel_->hide();
  QObject::connect(cancel_, &QPushButton::clicked, this, [this] {
    catchAll("sign-in cancel", [this] {
      const int active = container_->read(accountSlotsProvider).active;
      spawn(container_->notifier(accountSlotsProvider).removeSlot(active), "sign-in cancel");
    });
  });
  bar->addAction(cancel_);
  if (fields_) orderFocus();
  return cancel_;
}

QLabel* AuthFrame::connectionLine() {
  if (connection_ || !column_) return connection_;
  connection_ = new Label(column_->parentWidget());
  connection_->setObjectName(QStringLiteral("connection"));
  connection_->setAlignment(Qt::AlignCenter);
  connection_->setFont(authFont(this, 13, QFont::Medium));
  setInk(connection_, Ink::Secondary);
  // Without the bar above it the line would sit on the header's ring.
  connection_->setContentsMargins(0, 4, 0, 8);
  connection_->hide();
  // Under the bar, over the header.
  column_->insertWidget(column_->indexOf(fullHeader_), connection_);
  return connection_;
}

QLabel* AuthFrame::waitingHint() {
  if (waitingHint_ || !card_) return waitingHint_;
  waitingHint_ = new Label(stringsOf(this).t(u"login_offline_hint"), card_->parentWidget());
  waitingHint_->setObjectName(QStringLiteral("waitingHint"));
  waitingHint_->setAlignment(Qt::AlignCenter);
  waitingHint_->setWordWrap(true);
  waitingHint_->setFont(authFont(this, 13));
  waitingHint_->setContentsMargins(0, 10, 0, 0);
  setInk(waitingHint_, Ink::Hint);
  waitingHint_->hide();
  // Under the form, above the way out.
  card_->insertWidget(stopWaiting_ ? card_->indexOf(stopWaiting_) : card_->count(), waitingHint_);
  return waitingHint_;
}

QPushButton* AuthFrame::stopWaitingButton() {
  if (stopWaiting_ || !card_) return stopWaiting_;
  stopWaiting_ = new QPushButton(stringsOf(this).t(u"login_stop_waiting"), card_->parentWidget());
  stopWaiting_->setFlat(true);
  stopWaiting_->setCursor(Qt::PointingHandCursor);
  stopWaiting_->setObjectName(QStringLiteral("stopWaiting"));
  stopWaiting_->setFont(authFont(this, 15, QFont::Medium));
  setLook(stopWaiting_, Look::TextButton);
  stopWaiting_->hide();
  QObject::connect(stopWaiting_, &QPushButton::clicked, this, [this] { stopWaiting(); });
  card_->addWidget(stopWaiting_, 0, Qt::AlignHCenter);
  if (fields_) orderFocus();
  return stopWaiting_;
}

QWidget* AuthFrame::compactHeader() {
  if (compactHeader_ || !column_) return compactHeader_;
  compactHeader_ = new QWidget(column_->parentWidget());
  compactHeader_->setObjectName(QStringLiteral("compactHeader"));
  auto* small = new QVBoxLayout(compactHeader_);
  small->setContentsMargins(0, 0, 0, 0);
  if (options_.brandHeader) {
    small->addWidget(new BrandLogoBadge(72, compactHeader_), 0, Qt::AlignHCenter);
  } else {
    small->addWidget(new GoldRing(new SymbolDisc(options_.symbol, 64, 30, nullptr), 2.5, compactHeader_), 0,
                     Qt::AlignHCenter);
  }
  compactHeader_->hide();
  column_->insertWidget(column_->indexOf(fullHeader_) + 1, compactHeader_);
  return compactHeader_;
}

void AuthFrame::setCompact(bool compact) {
  if (!fullHeader_ || (compact == compact_ && fullHeader_->isHidden() == compact)) return;
  compact_ = compact;
  fullHeader_->setVisible(!compact);
  if (compact || compactHeader_) compactHeader()->setVisible(compact);
  headerGap_->changeSize(0, compact ? 12 : 24, QSizePolicy::Minimum, QSizePolicy::Fixed);
  if (column_) column_->invalidate();
}

void AuthFrame::orderFocus() {
  std::vector<QWidget*> stops;
  collectTabStops(column_, stops);
  for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void AuthFrame::focusFirstField(bool evenFromInside) {
  // A field of the form that has the focus keeps it; anything else gives it to the first.
  QWidget* focused = window()->focusWidget();
  if (!evenFromInside && focused && isAncestorOf(focused) && focused->isVisible() &&
      qobject_cast<QLineEdit*>(focused)) {
    return;
  }
  for (AuthField* field : fieldsOf(this)) {
    // findChildren gives creation order; the first field made is the first the form shows.
    if (field->isVisibleTo(this) && field->edit()->isEnabled()) {
      field->edit()->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

void AuthFrame::updateWaiting() {
  const bool busy = submitting_ && submitting_->busy();
  if (busy || stopWaiting_) {
    if (QPushButton* button = stopWaitingButton()) button->setVisible(busy);
  }
  const bool hint = busy && !connected_;
  if (hint || waitingHint_) {
    if (QLabel* line = waitingHint()) line->setVisible(hint);
  }
}

void AuthFrame::stopWaiting() {
  if (!submitting_ || !submitting_->busy()) return;
  submitting_->abandon();
  focusFirstField(true);
}

void AuthFrame::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && submitting_ && submitting_->busy()) {
    stopWaiting();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AuthFrame::setTitle(const QString& title) {
  if (title_) title_->setText(title);
}
void AuthFrame::setSubtitle(const QString& subtitle) {
  if (subtitle_) subtitle_->setText(subtitle);
}

void AuthFrame::setBusy(bool busy) {
  QWidget* focused = window() ? window()->focusWidget() : nullptr;
  const bool focusLeaves = busy && primary_ && focused == primary_;
  if (primary_) primary_->setBusy(busy);
  // The pending request is for what the fields hold now: they stay as they are until it is
  // answered or the user stops waiting.
  for (AuthField* field : fieldsOf(this)) field->edit()->setReadOnly(busy);
  // A disabled button loses the focus; it stays in the form, where Escape finds it.
  if (focusLeaves) focusFirstField(true);
  updateWaiting();
}

bool AuthFrame::fitsWithFullHeader() const {
  if (!column_ || !fullHeader_) return true;
  const QWidget* column = column_->parentWidget();
  const int width = std::min(this->width(), column->maximumWidth());
  int needed = column_->hasHeightForWidth() ? column_->totalHeightForWidth(width) : column_->totalSizeHint().height();
  // The column as it is now, its headers exchanged when the compact one is the one shown.
  if (compact_) needed += fullHeader_->sizeHint().height() - compactHeader_->sizeHint().height() + (24 - 12);
  return needed <= height();
}

void AuthFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  setCompact(height() < kCompactBelowHeight || !fitsWithFullHeader());
  if (wave_) {
    wave_->setGeometry(0, 0, width(), 30);
    wave_->lower();
  }
}

void AuthFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

QCoro::Task<void> AuthFrame::logOut() {
  QPointer<QWidget> self(this);
  auto telegram = container_->read(accountProvider);
  auto done = guard(this, [telegram] { return AuthActions::logOut(*telegram); });
  co_await done;
  (void)self;
}

}  // namespace norvel
