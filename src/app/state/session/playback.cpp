#include "app/state/session/playback.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/media_player.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <QUrl>

#include <array>

namespace norvel {

// ---- QtAudioPlayer --------------------------------------------------------------------------

QtAudioPlayer::QtAudioPlayer(QObject* parent) : AudioPlayer(parent) {}

MediaPlayer& QtAudioPlayer::media() {
  if (player_ != nullptr) return *player_;
  player_ = new MediaPlayer(MediaPlayer::Kind::Audio, this);
  player_->setPlaybackRate(speed_);
  QObject::connect(player_, &MediaPlayer::statusChanged, this, [this](MediaPlayer::Status status) {
    switch (status) {
      case MediaPlayer::Status::Loading:
        setProcessing(Processing::Loading);
        break;
      case MediaPlayer::Status::Loaded:
      case MediaPlayer::Status::Buffered:
        setProcessing(Processing::Ready);
        if (loading_) loading_->complete(true);
        break;
      case MediaPlayer::Status::Stalled:
      case MediaPlayer::Status::Buffering:
        setProcessing(Processing::Buffering);
        break;
      case MediaPlayer::Status::EndOfMedia:
        setProcessing(Processing::Completed);
        break;
      case MediaPlayer::Status::Invalid:
        setProcessing(Processing::Idle);
        if (loading_) loading_->fail(std::make_exception_ptr(LoadFailed(player_->errorString().toStdString())));
        break;
      case MediaPlayer::Status::NoMedia:
        setProcessing(Processing::Idle);
        break;
    }
  });
  QObject::connect(player_, &MediaPlayer::failed, this, [this](const QString& text) {
    if (loading_) loading_->fail(std::make_exception_ptr(LoadFailed(text.toStdString())));
  });
  QObject::connect(player_, &MediaPlayer::stateChanged, this, [this] { Q_EMIT playingChanged(); });
  QObject::connect(player_, &MediaPlayer::positionChanged, this, [this] { Q_EMIT positionChanged(); });
  return *player_;
}

QtAudioPlayer::~QtAudioPlayer() {
  if (loading_) loading_->complete(false);
}

void QtAudioPlayer::setProcessing(Processing processing) {
  if (processing_ == processing) return;
  processing_ = processing;
  Q_EMIT processingChanged();
}

QCoro::Task<void> QtAudioPlayer::load(QString path) {
  if (loading_) loading_->complete(false);
  Completion<bool> ready;
  loading_ = ready;
  MediaPlayer& player = media();
  player.setSource(QUrl::fromLocalFile(path));
  if (player.status() == MediaPlayer::Status::Loaded) ready.complete(true);
  const bool loaded = co_await ready;
  if (!loaded) throw LoadInterrupted();
}

void QtAudioPlayer::play() { media().play(); }

QCoro::Task<void> QtAudioPlayer::pause() {
  if (player_ != nullptr) player_->pause();
  co_return;
}

void QtAudioPlayer::seek(std::int64_t positionMs) {
  if (player_ != nullptr) player_->setPosition(positionMs);
  if (processing_ == Processing::Completed) setProcessing(Processing::Ready);
}

QCoro::Task<void> QtAudioPlayer::stop() {
  if (loading_) loading_->complete(false);
  if (player_ != nullptr) player_->stop();
  co_return;
}

void QtAudioPlayer::setSpeed(double speed) {
  speed_ = speed;
  if (player_ != nullptr) player_->setPlaybackRate(speed);
}

bool QtAudioPlayer::playing() const { return player_ != nullptr && player_->state() == MediaPlayer::State::Playing; }
std::int64_t QtAudioPlayer::positionMs() const { return player_ != nullptr ? player_->position() : 0; }

std::optional<std::int64_t> QtAudioPlayer::durationMs() const {
  const qint64 d = player_ != nullptr ? player_->duration() : 0;
  if (d <= 0) return std::nullopt;
  return d;
}

// ---- Playback -------------------------------------------------------------------------------

namespace {

constexpr std::array<double, 3> kSpeeds{1.0, 1.5, 2.0};

const td_api::Message* asMessage(const td_api::TdObjectPtr& object) {
  return dynamic_cast<const td_api::Message*>(object.get());
}
const td_api::MessageAudio* musicOf(const td_api::Message* message) {
  return message ? dynamic_cast<const td_api::MessageAudio*>(message->content.get()) : nullptr;
}
const td_api::MessageVoiceNote* voiceOf(const td_api::Message* message) {
  return message ? dynamic_cast<const td_api::MessageVoiceNote*>(message->content.get()) : nullptr;
}

// Sent without waiting: the request path travels in the coroutine's own frame.
QCoro::Task<void> sendIgnoringAnswer(Playback::Send send, td_api::TdFunctionPtr request) {
  auto answer = send(std::move(request));
  co_await answer;
}

}  // namespace

bool operator==(const NowPlaying& a, const NowPlaying& b) {
  const bool sameMessage = a.message == b.message || (a.message && b.message && *a.message == *b.message);
  return sameMessage && a.fileId == b.fileId && a.title == b.title && a.subtitle == b.subtitle && a.cover == b.cover;
}

NowPlaying NowPlaying::withArt(QString path) const {
  NowPlaying copy = *this;
  copy.cover = std::move(path);
  return copy;
}

Playback::Playback(std::unique_ptr<AudioPlayer> player) : player_(std::move(player)) {
  QObject::connect(player_.get(), &AudioPlayer::processingChanged, player_.get(), [this] {
    const AudioPlayer::Processing now = player_->processing();
    if (now == lastProcessing_) return;
    lastProcessing_ = now;
    if (now == AudioPlayer::Processing::Completed) spawn(onCompleted(), "playback completion");
  });
}

Playback::~Playback() { *alive_ = false; }

void Playback::setAccount(std::shared_ptr<TelegramAccount> account, Send send) {
  account_ = std::move(account);
  send_ = std::move(send);
}

bool Playback::isPlaying() const {
  return player_->playing() && player_->processing() != AudioPlayer::Processing::Completed;
}

QCoro::Task<void> Playback::togglePlay() {
  if (isPlaying()) {
    auto paused = player_->pause();
    co_await paused;
  } else {
    player_->play();
  }
}

void Playback::cycleSpeed() {
  std::size_t next = 0;
  for (std::size_t i = 0; i < kSpeeds.size(); ++i) {
    if (kSpeeds[i] == speed_.value()) next = (i + 1) % kSpeeds.size();
  }
  speed_.set(kSpeeds[next]);
  player_->setSpeed(kSpeeds[next]);
}

QCoro::Task<void> Playback::stop() {
  nowPlaying_.set(nullptr);
  auto stopped = player_->stop();
  co_await stopped;
}

QCoro::Task<void> Playback::load(td_api::TdObjectPtr messageObject, std::int64_t fileId, QString localPath,
                                 QString title) {
  auto item = std::make_shared<NowPlaying>();
  item->message = messageObject;
  item->fileId = fileId;
  const td_api::Message* message = asMessage(messageObject);
  const td_api::MessageAudio* music = musicOf(message);
  if (music != nullptr && music->audio) {
    item->title = QString::fromStdString(music->audio->title.empty() ? music->audio->fileName : music->audio->title);
    item->subtitle = QString::fromStdString(music->audio->performer);
  } else {
    item->title = std::move(title);
  }
  nowPlaying_.set(item);
  bool failed = false;
  try {
    auto loaded = player_->load(localPath);
    co_await loaded;
  } catch (const AudioPlayer::LoadInterrupted&) {
    co_return;
  } catch (const AudioPlayer::LoadFailed& error) {
    debugLog(std::string("playback failed: ") + error.what());
    failed = true;
  }
  if (failed) {
    auto stopped = stop();
    co_await stopped;
    co_return;
  }
  player_->play();
  if (music != nullptr && music->audio) spawn(loadCover(music->audio, fileId), "album cover");
}

QCoro::Task<void> Playback::loadCover(std::shared_ptr<const td_api::TdObject> audioObject, std::int64_t fileId) {
  const auto* audio = dynamic_cast<const td_api::Audio*>(audioObject.get());
  if (audio == nullptr || !audio->albumCoverThumbnail || !audio->albumCoverThumbnail->file || !account_) co_return;
  // The track's account stays with this coroutine even if another one is set meanwhile.
  const std::shared_ptr<TelegramAccount> account = account_;
  auto downloading = account->downloadFile(fileIdOf(audio->albumCoverThumbnail->file->id), 1);
  const std::optional<std::string> local = co_await downloading;
  std::optional<QString> path;
  if (local && !local->empty()) path = QString::fromStdString(*local);
  const NowPlayingPtr current = nowPlaying_.value();
  if (!path || !current || current->fileId != fileId) co_return;
  nowPlaying_.set(std::make_shared<NowPlaying>(current->withArt(*path)));
}

QCoro::Task<std::optional<QString>> Playback::download(td_api::TdObjectPtr messageObject, std::int64_t fileId) {
  const td_api::Message* message = asMessage(messageObject);
  if (!account_) co_return std::nullopt;
  const std::shared_ptr<TelegramAccount> account = account_;
  const Send send = send_;
  if (musicOf(message) != nullptr && send && !isDownloaded(account->files.value(fileId).get())) {
    // Music shows in the download list; a failure to list it does not stop the playing.
    try {
      auto added = send(std::make_shared<td_api::AddFileToDownloads>(fileId, message->chatId, message->id));
      co_await added;
    } catch (...) {
    }
  }
  auto downloading = account->downloadFile(fileIdOf(fileId), 32);
  const std::optional<std::string> path = co_await downloading;
  if (!path || path->empty()) co_return std::nullopt;
  co_return QString::fromStdString(*path);
}

td_api::TdObjectPtr Playback::pickNeighbor(const std::vector<td_api::TdObjectPtr>& messages, std::int64_t currentId,
                                           bool forward) {
  td_api::TdObjectPtr best;
  std::int64_t bestId = 0;
  for (const auto& object : messages) {
    const td_api::Message* m = asMessage(object);
    if (m == nullptr) continue;
    if (forward ? m->id > currentId && (!best || m->id < bestId) : m->id < currentId && (!best || m->id > bestId)) {
      best = object;
      bestId = m->id;
    }
  }
  return best;
}

QCoro::Task<bool> Playback::skip(bool forward) {
  const NowPlayingPtr start = nowPlaying_.value();
  if (!start || !account_ || !send_) co_return false;
  const Send send = send_;
  const td_api::Message* current = asMessage(start->message);
  if (current == nullptr) co_return false;
  try {
    td_api::TdObjectPtr filter;
    if (musicOf(current) != nullptr) {
      filter = std::make_shared<td_api::SearchMessagesFilterAudio>();
    } else {
      filter = std::make_shared<td_api::SearchMessagesFilterVoiceNote>();
    }
    auto search = std::make_shared<td_api::SearchChatMessages>();
    search->chatId = current->chatId;
    search->fromMessageId = current->id;
    search->offset = -2;
    search->limit = 4;
    search->filter = std::static_pointer_cast<const td_api::SearchMessagesFilter>(filter);
    auto answer = send(search);
    const td_api::TdObjectPtr object = co_await answer;
    const auto* found = dynamic_cast<const td_api::FoundChatMessages*>(object.get());
    std::vector<td_api::TdObjectPtr> messages;
    if (found != nullptr) messages.assign(found->messages.begin(), found->messages.end());
    const td_api::TdObjectPtr neighbourObject = pickNeighbor(messages, current->id, forward);
    const td_api::Message* neighbour = asMessage(neighbourObject);
    std::int64_t fileId = 0;
    if (const auto* music = musicOf(neighbour); music && music->audio && music->audio->audio) {
      fileId = music->audio->audio->id;
    } else if (const auto* voice = voiceOf(neighbour); voice && voice->voiceNote && voice->voiceNote->voice) {
      fileId = voice->voiceNote->voice->id;
    }
    if (fileId == 0) co_return false;
    auto downloading = download(neighbourObject, fileId);
    const std::optional<QString> path = co_await downloading;
    if (!path || nowPlaying_.value() != start) co_return false;
    auto loading = load(neighbourObject, fileId, *path, start->title);
    co_await loading;
    co_return true;
  } catch (const TdException& error) {
    debugLog(std::string("track switch failed: ") + error.what());
    co_return false;
  }
}

QCoro::Task<bool> Playback::skipToNext() {
  auto skipping = skip(true);
  co_return co_await skipping;
}

QCoro::Task<void> Playback::skipToPrevious() {
  if (player_->positionMs() < 3000) {
    auto skipping = skip(false);
    if (co_await skipping) co_return;
  }
  player_->seek(0);
}

QCoro::Task<void> Playback::onCompleted() {
  const NowPlayingPtr current = nowPlaying_.value();
  if (current && musicOf(asMessage(current->message)) != nullptr && account_ && send_) {
    const std::int64_t seconds = player_->durationMs().value_or(0) / 1000;
    spawnIgnoringFailure(sendIgnoringAnswer(send_, std::make_shared<td_api::ListenToAudio>(current->fileId, seconds)));
  }
  auto skipping = skip(true);
  const bool started = co_await skipping;
  if (!started) {
    auto paused = player_->pause();
    co_await paused;
    player_->seek(0);
  }
}

}  // namespace norvel

#include "moc_playback.cpp"
