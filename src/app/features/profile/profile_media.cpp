#include "app/features/profile/profile_media.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/profile/profile_list_view.h"
#include "app/routes/profile.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/playback.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace norvel {

namespace {

constexpr std::int32_t kAudioLimit = 100;
constexpr std::int64_t kDownloadPriority = 32;
constexpr int kButtonSize = 34;
constexpr int kRowHeight = 60;
constexpr int kSide = 16;

QString audioTitle(const td_api::Audio& audio) {
  return QString::fromStdString(audio.title.empty() ? audio.fileName : audio.title);
}

// The file of an audio; a default-made id when it has none.
FileId audioFileId(const td_api::Audio& audio) { return audio.audio ? fileIdOf(audio.audio->id) : FileId(); }

}  // namespace

const Family<UserId, AsyncProvider<std::shared_ptr<const td_api::Audios>>> profileAudiosProvider(
    "profileAudiosProvider",
    [](const UserId& userId) {
      return [userId](Ref ref) -> QCoro::Task<std::shared_ptr<const td_api::Audios>> {
        const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
        auto asking = account->send(td_api::GetUserProfileAudios(userId.value(), 0, kAudioLimit));
        co_return co_await asking;
      };
    },
    {.autoDispose = true});

QString profileAudioSubtitle(const td_api::Audio& audio) {
  QStringList parts;
  if (!audio.performer.empty()) parts << QString::fromStdString(audio.performer);
  if (audio.duration > 0) parts << formatDuration(std::chrono::seconds(audio.duration));
  return parts.join(QStringLiteral(" · "));
}

ProfileAudiosTile::ProfileAudiosTile(ProviderContainer& container, const QWidget* context, QWidget* parent)
    : SettingsRow(stringsOf(context).t(u"profile_audio"), QString(), Trailing::None, parent), container_(container) {
  setLeading(Icon::MusicNote);
  setVisible(false);
  setHandler([this] { spawn(open(this, routes::profile::Audios{userId_}), "profile audios"); });
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    if (userId_ == UserId() || !wanted_) {
      setVisible(false);
      return;
    }
    const AsyncValue<std::shared_ptr<const td_api::Audios>> audios = w.watch(profileAudiosProvider(userId_));
    const bool shown = audios.hasValue() && audios.value() && !audios.value()->audios.empty();
    if (shown) setTrailingText(QString::number(audios.value()->totalCount));
    setVisible(shown);
  });
}

void ProfileAudiosTile::setUser(UserId userId, bool wanted) {
  if (userId == userId_ && wanted == wanted_) return;
  userId_ = userId;
  wanted_ = wanted;
  watch_->updateNow();
}

// The audios of the list, each keyed by its file id.
struct ProfileAudioRow {
  FileId id;
  std::shared_ptr<const td_api::Audio> audio;
  bool playing = false;
  bool operator==(const ProfileAudioRow&) const = default;
};

class ProfileAudioModel final : public ProfileRowsModel<ProfileAudioRow> {
 public:
  using ProfileRowsModel::ProfileRowsModel;
};

// A round play or stop button, the title on one line and the performer and duration under it.
class ProfileAudioDelegate final : public PaintedDelegate {
 public:
  ProfileAudioDelegate(const ProfileAudioModel* model, QObject* parent) : PaintedDelegate(parent), model_(model) {}

 protected:
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const ProfileAudioRow& row = model_->rowAt(index.row());
    paintRowBackground(p, option, theme);
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QRectF button(r.left() + kSide, r.top() + (r.height() - kButtonSize) / 2.0, kButtonSize, kButtonSize);
    p->setPen(Qt::NoPen);
    p->setBrush(theme.accent);
    p->drawEllipse(button);
    if (row.playing) {
      // The stop mark: a small rounded square.
      p->setBrush(theme.onAccent);
      p->drawRoundedRect(QRectF(button.center() - QPointF(6, 6), QSizeF(12, 12)), 2, 2);
    } else {
      paintIcon(*p, Icon::Play, button.adjusted(7, 7, -7, -7), theme.onAccent);
    }
    const int left = static_cast<int>(button.right()) + 14;
    const int width = std::max(1, r.right() - kSide - left);
    const QFont titleFont = theme.font(theme.typography.bodyLarge);
    const QFont subtitleFont = theme.font(theme.typography.bodyMedium);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const QString subtitle = profileAudioSubtitle(*row.audio);
    const int textHeight = titleMetrics.height() + (subtitle.isEmpty() ? 0 : subtitleMetrics.height() + 2);
    int y = r.top() + (r.height() - textHeight) / 2;
    p->setFont(titleFont);
    p->setPen(theme.text);
    p->drawText(QRect(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(audioTitle(*row.audio), Qt::ElideRight, width));
    if (subtitle.isEmpty()) return;
    y += titleMetrics.height() + 2;
    p->setFont(subtitleFont);
    p->setPen(theme.hint);
    p->drawText(QRect(left, y, width, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                subtitleMetrics.elidedText(subtitle, Qt::ElideRight, width));
  }

  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width, const Theme& theme) const override {
    const int text = QFontMetrics(theme.font(theme.typography.bodyLarge)).height() +
                     QFontMetrics(theme.font(theme.typography.bodyMedium)).height() + 18;
    return {width, std::max(kRowHeight, text)};
  }

