#include "app/widgets/load_state_view.h"

#include "app/state/session/account_holders.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_page.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvel {

void appendToPage(QVBoxLayout* body, QWidget* widget) { body->insertWidget(body->count() - 1, widget); }

std::shared_ptr<TelegramAccount> readyAccount(ProviderContainer& container) {
  try {
    return container.read(accountProvider);
  } catch (...) {
    return nullptr;  // no ready account
  }
}

LoadStateView::LoadStateView(const QWidget* context, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  spinner_ = new BusySpinner;
  spinner_->setMinimumHeight(240);
  column->addWidget(spinner_);
  error_ = new Label;
  error_->setObjectName(QStringLiteral("error"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  error_->setContentsMargins(24, 120, 24, 24);
  error_->setFont(themeOf(context).font(15));
  setInk(error_, Ink::Hint);
  error_->hide();
  column->addWidget(error_);
}

void LoadStateView::showLoading() {
  error_->hide();
  spinner_->show();
  show();
}

void LoadStateView::showError(const QString& text) {
  spinner_->hide();
  error_->setText(text);
  error_->show();
  show();
}

void LoadStateView::showNothing() { hide(); }

bool LoadStateView::isLoading() const { return isVisible() && spinner_->isVisibleTo(this); }

CardListStack addCardListStack(SettingsPage* page, QWidget* empty, const QString& name) {
  CardListStack parts;
  page->scrollArea()->hide();
  parts.stack = new QStackedWidget(page);
  static_cast<QVBoxLayout*>(page->layout())->addWidget(parts.stack, 1);
  parts.stack->addWidget(new BusySpinner(parts.stack));
  parts.error = new Label(parts.stack);
  parts.error->setObjectName(name + QStringLiteral("_error"));
  parts.error->setAlignment(Qt::AlignCenter);
  parts.error->setWordWrap(true);
  parts.error->setContentsMargins(24, 0, 24, 0);
  setInk(parts.error, Ink::Hint);
  parts.stack->addWidget(parts.error);
  parts.stack->addWidget(empty);

  auto* holder = new QWidget(parts.stack);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 6, 0, 0);
  parts.view = new QListView(holder);
  column->addWidget(parts.view);
  parts.view->setObjectName(name + QStringLiteral("_list"));
  parts.view->setFrameShape(QFrame::NoFrame);
  parts.view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  parts.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  parts.view->setSelectionMode(QAbstractItemView::NoSelection);
  parts.view->setMouseTracking(true);
  // The page paints the grouped background behind the cards.
  parts.view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
  parts.view->viewport()->setAutoFillBackground(false);
  parts.stack->addWidget(holder);
  return parts;
}

}  // namespace norvel
