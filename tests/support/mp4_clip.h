#pragma once

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

// A small MP4 video for the upload checks: `seconds` frames of GStreamer's test picture, 32×32
// at one frame a second in H.264, made with gst-launch-1.0 at `path` (owner-only) in a few
// tens of milliseconds. False when it could not be made.
namespace norvel::test {

inline bool makeMp4Clip(const QString& path, int seconds) {
  const QStringList args{QStringLiteral("-q"),
                         QStringLiteral("videotestsrc"),
                         QStringLiteral("num-buffers=%1").arg(seconds),
                         QStringLiteral("!"),
                         QStringLiteral("video/x-raw,width=32,height=32,framerate=1/1"),
                         QStringLiteral("!"),
                         QStringLiteral("openh264enc"),
                         QStringLiteral("!"),
                         QStringLiteral("h264parse"),
                         QStringLiteral("!"),
                         QStringLiteral("mp4mux"),
                         QStringLiteral("!"),
                         QStringLiteral("filesink"),
                         QStringLiteral("location=%1").arg(path)};
  QProcess make;
  make.setProcessChannelMode(QProcess::ForwardedOutputChannel);
  make.start(QStringLiteral("gst-launch-1.0"), args);
  const bool made = make.waitForFinished(30'000) && make.exitStatus() == QProcess::NormalExit &&
                    make.exitCode() == 0 && QFileInfo(path).size() > 0;
  if (made) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return made;
}

}  // namespace norvel::test
