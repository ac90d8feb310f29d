#pragma once

#include "app/core/api/market_models.h"
#include "app/core/async/clock.h"
#include "app/state/holder_container.h"
#include "app/state/preferences.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

// Whether the maker's server may keep a copy of the user's profile (first and last name, the
// first public username, the phone number). Asked once in a dialog after the home first shows,
// changed later by the settings switch; while on, the copy follows the user's changes, and
// turning it off deletes the copy.
namespace norvel {

// The user's decision: true shares, false does not, nothing while undecided. Stored under
// "velq.profileSharing" before the server is asked, so a failed call loses no decision.
//
// A withdrawal is not given up on: until the server confirms the deletion the notifier keeps
// "velq.profileSharing.deletePending" stored and asks again (after 5 s, 15 s, 1 min, then every
// 5 min, and at the next start), so a copy the user withdrew does not stay on the server
// because one request failed. Turning sharing on again ends the retries. Server calls of the
// notifier run one at a time, the newest decision last, so an upload can never land after the
// deletion that followed it. Lives for the container; UI thread.
class ProfileSharingNotifier : public Notifier<std::optional<bool>> {
 public:
  static constexpr const char* kKey = "velq.profileSharing";
  static constexpr const char* kDeletePendingKey = "velq.profileSharing.deletePending";

  ProfileSharingNotifier();
  ~ProfileSharingNotifier() override;

  // Stores the decision, makes it the value, then uploads the signed-in user's profile (true;
  // nothing while no user is signed in) or deletes the server's copy (false, whatever was
  // before). A failure of the server is logged, never thrown; other failures reach the caller.
  QCoro::Task<void> set(bool value);
  // Uploads `user`'s profile when sharing is on; logs a failure of the server.
  QCoro::Task<void> sync(Profile profile);
  bool deletionPending() const;

 protected:
  std::optional<bool> build(Ref& ref) override;

 private:
  struct Work;
  QCoro::Task<void> runServerWork();
  QCoro::Task<void> uploadNow(Profile profile);
  QCoro::Task<bool> deleteNow();
  void scheduleDeletionRetry();

  std::shared_ptr<Preferences> store_;
  std::unique_ptr<Work> work_;
  std::unique_ptr<QObject> anchor_;
  Clock::TimerHandle retry_;
  int failedDeletions_ = 0;
};
extern const NotifierProvider<ProfileSharingNotifier> profileSharingProvider;

// The shared fields of a user: names as they are, the first active username or the empty text,
// the phone number unchanged.
Profile profileOf(const td_api::User& user);

// Shows the consent dialog over `context` while the decision is undecided and stores the
// answer; closing the dialog without one stores nothing, so it is asked at the next start.
QCoro::Task<void> askProfileSharingOnce(QWidget* context, ProviderContainer& container);

// Uploads `user`'s shared fields when sharing is on (the home calls it when they change).
QCoro::Task<void> syncSharedProfile(ProviderContainer& container, Profile profile);

// The consent dialog's card: the shield, "consent_title", "consent_text", the "consent_no" text
// button (false) and the filled "consent_yes" button (true). A tap outside does not close it.
QCoro::Task<std::optional<bool>> showProfileSharingConsent(QWidget* context);

}  // namespace norvel
