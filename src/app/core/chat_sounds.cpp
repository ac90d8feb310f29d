/*
 * Computes short sounds as samples, wraps them as WAV files and plays them. A request goes through
 * soundFile, which synthesizes and writes a file on the first use of a name and answers from
 * files_ afterwards, and then to one of two players, so that a message sound does not interrupt a
 * call tone. Message sounds are awaited to their end, while a call tone repeats until stopLoop;
 * looping_ holds the tone that is wanted.
 */
#include "app/core/chat_sounds.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/media_player.h"
#include "app/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

namespace norvel {
namespace {

constexpr double kRate = ChatSounds::kSampleRate;

// Deterministic on every platform, so a sound renders the same everywhere.
class NoiseSource {
 public:
  explicit NoiseSource(std::uint64_t seed) : state_(seed) {}
  double next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits, as many as a double holds exactly, divided by 2^53: the result is at least
    // 0 and below 1.
    return double(z >> 11) * (1.0 / 9007199254740992.0);
  }

 private:
  std::uint64_t state_;
};

// The attack is the length of the linear rise in seconds and must be above zero, as it is a
// divisor. The decay is an exponential rate per second, the noise a share from 0 to 1, and the
// overtone the strength of the octave relative to the base tone.
struct ToneShape {
  double attack;
  double decay;
  double noise = 0;
  double overtone = 0;
};

// Appends to `out`, so calls in a row make a melody.
void tone(std::vector<double>& out, const std::function<double(double)>& frequency, double duration, ToneShape shape) {
  const long n = std::lround(duration * kRate);
  // A fixed seed gives each tone the same noise on every run.
  NoiseSource noise(7);
  double phase = 0;
  for (long i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    // The phase is summed step by step because the frequency may glide; sin(2 * pi * f(t) * t)
    // would sweep too fast, as each change of f would also act on the time already passed.
    phase += 2 * std::numbers::pi * frequency(t) / kRate;
    const double u = noise.next();
    const double voice =
        (std::sin(phase) + shape.overtone * std::sin(2 * phase)) * (1 - shape.noise) + (2 * u - 1) * shape.noise;
    // Linear rise, exponential decay, and a linear fade that brings the end close to zero, so it
    // does not click. Dividing by 1 + overtone keeps the two sines together within -1 to 1.
    out.push_back(std::min(1.0, t / shape.attack) * std::exp(-shape.decay * t) * (1 - double(i) / double(n)) * voice /
                  (1 + shape.overtone));
  }
}

void steady(std::vector<double>& out, double hz, double duration, ToneShape shape) {
  tone(
      out, [hz](double) { return hz; }, duration, shape);
}

void beep(std::vector<double>& out) {
  const int n = ChatSounds::kSampleRate;
  for (int i = 0; i < n; ++i) {
    // Ramps over 441 samples, 10 ms, at both ends: sample 0 has gain 0, sample 441 and those after
    // it full gain, and the last sample 0 again.
    const double fade = std::min(1.0, std::min(i, n - 1 - i) / 441.0);
    out.push_back(fade * 0.8 * std::sin(2 * std::numbers::pi * 425 * i / kRate));
  }
}

void silence(std::vector<double>& out, int samples) { out.insert(out.end(), samples, 0.0); }

// Lowest byte first, whatever the machine's own order: 44100 (0xAC44) in four bytes gives 44 AC 00
// 00.
void appendLe(QByteArray& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

// Resumes after the player's next status change, after `limit`, or once the player is gone,
// whichever comes first. Whatever the player reports after that reaches nobody: the
// connections end with this wait, and a report queued meanwhile finds the answer given.
QCoro::Task<void> nextStatusChange(MediaPlayer* player, std::chrono::milliseconds limit) {
  Completer<void> completer;
  Future<void> future = completer.future();
  // Declared after the completer, so destroyed before it: the connections have `waiter` as their
  // context and are gone before the completer that `answer` refers to.
  QObject waiter;
  QTimer timer;
  timer.setSingleShot(true);
  const auto answer = [&completer] { completer.complete(); };
  QObject::connect(player, &MediaPlayer::statusChanged, &waiter, answer);
  QObject::connect(player, &QObject::destroyed, &waiter, answer);
  QObject::connect(&timer, &QTimer::timeout, &waiter, answer);
  timer.start(limit);
  co_await future;
}

// Leaves the call tones out, so play() ignores them.
bool isMessageSound(const QString& name) {
  static const QStringList names = {"swoosh", "pop", "bubble", "ding", "chime", "click", "none"};
  return names.contains(name);
}

}  // namespace

ChatSounds& ChatSounds::instance() {
  static ChatSounds sounds;
  return sounds;
}

ChatSounds::ChatSounds() = default;
ChatSounds::ChatSounds(const MediaModule& module) : module_(std::make_unique<MediaModule>(module)) {}
ChatSounds::~ChatSounds() = default;

std::unique_ptr<MediaPlayer> ChatSounds::makePlayer() const {
  if (module_) return std::make_unique<MediaPlayer>(MediaPlayer::Kind::Audio, *module_);
  return std::make_unique<MediaPlayer>();
}

std::vector<double> ChatSounds::synthesize(const QString& name) {
  std::vector<double> out;
  if (name == "swoosh") {
    // Glides from 380 Hz up to 1780 Hz over the sound's length; a quarter of the mix is noise.
    tone(out, [](double t) { return 380 + 1400 * t / 0.16; }, 0.16, {0.04, 18, 0.25});
  } else if (name == "pop") {
    tone(out, [](double t) { return 950 - 3800 * t; }, 0.09, {0.003, 38});
  } else if (name == "bubble") {
    tone(out, [](double t) { return 520 + 4200 * t; }, 0.11, {0.004, 30});
  } else if (name == "ding") {
    steady(out, 1318.5, 0.5, {0.002, 9, 0, 0.35});
  } else if (name == "chime") {
    steady(out, 880, 0.13, {0.003, 22});
    steady(out, 1174.7, 0.3, {0.003, 12});
  } else if (name == "click") {
    steady(out, 3200, 0.025, {0.0005, 160, 0.5});
  } else if (name == "ringback") {
    beep(out);
    // Three seconds of silence after the one-second beep: looped, the tone repeats every four
    // seconds.
    silence(out, 132300);
  } else if (name == "ringtone") {
    // Each note has 7056 samples, so a round of four with its 0.2 s pause has 37044; two rounds
    // and the closing second make 118188 samples, 2.68 s per loop.
    for (int repetition = 0; repetition < 2; ++repetition) {
      for (double hz : {1318.5, 1046.5, 1568.0, 2093.0}) steady(out, hz, 0.16, {0.003, 9, 0, 0.3});
      silence(out, 8820);
    }
    silence(out, 44100);
  }
  return out;
}

QByteArray ChatSounds::wav(const std::vector<double>& samples) {
  const auto dataSize = std::uint32_t(samples.size() * 2);
  QByteArray out;
  out.reserve(44 + qsizetype(dataSize));
  out.append("RIFF");
  // The RIFF size leaves out the first eight bytes of the file: 44 - 8 = 36 header bytes plus the
  // data.
  appendLe(out, 36 + dataSize, 4);
  out.append("WAVEfmt ");
  appendLe(out, 16, 4);
  appendLe(out, 1, 2);
  appendLe(out, 1, 2);
  appendLe(out, kSampleRate, 4);
  appendLe(out, kSampleRate * 2, 4);
  appendLe(out, 2, 2);
  appendLe(out, 16, 2);
  out.append("data");
  appendLe(out, dataSize, 4);
  for (double sample : samples) {
    // Clamped first, since a sample beyond full scale would wrap to the opposite sign in 16 bits.
    // Both ends scale to 32767, so -1 becomes -32767.
    const long value = std::lround(std::clamp(sample, -1.0, 1.0) * 32767);
    appendLe(out, std::uint32_t(std::int16_t(value)) & 0xFFFF, 2);
  }
  return out;
}

// A failure is remembered like a success, so a name that failed is not tried again in this run.
// The returned reference stays valid as more names are added, because map entries do not move.
const ChatSounds::FileResult& ChatSounds::soundFile(const QString& name) {
  if (auto it = files_.find(name); it != files_.end()) return it->second;
  FileResult result;
  const QString folder = privateTempFolder(QStringLiteral("sounds"));
  if (folder.isEmpty()) {
    result.error = QStringLiteral("no private sound folder");
  } else {
    const QString path = QDir(folder).filePath(QStringLiteral("chat_sound_") + name + ".wav");
    QSaveFile file(path);
    // QSaveFile puts the file in place only at commit(), so a failed write leaves no half-written
    // sound under the final name.
    if (!file.open(QIODevice::WriteOnly) || file.write(wav(synthesize(name))) < 0 || !file.commit()) {
      result.error = file.errorString();
    } else if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
      result.error = QStringLiteral("cannot make the sound file owner-only");
    } else {
      result.path = path;
    }
  }
  return files_.emplace(name, std::move(result)).first->second;
}

