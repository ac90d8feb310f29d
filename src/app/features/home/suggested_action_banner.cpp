/*
 * Shows one suggestion from the account's list as a strip with an icon, a text and a close button,
 * and takes no height when there is none to show. A change of account runs followAccount, which
 * moves the list subscription over and calls refresh; refresh picks the action, and painting works
 * from that pick. Closing does not clear the banner's own fields: it asks TDLib to hide the
 * action, then removes it from the account's list, which the banner listens to.
 */
#include "app/features/home/suggested_action_banner.h"

#include "app/core/async/task_helpers.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace norvel {

// Compares constructor names, with the four Premium kinds sharing one look. A kind without a
// branch gives nullopt and refresh passes over it, so a further kind stays unseen until it gets a
// branch here.
std::optional<SuggestionLook> suggestionLookOf(const td_api::SuggestedAction& action) {
  const std::string_view kind = action.getConstructor();
  if (kind == td_api::SuggestedActionUpgradePremium::kTypeName ||
      kind == td_api::SuggestedActionSubscribeToAnnualPremium::kTypeName ||
      kind == td_api::SuggestedActionRestorePremium::kTypeName ||
      kind == td_api::SuggestedActionExtendPremium::kTypeName) {
    return SuggestionLook{QStringLiteral("suggest_premium"), Icon::PremiumBadge};
  }
  if (kind == td_api::SuggestedActionSetProfilePhoto::kTypeName) {
    return SuggestionLook{QStringLiteral("suggest_profile_photo"), Icon::AddPhoto};
  }
  if (kind == td_api::SuggestedActionSetPassword::kTypeName) {
    return SuggestionLook{QStringLiteral("suggest_set_password"), Icon::LockOutline};
  }
  if (kind == td_api::SuggestedActionSetLoginEmailAddress::kTypeName) {
    return SuggestionLook{QStringLiteral("suggest_login_email"), Icon::MailOutline};
  }
  if (kind == td_api::SuggestedActionSetBirthdate::kTypeName) {
    return SuggestionLook{QStringLiteral("suggest_birthdate"), Icon::Cake};
  }
  if (kind == td_api::SuggestedActionEnableArchiveAndMuteNewChats::kTypeName) {
    return SuggestionLook{QStringLiteral("suggest_archive_new"), Icon::Archive};
  }
  if (kind == td_api::SuggestedActionCheckPhoneNumber::kTypeName) {
    return SuggestionLook{QStringLiteral("suggest_check_phone"), Icon::Smartphone};
  }
  if (kind == td_api::SuggestedActionCheckPassword::kTypeName) {
    return SuggestionLook{QStringLiteral("suggest_check_password"), Icon::Password};
  }
  return std::nullopt;
}

namespace {

// The close button: the close glyph in the hint colour, a faint disc under the pointer.
class CloseButton final : public QToolButton {
 public:
  explicit CloseButton(QWidget* parent) : QToolButton(parent) {
    // Auto-raise makes QToolButton repaint when the pointer enters or leaves, which the hover disc
    // needs.
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    // isDown is tested too because the Space key can press the button while the pointer is
    // elsewhere.
    if (underMouse() || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(theme.scheme.onSurface, isDown() ? 0.12 : 0.08));
      p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    paintIcon(p, Icon::Close, QRectF((width() - 20) / 2.0, (height() - 20) / 2.0, 20, 20), theme.hint);
  }
};

// Compares content, not pointers, so the action is still recognised if the list was rebuilt with
// new objects during the request.
bool sameAction(const td_api::SuggestedAction& a, const td_api::SuggestedAction& b) {
  return a.toJson().dump() == b.toJson().dump();
}

}  // namespace

SuggestedActionBanner::SuggestedActionBanner(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("suggestedActionBanner"));
  close_ = new CloseButton(this);
  close_->setObjectName(QStringLiteral("hideSuggestion"));
  QObject::connect(close_, &QToolButton::clicked, this, [this] { spawn(closeShown(), "hide suggested action"); });
  followTexts(this, [this] {
    close_->setToolTip(plainToolTip(stringsOf(this).t(u"hide")));
    update();
  });
  // The arguments are ignored because followAccount reads the provider itself; the first call and
  // later changes thus take one path, including the one where the read throws.
  accountWatch_ = container_.listen(accountProvider, [this](const auto&, const auto&) { followAccount(); });
  followAccount();
}

