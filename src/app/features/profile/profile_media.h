#pragma once

#include "app/core/ids.h"
#include "app/state/holder_container.h"
#include "app/state/session/playback.h"
#include "app/widgets/settings_page.h"
#include "app/widgets/settings_row.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QProgressBar;

namespace norvel {

class ProfileAudioDelegate;
class ProfileAudioModel;
class ProfileLoadState;
class TelegramAccount;
class ViewWatch;

// The music a user pinned to the profile: the first 100 (GetUserProfileAudios). Released when
// nobody watches it; views read it again by invalidating it.
extern const Family<UserId, AsyncProvider<std::shared_ptr<const td_api::Audios>>> profileAudiosProvider;

// The line under an audio's title: of the performer and the duration those that are not empty,
// joined by " · ".
QString profileAudioSubtitle(const td_api::Audio& audio);

// The row of another user's profile audios: the count at its end, a tap opens the list. It
// takes no space while they load, after a failed load and when there are none. UI thread.
class ProfileAudiosTile final : public SettingsRow {
 public:
  ProfileAudiosTile(ProviderContainer& container, const QWidget* context, QWidget* parent = nullptr);
  // The user shown; 0 or `wanted` false hides the row for good until set again.
  void setUser(UserId userId, bool wanted);

 private:
  ProviderContainer& container_;
  UserId userId_;
  bool wanted_ = false;
  ViewWatch* watch_ = nullptr;
};

// The list of a user's profile audios with a play button per row. The page owns an audio
// player of its own (not the program's shared playback), made with the page and released with
// it, so playback stops when the page closes. One audio is marked as playing at a time: a press
// marks it at once, downloads its file and plays it while the mark is still on it; a press on
// the marked one stops it. A download that gives no file, a file that does not play and the
// end of playback clear the mark (the first two with an error). UI thread.
class ProfileAudiosScreen final : public SettingsPage {
 public:
  // `player`: the player to use (tests); the Qt Multimedia one when null.
  ProfileAudiosScreen(ProviderContainer& container, const QWidget* context, UserId userId,
                      std::unique_ptr<AudioPlayer> player = nullptr);
  ~ProfileAudiosScreen() override;

  std::optional<FileId> playingFileId() const { return playing_; }
  QListView* list() const { return list_; }
  // What the body shows now: "loading", "error", "empty" or "list".
  QString showing() const;
  // Presses the play button of row `row`.
  void press(int row);

 private:
  QCoro::Task<void> play(std::shared_ptr<const td_api::Audio> audio);
  void setPlaying(std::optional<FileId> fileId);

  ProviderContainer& container_;
  UserId userId_;
  std::unique_ptr<AudioPlayer> player_;
  std::optional<FileId> playing_;
  std::shared_ptr<TelegramAccount> account_;
  ProfileLoadState* state_ = nullptr;
  QListView* list_ = nullptr;
  ProfileAudioModel* model_ = nullptr;
  ProfileAudioDelegate* delegate_ = nullptr;
};

// Puts the file of `audio` on the own profile, or takes it off when `isOnProfile`; the toast
// "profile_audio_added" or "profile_audio_removed" on success.
QCoro::Task<void> toggleProfileAudio(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const td_api::Audio> audio, bool isOnProfile);
// Whether the file is one of the own profile audios. TDLib's refusal means no and is shown
// nowhere; other failures pass on.
QCoro::Task<bool> isProfileAudio(std::shared_ptr<TelegramAccount> account, FileId fileId);

// Whether a picked file is a picture that decodes within the reader's allocation limit: read
// with QImageReader (its format, its size checked against the limit, then the picture itself).
bool isReadablePicture(const QString& path);

// Asks for a picture and proposes it to the user as a profile photo ("photo_suggested").
QCoro::Task<void> suggestProfilePhoto(QWidget* context, std::shared_ptr<TelegramAccount> account, UserId userId);
// Sets the photo only the signed-in user sees for the contact (a picked picture), or removes it;
// "done" on success. A picture that does not decode is refused with "photo_unreadable" and
// nothing is sent.
QCoro::Task<void> setPersonalContactPhoto(QWidget* context, std::shared_ptr<TelegramAccount> account, UserId userId,
                                          bool remove);

}  // namespace norvel