QCoro::Task<void> ChatSounds::play(QString name) {
  try {
    if (name == "none" || !isMessageSound(name)) co_return;
    if (!player_) player_ = makePlayer();
    player_->setVolume(0.7f);
    const FileResult file = soundFile(name);
    if (!file.error.isEmpty()) throw std::runtime_error(file.error.toStdString());
    const QUrl source = QUrl::fromLocalFile(file.path);
    // The player belongs to this object, which may go while a sound plays: the play then ends
    // quietly.
    const QPointer<MediaPlayer> player = player_.get();
    player->setSource(source);
    player->play();
    // Done at the end, on an error, or once another play has taken over the player.
    while (player->source() == source && !player->hasError() && player->status() != MediaPlayer::Status::EndOfMedia &&
           player->status() != MediaPlayer::Status::Invalid && player->state() != MediaPlayer::State::Stopped) {
      co_await nextStatusChange(player, std::chrono::seconds(5));
      if (!player) co_return;
    }
    // An error counts only while the source is still this sound's; otherwise it belongs to the
    // play that took over.
    if (player->source() == source && player->hasError()) {
      throw std::runtime_error(player->errorString().toStdString());
    }
  } catch (const std::exception& error) {
    debugLog(std::string("chat sound failed: ") + error.what());
  }
}

