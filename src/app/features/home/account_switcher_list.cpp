#include "app/features/home/account_switcher_list.h"

#include "app/core/async/unhandled.h"
#include "app/state/providers.h"
#include "app/widgets/avatar.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr Icon kCheckCircle = Icon::CheckCircle;
constexpr Icon kAdd = Icon::Add;

// The last row: a "+" in the primary colour on a 12 % tint of it, and the text in the primary
// colour.
class AddAccountRow final : public QAbstractButton {
 public:
  explicit AddAccountRow(const QString& text, QWidget* parent = nullptr) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {240, 60}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    if (isDown()) p.fillRect(rect(), withOpacity(theme.text, 0.06));
    const QRectF avatar(16, (height() - 40) / 2.0, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.scheme.primary, 0.12));
    p.drawEllipse(avatar);
    paintGlyph(p, kAdd, avatar.adjusted(9, 9, -9, -9), theme.scheme.primary);
    const QFont font = theme.font(15, 500);
    p.setFont(font);
    p.setPen(theme.scheme.primary);
    const QRectF textBox(avatar.right() + 14, 0, width() - avatar.right() - 30, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textBox.width()));
  }
};

// The mark of the active slot at the row's end.
class ActiveMark final : public QWidget {
 public:
  explicit ActiveMark(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("active_mark"));
    setFixedSize(24, 24);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintGlyph(p, kCheckCircle, QRectF(rect()), themeOf(this).scheme.primary);
  }
};

// Keeps the mark at the end of its row.
class MarkedRow final : public SettingsRow {
 public:
  MarkedRow(const QString& title, QWidget* parent) : SettingsRow(title, QString(), Trailing::None, parent) {
    mark_ = new ActiveMark(this);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    SettingsRow::resizeEvent(event);
    mark_->move(width() - 16 - mark_->width(), (height() - mark_->height()) / 2);
  }

 private:
  ActiveMark* mark_;
};

}  // namespace

AccountSwitcherList::AccountSwitcherList(ProviderContainer& container, std::function<void()> closeSurface,
                                         QWidget* parent)
    : QWidget(parent), container_(container), closeSurface_(std::move(closeSurface)) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    w.watch(accountSlotsProvider);
    rebuild();
  });
}

void AccountSwitcherList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // A sheet is built before it has a window: its language reaches it only now.
  rebuild();
}

void AccountSwitcherList::rebuild() {
  const AccountSlots slots = container_.read(accountSlotsProvider);
  const Strings strings = stringsOf(this);
  std::vector<QWidget*> rows;
  // Runs after the surface closed, from the event loop: the list goes with the surface.
  const auto act = [this](std::function<void(AccountSlotsNotifier&)> change) {
    ProviderContainer* container = &container_;
    if (closeSurface_) closeSurface_();
    QTimer::singleShot(0, qApp, [container, change = std::move(change)] {
      catchAll("account switch", [&] { change(container->notifier(accountSlotsProvider)); });
    });
  };
  for (const int slot : slots.slots) {
    const auto label = slots.labels.find(slot);
    const QString name = label != slots.labels.end() ? label->second.trimmed() : QString();
    const QString title = name.isEmpty() ? strings.t(u"account") + u' ' + QString::number(slot) : name;
    SettingsRow* row = slot == slots.active ? new MarkedRow(title, nullptr)
                                            : new SettingsRow(title, QString(), SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("account_slot_%1").arg(slot));
    Avatar::Data data;
    data.name = name.isEmpty() ? QString::number(slot) : name;
    data.seed = slot;
    data.size = 40;
    row->setLeadingWidget(new Avatar(container_, data));
    row->setHandler([act, slot] { act([slot](AccountSlotsNotifier& n) { n.switchTo(slot); }); });
    rows.push_back(row);
  }
  if (slots.slots.size() < static_cast<std::size_t>(AccountSlotsNotifier::kMaxSlots)) {
    auto* add = new AddAccountRow(strings.t(u"add_account"));
    add->setObjectName(QStringLiteral("add_account"));
    QObject::connect(add, &QAbstractButton::clicked, add,
                     [act] { act([](AccountSlotsNotifier& n) { n.addAccount(); }); });
    rows.push_back(add);
  }
  delete group_;
  group_ = new SettingsGroup(QString(), std::move(rows), this);
  column_->addWidget(group_);
}

QWidget* buildAccountSwitcherSheet(ProviderContainer& container) {
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("account_switcher_sheet"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 0, 0, 16);
  QPointer<QWidget> self(sheet);
  column->addWidget(new AccountSwitcherList(container, [self] {
    if (self) Navigator::close(self);
  }));
  return sheet;
}

}  // namespace norvel
