/*
 * Keeps the user's answer about sharing their profile and brings the server in line with it,
 * uploading a copy after a yes and deleting it after a no. The answer goes to the store before the
 * server is asked. Then set, sync and the retry timer all go through runServerWork, which does one
 * job at a time and reads the current answer before each. A withdrawal stays marked in the store
 * until the server confirms it, so a later run can take it up again. The consent dialog's result
 * is passed to set.
 */
#include "app/features/business/profile_sharing.h"

#include "app/core/api/velq_api.h"
#include "app/core/async/completion.h"
#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace norvel {

namespace {

constexpr Icon kShieldGlyph = Icon::Shield;  // verified user
// How long after each failed deletion it is asked again; the last step repeats.
constexpr std::array<std::chrono::milliseconds, 4> kDeletionRetries = {
    std::chrono::seconds(5), std::chrono::seconds(15), std::chrono::minutes(1), std::chrono::minutes(5)};

std::string failureLine(const char* prefix, const ApiException& failure) {
  return std::string(prefix) + failure.text().toStdString();
}

class ShieldIcon final : public QWidget {
 public:
  ShieldIcon() { setFixedSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlyph(p, kShieldGlyph, QRectF(rect()), themeOf(this).accent);
  }
};

}  // namespace

struct ProfileSharingNotifier::Work {
  bool running = false;
  bool again = false;
  // Holds just the newest profile; one not yet sent is replaced.
  std::optional<Profile> upload;
  std::shared_ptr<Completion<void>> idle;
  // This struct holds the one strong pointer. Coroutines and the timer keep weak ones and must
  // test them after a wait, before touching the Work or the notifier.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  Clock* clock = nullptr;
};

Profile profileOf(const td_api::User& user) {
  Profile profile;
  profile.firstName = QString::fromStdString(user.firstName);
  profile.lastName = QString::fromStdString(user.lastName);
  if (user.usernames && !user.usernames->activeUsernames.empty()) {
    profile.username = QString::fromStdString(user.usernames->activeUsernames.front());
  }
  profile.phone = QString::fromStdString(user.phoneNumber);
  return profile;
}

ProfileSharingNotifier::ProfileSharingNotifier()
    : work_(std::make_unique<Work>()), anchor_(std::make_unique<QObject>()) {}

ProfileSharingNotifier::~ProfileSharingNotifier() {
  *work_->alive = false;
  retry_.reset();
}

std::optional<bool> ProfileSharingNotifier::build(Ref& ref) {
  store_ = ref.watch(sharedPreferencesProvider);
  try {
    work_->clock = ref.read(clockProvider);
  } catch (...) {
    work_->clock = nullptr;
  }
  const std::optional<bool> stored = store_ ? store_->getBool(QString::fromLatin1(kKey)) : std::nullopt;
  // A withdrawal the server never confirmed, from an earlier run: asked again shortly.
  if (stored == false && deletionPending()) {
    failedDeletions_ = 0;
    // The first try comes after 5 s, when the value returned below has become the state that
    // runServerWork goes by.
    scheduleDeletionRetry();
  }
  return stored;
}

bool ProfileSharingNotifier::deletionPending() const {
  return store_ && store_->getBool(QString::fromLatin1(kDeletePendingKey)).value_or(false);
}

QCoro::Task<void> ProfileSharingNotifier::set(bool value) {
  // Both keys are written before anything goes to the server, so a withdrawal is remembered if the
  // program ends before the deletion. A yes removes the mark and with it an earlier withdrawal.
  if (store_) {
    store_->setBool(QString::fromLatin1(kKey), value);
    if (value) {
      store_->remove(QString::fromLatin1(kDeletePendingKey));
    } else {
      store_->setBool(QString::fromLatin1(kDeletePendingKey), true);
    }
    store_->sync();
  }
  retry_.reset();
  failedDeletions_ = 0;
  setState(value);
  // Drops a profile still waiting from an earlier yes, so that it is not sent after a no.
  work_->upload.reset();
  if (value) {
    std::shared_ptr<const td_api::User> me;
    try {
      me = ref().read(meProvider);
    } catch (...) {
      me = nullptr;  // no account ready: the home uploads once a user arrives
    }
    if (me) work_->upload = profileOf(*me);
  }
  auto running = runServerWork();
  co_await running;
}

QCoro::Task<void> ProfileSharingNotifier::sync(Profile profile) {
  // An undecided answer is nullopt, which also differs from true, so nothing is sent before a yes.
  if (state() != true) co_return;
  work_->upload = std::move(profile);
  auto running = runServerWork();
  co_await running;
}