void ChatSounds::stop() {
  if (player_) player_->stop();
}

QCoro::Task<void> ChatSounds::loop(QString name) {
  try {
    if (name != "ringback" && name != "ringtone") co_return;
    // Asking again for the tone already looping leaves it running instead of restarting it.
    if (looping_ == name) co_return;
    looping_ = name;
    if (!loopPlayer_) loopPlayer_ = makePlayer();
    const FileResult file = soundFile(name);
    if (!file.error.isEmpty()) throw std::runtime_error(file.error.toStdString());
    if (looping_ != name) co_return;
    loopPlayer_->setVolume(name == "ringback" ? 0.5f : 1.0f);
    loopPlayer_->setLoops(MediaPlayer::kInfinite);
    loopPlayer_->setSource(QUrl::fromLocalFile(file.path));
    // The start is given up if the wanted tone has changed by now, so a tone that was stopped does
    // not begin after all.
    if (looping_ != name) co_return;
    loopPlayer_->play();
  } catch (const std::exception& error) {
    debugLog(std::string("call tone failed: ") + error.what());
  }
}

void ChatSounds::stopLoop() {
  if (!looping_) return;
  // Cleared before the player is stopped, so even if stopping throws, the next loop() of the same
  // tone is not taken for one still running.
  looping_.reset();
  try {
    if (loopPlayer_) loopPlayer_->stop();
  } catch (const std::exception& error) {
    debugLog(std::string("call tone stop failed: ") + error.what());
  }
}

}  // namespace norvel
