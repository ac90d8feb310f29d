#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace norvel {

// Keeps the screen from blanking while a video plays: the session's screen saver
// (org.freedesktop.ScreenSaver Inhibit and UnInhibit on the session bus). Without a session bus
// or that service it does nothing. The calls are asynchronous, so a missing or slow service
// never stalls the caller; a release asked before the inhibition was granted releases it as
// soon as its cookie arrives. UI thread only.
class ScreenWakeLock final : public QObject {
 public:
  explicit ScreenWakeLock(QString reason, QObject* parent = nullptr);
  ~ScreenWakeLock() override;

  void setOn(bool on);
  bool isOn() const { return wanted_; }
  // Whether the screen saver holds an inhibition of ours now.
  bool isHeld() const { return cookie_ != 0; }

 private:
  void inhibit();
  void uninhibit();

  QString reason_;
  bool wanted_ = false;
  bool asking_ = false;
  std::uint32_t cookie_ = 0;
};

}  // namespace norvel