QCoro::Task<void> ProfileSharingNotifier::runServerWork() {
  Work* work = work_.get();
  // A caller that arrives during a run leaves its request to that loop and waits for the end. If a
  // no comes while an upload is under way, the loop makes another pass, reads false and deletes
  // the copy, so the deletion comes last.
  if (work->running) {
    work->again = true;
    const std::shared_ptr<Completion<void>> idle = work->idle;
    co_await *idle;
    co_return;
  }
  const std::weak_ptr<bool> alive = work->alive;
  work->running = true;
  work->idle = std::make_shared<Completion<void>>();
  const std::shared_ptr<Completion<void>> idle = work->idle;
  std::exception_ptr failure;
  try {
    do {
      work->again = false;
      const std::optional<bool> decision = state();
      if (decision == true && work->upload) {
        Profile profile = *work->upload;
        // Emptied before the wait, so a newer profile that sync puts here meanwhile is kept for
        // the next pass.
        work->upload.reset();
        auto uploading = uploadNow(std::move(profile));
        co_await uploading;
      } else if (decision == false && deletionPending()) {
        auto deleting = deleteNow();
        co_await deleting;
      }
      // The notifier may have gone during the wait, and the loop condition would then read through
      // a dangling pointer.
      if (alive.expired()) break;
    } while (work->again);
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared before the waiters wake, so that one starting new work does not join a run that is
  // already over. The local idle pointer lets them wake even when the notifier is gone.
  if (!alive.expired()) work->running = false;
  idle->complete();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ProfileSharingNotifier::uploadNow(Profile profile) {
  const std::shared_ptr<VelqApi> api = ref().read(velqApiProvider);
  try {
    auto saving = api->saveProfile(std::move(profile));
    co_await saving;
  } catch (const ApiException& e) {
    debugLog(failureLine("profile sharing sync failed: ", e));
  }
}

QCoro::Task<bool> ProfileSharingNotifier::deleteNow() {
  const std::shared_ptr<VelqApi> api = ref().read(velqApiProvider);
  const std::weak_ptr<bool> alive = work_->alive;
  bool confirmed = false;
  try {
    auto deleting = api->deleteProfile();
    co_await deleting;
    confirmed = true;
  } catch (const ApiException& e) {
    // The server has no copy to delete: as good as a deletion.
    confirmed = e.status() == 404;
    if (!confirmed) debugLog(failureLine("profile sharing sync failed: ", e));
  }
  if (alive.expired()) co_return confirmed;
  if (confirmed) {
    failedDeletions_ = 0;
    // If the answer turned to yes during the request, set has already removed the mark.
    if (store_ && state() == false) {
      store_->remove(QString::fromLatin1(kDeletePendingKey));
      store_->sync();
    }
  } else {
    scheduleDeletionRetry();
  }
  co_return confirmed;
}

void ProfileSharingNotifier::scheduleDeletionRetry() {
  if (work_->clock == nullptr) return;
  // Counts 0, 1, 2 and 3 give 5 s, 15 s, 1 min and 5 min. A count of 6 is capped to step 3, again
  // 5 min.
  const std::size_t step =
      std::min<std::size_t>(static_cast<std::size_t>(failedDeletions_), kDeletionRetries.size() - 1);
  ++failedDeletions_;
  const std::weak_ptr<bool> alive = work_->alive;
  retry_ = work_->clock->singleShot(kDeletionRetries[step], anchor_.get(), [this, alive] {
    // The answer may have changed while the timer ran, so a retry needs a no that is still
    // unconfirmed.
    if (alive.expired() || state() != false || !deletionPending()) return;
    spawn(runServerWork(), "profile sharing deletion retry");
  });
}

const NotifierProvider<ProfileSharingNotifier> profileSharingProvider("profileSharingProvider");

QCoro::Task<void> syncSharedProfile(ProviderContainer& container, Profile profile) {
  ProfileSharingNotifier& notifier = container.notifier(profileSharingProvider);
  auto syncing = notifier.sync(std::move(profile));
  co_await syncing;
}

QCoro::Task<std::optional<bool>> showProfileSharingConsent(QWidget* context) {
  const Strings strings = stringsOf(context);
  auto* icon = new QWidget;
  auto* column = new QVBoxLayout(icon);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new ShieldIcon, 0, Qt::AlignLeft);
  auto* card = new DialogCard(context, strings.t(u"consent_title"), strings.t(u"consent_text"), nullptr);
  card->setObjectName(QStringLiteral("profile_sharing_consent"));
  if (auto* layout = qobject_cast<QVBoxLayout*>(card->layout())) layout->insertWidget(0, icon);
  QPushButton* no = card->addButton(strings.t(u"consent_no"), [card] { Navigator::close(card, false); });
  no->setObjectName(QStringLiteral("consent_no"));
  QPushButton* yes = card->addButton(strings.t(u"consent_yes"), [card] { Navigator::close(card, true); });
  yes->setObjectName(QStringLiteral("consent_yes"));
  // The agreeing button is the filled one.
  yes->setFlat(false);
  // Setting an invalid QVariant removes the dynamic property.
  yes->setProperty("norvelLook", QVariant());
  Navigator* root = rootNavigatorOf(context);
  if (root == nullptr) {
    delete card;
    co_return std::nullopt;
  }
  OverlayOptions options;
  options.dismissible = false;
  auto shown = root->pushModal<bool>(card, options);
  co_return co_await shown;
}

QCoro::Task<void> askProfileSharingOnce(QWidget* context, ProviderContainer& container) {
  if (container.read(profileSharingProvider).has_value()) co_return;
  auto asking = showProfileSharingConsent(context);
  // The container is used again after the dialog closes, so it must outlive this wait.
  const std::optional<bool> answer = co_await asking;
  // Without an answer nothing is stored, and the next call asks again.
  if (!answer) co_return;
  ProfileSharingNotifier& notifier = container.notifier(profileSharingProvider);
  auto setting = notifier.set(*answer);
  co_await setting;
}

}  // namespace norvel
