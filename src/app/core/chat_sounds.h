#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

class MediaPlayer;
struct MediaModule;

// The process-wide synthesizer and player of the message sounds ("swoosh", "pop", "bubble",
// "ding", "chime", "click"; "none" is silence) and of the call tones ("ringback", "ringtone").
//
// UI thread only. Each sound is synthesized and written as a WAV file at most once per run,
// into a folder of this run that only the user can read (mode 0700), and played from there.
// Nothing here fails towards its caller: failures go to the debug log.
class ChatSounds {
 public:
  static constexpr int kSampleRate = 44100;

  static ChatSounds& instance();

  // Plays a message sound once; completes when the player is done with it.
  QCoro::Task<void> play(QString name);
  // Stops the message sound that is playing, if any.
  void stop();
  // Starts looping a call tone; completes once the loop has started (or was given up).
  QCoro::Task<void> loop(QString name);
  void stopLoop();

  // The samples of a sound, nominally within -1 to 1; an unknown name gives none.
  static std::vector<double> synthesize(const QString& name);
  // A canonical 44-byte-header WAV file: mono, 44,100 Hz, signed 16-bit little-endian.
  static QByteArray wav(const std::vector<double>& samples);

  // Whether this run has written (or tried to write) the file of `name`.
  bool hasFile(const QString& name) const { return files_.count(name) != 0; }

  // A synthesizer and player of its own, on the given media module instead of the process's
  // (for tests); instance() is the one the program uses.
  explicit ChatSounds(const MediaModule& module);
  ChatSounds(const ChatSounds&) = delete;
  ChatSounds& operator=(const ChatSounds&) = delete;
  ~ChatSounds();

 private:
  struct FileResult {
    QString path;
    QString error;
  };

  ChatSounds();
  const FileResult& soundFile(const QString& name);
  std::unique_ptr<MediaPlayer> makePlayer() const;

  // Unset: the process's media module.
  std::unique_ptr<MediaModule> module_;
  // Made on first use: the first one loads the media module.
  std::unique_ptr<MediaPlayer> player_;
  std::unique_ptr<MediaPlayer> loopPlayer_;
  std::optional<QString> looping_;
  std::map<QString, FileResult> files_;
};

}  // namespace norvel
