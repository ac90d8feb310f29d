#include "app/widgets/settings_group.h"

#include "app/widgets/label.h"
#include "app/widgets/painters.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

// A label in a style of the theme; its colour is a rule of the application style sheet.
QLabel* themedLabel(const QString& text, QWidget* parent, double size, int weight, bool primary,
                    double lineHeight = 0) {
  auto* label = new Label(parent);
  label->setWordWrap(true);
  const Theme& theme = themeOf(parent);
  label->setFont(theme.font(size, weight));
  setInk(label, primary ? Ink::Primary : Ink::Hint);
  if (lineHeight > 0) {
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<div style=\"line-height: %1%;\">%2</div>")
                       .arg(static_cast<int>(lineHeight * 100))
                       .arg(text.toHtmlEscaped()));
  } else {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
  }
  return label;
}

QPainterPath cardShape(const QRectF& box) {
  QPainterPath path;
  path.addRoundedRect(box, 18, 18);
  return path;
}

// Lies over a card's children and paints what is outside the rounded shape in the page colour
// behind groups: the children look clipped to the card, with smooth corners (a widget mask
// would cut them without anti-aliasing).
class CornerCover final : public QWidget {
 public:
  explicit CornerCover(QWidget* card) : QWidget(card) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    p.fillPath(outside.subtracted(cardShape(QRectF(rect()))), groupedBackground(this));
  }
};

// The rounded card of a group.
class GroupCard final : public QWidget {
 public:
  explicit GroupCard(QWidget* parent) : QWidget(parent), cover_(new CornerCover(this)) {}
  // Keeps the corner cover above every child.
  void coverChildren() { cover_->raise(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(cardShape(QRectF(rect())), groupCardColor(this));
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    cover_->setGeometry(rect());
    cover_->raise();
  }

 private:
  CornerCover* cover_;
};

class IconView final : public QWidget {
 public:
  IconView(Icon icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(72, 72); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintIcon(p, icon_, QRectF(rect()), withOpacity(themeOf(this).scheme.primary, 0.6));
  }

 private:
  Icon icon_;
};

}  // namespace

QColor groupCardColor(const QWidget* context) {
  return themeOf(context).isDark() ? QColor::fromRgb(0x1A212A) : QColor(Qt::white);
}

QColor groupedBackground(const QWidget* context) {
  return themeOf(context).isDark() ? QColor::fromRgb(0x0E1319) : QColor::fromRgb(0xF0F2F5);
}

SettingsGroup::SettingsGroup(const QString& title, std::vector<QWidget*> children, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 6, 12, 6);
  auto* card = new GroupCard(this);
  card_ = card;
  card_->setObjectName(QStringLiteral("card"));
  outer->addWidget(card_);
  column_ = new QVBoxLayout(card_);
  column_->setContentsMargins(0, 6, 0, 6);
  column_->setSpacing(0);
  title_ = themedLabel(title, card_, 14.5, 600, true);
  title_->setObjectName(QStringLiteral("title"));
  title_->setContentsMargins(20, 10, 20, 4);
  title_->setVisible(!title.isEmpty());
  column_->addWidget(title_);
  for (QWidget* child : children) column_->addWidget(child);
  card->coverChildren();
}

SettingsGroup::SettingsGroup(const Strings& strings, QStringView titleKey, std::vector<QWidget*> children,
                             QWidget* parent)
    : SettingsGroup(QString(), std::move(children), parent) {
  setTitle(strings, titleKey);
}

void SettingsGroup::setTitle(const Strings& strings, QStringView key) {
  setTitle(strings.t(key));
  titleKey_ = key.toString();
  if (strings_.languageCode() != strings.languageCode()) strings_ = strings;
  if (following_) return;
  following_ = true;
  followLanguage(this, strings_, [this] {
    if (!titleKey_.isEmpty()) title_->setText(strings_.t(titleKey_));
  });
}

void SettingsGroup::setTitle(const QString& title) {
  titleKey_.clear();
  title_->setText(title);
  title_->setVisible(!title.isEmpty());
}

int SettingsGroup::childCount() const { return column_->count() - 1; }

void SettingsGroup::insertChild(int index, QWidget* child) {
  column_->insertWidget(1 + std::clamp(index, 0, childCount()), child);
  static_cast<GroupCard*>(card_)->coverChildren();
}

void SettingsGroup::removeChild(QWidget* child) {
  column_->removeWidget(child);
  // Out of the card at once; deleted later, as a click on it may still be running.
  child->hide();
  child->setParent(nullptr);
  child->deleteLater();
}

SectionHeader::SectionHeader(const QString& text, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 6);
  layout->addWidget(themedLabel(text, this, 14, 600, true));
}

GroupHint::GroupHint(const QString& text, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(28, 2, 28, 10);
  layout->addWidget(themedLabel(text, this, 13.5, 400, false, 1.35));
}

GroupHint::GroupHint(const Strings& strings, QStringView key, QWidget* parent) : GroupHint(strings.t(key), parent) {
  key_ = key.toString();
  strings_ = strings;
  followLanguage(this, strings_, [this] {
    if (auto* label = findChild<QLabel*>()) label->setText(strings_.t(key_));
  });
}

EmptyState::EmptyState(Icon icon, const QString& title, const QString& subtitle, QWidget* action, QWidget* parent)
    : QWidget(parent) {
  const Theme& theme = themeOf(parent);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(32, 32, 32, 32);
  outer->addStretch(1);
  auto* iconView = new IconView(icon, this);
  outer->addWidget(iconView, 0, Qt::AlignHCenter);
  outer->addSpacing(16);
  auto* titleLabel = new Label(title, this);
  titleLabel->setObjectName(QStringLiteral("title"));
  titleLabel->setAlignment(Qt::AlignHCenter);
  titleLabel->setWordWrap(true);
  titleLabel->setFont(theme.font(theme.typography.titleMedium));
  setInk(titleLabel, Ink::Title);
  outer->addWidget(titleLabel);
  if (!subtitle.isEmpty()) {
    outer->addSpacing(8);
    auto* sub = new Label(subtitle, this);
    sub->setObjectName(QStringLiteral("subtitle"));
    sub->setAlignment(Qt::AlignHCenter);
    sub->setWordWrap(true);
    sub->setFont(theme.font(theme.typography.bodyMedium));
    setInk(sub, Ink::Hint);
    outer->addWidget(sub);
  }
  if (action != nullptr) {
    outer->addSpacing(20);
    outer->addWidget(action, 0, Qt::AlignHCenter);
  }
  outer->addStretch(1);
}

}  // namespace norvel
