#include "app/widgets/settings_page.h"

#include "app/widgets/app_bar.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/ui_theme.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvel {

PageTitle PageTitle::key(QString key) {
  PageTitle title;
  title.key_ = std::move(key);
  return title;
}

PageTitle PageTitle::fixed(QString text) {
  PageTitle title;
  title.text_ = std::move(text);
  return title;
}

QString PageTitle::in(const Strings& strings) const { return key_.isEmpty() ? text_ : strings.t(key_); }

SettingsPage::SettingsPage(PageTitle title, const QWidget* context)
    : title_(std::move(title)), strings_(stringsOf(context)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(title_.in(strings_), this);
  bar_->titleLabel()->setFont(themeOf(context).font(20, 600));
  column->addWidget(bar_);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("norvelSettingsBody"));
  // The page paints the grouped background behind the scrolling column.
  scroll_->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget, QWidget#norvelSettingsBody "
                     "{ background: transparent; border: none; }"));
  content->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  body_ = new QVBoxLayout(content);
  body_->setContentsMargins(0, 4, 0, 16);
  body_->setSpacing(0);
  body_->addStretch(1);
  scroll_->setWidget(content);
  column->addWidget(scroll_, 1);
  followLanguage(this, strings_, [this] {
    bar_->setTitle(title_.in(strings_));
    rereadTexts(strings_);
  });
}

void SettingsPage::setTitle(PageTitle title) {
  title_ = std::move(title);
  bar_->setTitle(title_.in(strings_));
}

void SettingsPage::rereadTexts(const Strings&) {}

void SettingsPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), groupedBackground(this));
}

}  // namespace norvel