 private:
  const ProfileAudioModel* model_;
};

ProfileAudiosScreen::ProfileAudiosScreen(ProviderContainer& container, const QWidget* context, UserId userId,
                                         std::unique_ptr<AudioPlayer> player)
    : SettingsPage(u"profile_audio", context),
      container_(container),
      userId_(userId),
      player_(player ? std::move(player) : std::make_unique<QtAudioPlayer>()) {
  setObjectName(QStringLiteral("norvel.profileAudios"));
  const Strings strings = stringsOf(context);
  connect(player_.get(), &AudioPlayer::processingChanged, this, [this] {
    // Playback that ran to its end leaves nothing playing: the mark goes with it.
    if (player_->processing() == AudioPlayer::Processing::Completed) setPlaying(std::nullopt);
  });

  state_ = new ProfileLoadState;
  state_->onRetry = [this] { container_.invalidate(profileAudiosProvider(userId_)); };
  body()->insertWidget(body()->count() - 1, state_);

  auto* list = new ProfileListView;
  list->setObjectName(QStringLiteral("audios"));
  list->setUniformItemSizes(true);
  list->onTap = [this](int row, QPoint) { press(row); };
  list_ = list;
  model_ = new ProfileAudioModel(listClockOf(context), list_);
  delegate_ = new ProfileAudioDelegate(model_, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  body()->insertWidget(body()->count() - 1, list_);

  new ViewWatch(this, container_, [this](ViewWatch& w) {
    account_ = w.watch(accountProvider);
    const AsyncValue<std::shared_ptr<const td_api::Audios>> audios = w.watch(profileAudiosProvider(userId_));
    const Strings strings = stringsOf(this);
    const bool listed = audios.hasValue() && audios.value() && !audios.value()->audios.empty();
    if (audios.isLoading()) {
      state_->showLoading();
    } else if (audios.hasError()) {
      state_->showMessage(errorText(this, audios.error()), true, true);
    } else {
      state_->showMessage(strings.t(u"nothing_here"), false);
    }
    list_->setVisible(listed);
    state_->setVisible(!listed);
    std::vector<ProfileAudioRow> rows;
    if (listed) {
      for (const auto& audio : audios.value()->audios) {
        if (!audio || audioFileId(*audio) == FileId()) continue;
        rows.push_back({audioFileId(*audio), audio, playing_ == audioFileId(*audio)});
      }
    }
    model_->show(std::move(rows));
  });
}

ProfileAudiosScreen::~ProfileAudiosScreen() {
  // The page's own player goes with it: whatever it played stops now.
  disconnect(player_.get(), nullptr, this, nullptr);
}

QString ProfileAudiosScreen::showing() const {
  if (!list_->isHidden()) return QStringLiteral("list");
  if (state_->loading()) return QStringLiteral("loading");
  return state_->retryShown() ? QStringLiteral("error") : QStringLiteral("empty");
}

void ProfileAudiosScreen::press(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  spawn(play(model_->rowAt(row).audio), "profile audio");
}

void ProfileAudiosScreen::setPlaying(std::optional<FileId> fileId) {
  playing_ = fileId;
  std::vector<ProfileAudioRow> rows = model_->rows();
  for (ProfileAudioRow& row : rows) row.playing = playing_ == row.id;
  model_->show(rows);
}

QCoro::Task<void> ProfileAudiosScreen::play(std::shared_ptr<const td_api::Audio> audio) {
  if (!audio || !account_) co_return;
  QPointer<QWidget> self(this);
  const FileId fileId = audioFileId(*audio);
  if (playing_ == fileId) {
    setPlaying(std::nullopt);
    auto stopping = player_->stop();
    co_await stopping;
    co_return;
  }
  setPlaying(fileId);
  const std::shared_ptr<TelegramAccount> account = account_;
  auto downloading = guard(this, [&] { return account->downloadFile(fileId, kDownloadPriority); });
  const std::optional<std::optional<std::string>> path = co_await downloading;
  if (!isStillShown(self) || playing_ != fileId) co_return;
  if (!path) {
    // Refused: guard showed why; nothing will play.
    setPlaying(std::nullopt);
    co_return;
  }
  if (!path->has_value() || (*path)->empty()) {
    setPlaying(std::nullopt);
    showToast(this, stringsOf(this).t(u"err_GENERIC"));
    co_return;
  }
  try {
    auto loading = player_->load(QString::fromStdString(**path));
    co_await loading;
  } catch (const AudioPlayer::LoadInterrupted&) {
    co_return;  // a later press took the player over
  } catch (const AudioPlayer::LoadFailed&) {
    if (!isStillShown(self)) co_return;
    if (playing_ == fileId) setPlaying(std::nullopt);
    showToast(this, stringsOf(this).t(u"err_GENERIC"));
    co_return;
  }
  if (!isStillShown(self) || playing_ != fileId) co_return;
  player_->play();
}

QCoro::Task<void> toggleProfileAudio(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const td_api::Audio> audio, bool isOnProfile) {
  if (!audio || !audio->audio) co_return;
  QPointer<QWidget> self(context);
  const std::int32_t fileId = audio->audio->id;
  std::optional<std::shared_ptr<const td_api::Ok>> done;
  if (isOnProfile) {
    auto removing = guard(context, [&] { return account->send(td_api::RemoveProfileAudio(fileId)); });
    done = co_await removing;
  } else {
    auto input = std::make_shared<const td_api::InputAudio>(std::make_shared<const td_api::InputFileId>(fileId),
                                                            nullptr, audio->duration, audio->title, audio->performer);
    auto adding = guard(context, [&] { return account->send(td_api::AddProfileAudio(input)); });
    done = co_await adding;
  }
  if (!done || !isStillShown(self)) co_return;
  showToast(self, stringsOf(self).t(isOnProfile ? u"profile_audio_removed" : u"profile_audio_added"));
}

QCoro::Task<bool> isProfileAudio(std::shared_ptr<TelegramAccount> account, FileId fileId) {
  try {
    auto asking = account->send(td_api::IsProfileAudio(fileId.value()));
    co_await asking;
    co_return true;
  } catch (const TdException&) {
    co_return false;
  }
}

bool isReadablePicture(const QString& path) {
  QImageReader reader(path);
  if (!reader.canRead() || reader.format().isEmpty()) return false;
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return false;
  // The reader's own limit, checked before anything is decoded: 4 bytes a pixel.
  const qint64 limit = static_cast<qint64>(QImageReader::allocationLimit()) * 1024 * 1024;
  if (limit > 0 && static_cast<qint64>(size.width()) * size.height() * 4 > limit) return false;
  return !reader.read().isNull();
}

namespace {

// A picture picked from the gallery that decodes, or nothing (the refusal shown).
QCoro::Task<std::optional<QString>> pickCheckedPicture(QWidget* context) {
  QPointer<QWidget> self(context);
  auto picking = pickGalleryImage(context);
  const std::optional<QString> path = co_await picking;
  if (!path || !isStillShown(self)) co_return std::nullopt;
  if (!isReadablePicture(*path)) {
    showToast(self, stringsOf(self).t(u"photo_unreadable"));
    co_return std::nullopt;
  }
  co_return path;
}

std::shared_ptr<const td_api::InputChatPhotoStatic> staticPhotoOf(const QString& path) {
  return std::make_shared<const td_api::InputChatPhotoStatic>(
      std::make_shared<const td_api::InputFileLocal>(path.toStdString()));
}

}  // namespace

QCoro::Task<void> suggestProfilePhoto(QWidget* context, std::shared_ptr<TelegramAccount> account, UserId userId) {
  QPointer<QWidget> self(context);
  auto picking = pickCheckedPicture(context);
  const std::optional<QString> path = co_await picking;
  if (!path || !isStillShown(self)) co_return;
  const auto photo = staticPhotoOf(*path);
  auto sending = guard(self, [&] { return account->send(td_api::SuggestUserProfilePhoto(userId.value(), photo)); });
  const auto sent = co_await sending;
  if (sent && isStillShown(self)) showToast(self, stringsOf(self).t(u"photo_suggested"));
}

QCoro::Task<void> setPersonalContactPhoto(QWidget* context, std::shared_ptr<TelegramAccount> account, UserId userId,
                                          bool remove) {
  QPointer<QWidget> self(context);
  std::shared_ptr<const td_api::InputChatPhotoStatic> photo;
  if (!remove) {
    auto picking = pickCheckedPicture(context);
    const std::optional<QString> path = co_await picking;
    if (!path || !isStillShown(self)) co_return;
    photo = staticPhotoOf(*path);
  }
  auto sending = guard(self, [&] { return account->send(td_api::SetUserPersonalProfilePhoto(userId.value(), photo)); });
  const auto sent = co_await sending;
  if (sent && isStillShown(self)) showToast(self, stringsOf(self).t(u"done"));
}

}  // namespace norvel