SuggestedActionBanner::~SuggestedActionBanner() { actions_.cancel(); }

void SuggestedActionBanner::followAccount() {
  // Cancelled before account_ is replaced, since letting go of the old account may free the list
  // this subscription belongs to.
  actions_.cancel();
  try {
    account_ = container_.read(accountProvider);
  } catch (...) {
    account_ = nullptr;  // no ready account: no suggestions
  }
  if (account_) {
    actions_ = account_->suggestedActions.listen(this, [this](const SuggestedActionList&) { refresh(); });
  }
  // Runs without an account as well, to clear and hide what the previous one showed.
  refresh();
}

void SuggestedActionBanner::refresh() {
  // Both are cleared first, so they end up either both set or both empty. The first action with a
  // look wins, in list order: from a null entry, a kind without a look, set password and
  // birthdate, set password is shown.
  shown_ = nullptr;
  look_.reset();
  if (account_) {
    for (const auto& action : account_->suggestedActions.value().actions) {
      if (!action) continue;
      if (auto look = suggestionLookOf(*action)) {
        shown_ = action;
        look_ = std::move(look);
        break;
      }
    }
  }
  // Set before show, so the strip does not appear at a stale height; sizeHint gives the same two
  // heights.
  setFixedHeight(shown_ ? kHeight : 0);
  // Not shown before it has a parent: a parentless widget would open a window of its own.
  if (!shown_) {
    hide();
  } else if (parentWidget() != nullptr) {
    show();
  }
  update();
}

// Looked up on each call, so after a change of language a repaint is enough.
QString SuggestedActionBanner::text() const { return look_ ? stringsOf(this).t(look_->textKey) : QString(); }

QSize SuggestedActionBanner::sizeHint() const { return {320, shown_ ? kHeight : 0}; }

QCoro::Task<void> SuggestedActionBanner::closeShown() {
  // Not a coroutine itself, so no frame of this method waits on the banner. With nothing shown,
  // the lambda supplies an empty task, and callers can await the result either way.
  if (!shown_ || !account_) return []() -> QCoro::Task<void> { co_return; }();
  // Both held for the request: the banner may follow another account, or be gone, before the
  // answer.
  return hideAction(account_, shown_);
}

// Must not read the banner's members after the await, when the banner may be destroyed. What it
// needs comes in by value and lives in the coroutine's frame.
QCoro::Task<void> SuggestedActionBanner::hideAction(std::shared_ptr<TelegramAccount> account,
                                                    std::shared_ptr<const td_api::SuggestedAction> action) {
  try {
    auto request = account->send(td_api::HideSuggestedAction(action));
    co_await request;
  } catch (...) {
    // Offline or refused: the suggestion still goes away here until TDLib sends it again.
  }
  // The list is the asked account's own: the action leaves it even when this banner was rebuilt
  // or follows another account meanwhile.
  if (account->disposing()) co_return;
  PrivacyActions::dropSuggestedAction(
      *account, [&](const td_api::SuggestedAction& candidate) { return sameAction(candidate, *action); });
}

void SuggestedActionBanner::resizeEvent(QResizeEvent*) {
  // No layout places the button: in a width of 320 its left edge is at 320 - 40 - 4 = 276.
  close_->move(width() - close_->width() - 4, (height() - close_->height()) / 2);
}

void SuggestedActionBanner::paintEvent(QPaintEvent*) {
  if (!look_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  p.fillRect(rect(), withOpacity(theme.scheme.primaryContainer, 0.5));
  const QColor ink = theme.scheme.onPrimaryContainer;
  const QRectF icon(16, (height() - 22) / 2.0, 22, 22);
  p.setFont(iconFont(icon.height()));
  p.setPen(ink);
  p.drawText(icon, Qt::AlignCenter, iconText(look_->glyph));
  const QFont font = theme.font(14, 500);
  const double left = icon.right() + 14;
  // The text runs from 16 + 22 + 14 = 52 to 4 short of the button, so a width of 320 leaves 276 -
  // 4 - 52 = 220. Below a width of 100 the difference turns negative, hence the floor at 0.
  const double room = std::max(0.0, close_->x() - 4 - left);
  p.setFont(font);
  p.setPen(ink);
  const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, room);
  p.drawText(QRectF(left, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace norvel
