/*
 * Provides what settings pages share while their data loads: adding to a page's column, getting
 * the account without an exception, and a view that swaps between a spinner and an error text.
 */
#include "app/features/settings/load_state_view.h"

#include "app/features/stickers/busy_spinner.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/theme_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace norvel {

// Inserts before the column's last item, which stays last. In an empty layout the index is -1,
// which Qt takes as the end.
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
  error_ = new QLabel;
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

// Both checks are needed: showNothing() hides the view but leaves the spinner's own flag set. The
// result is also false while the window isn't on screen.
bool LoadStateView::isLoading() const { return isVisible() && spinner_->isVisibleTo(this); }

}  // namespace norvel
