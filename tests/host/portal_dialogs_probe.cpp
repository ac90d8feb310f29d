// A program for the portal dialogs test: it starts the way velq does (the portal step, then the
// application), asks for files, media or a share as the first argument says, and prints what it
// saw, one "key=value" a line: the platform theme, which dialog came up ("qt": Qt's own on
// screen, which it cancels at once; "portal": none on screen, the portal's serving), the paths
// chosen or "cancelled". A share hands over each further argument in turn and waits for its
// standard input to close. Exit code 2: no dialog came up at all.

#include "app/core/async/task_helpers.h"
#include "app/widgets/media_pick.h"
#include "app/widgets/system_handoff.h"
#include "host/plugins/platform_plugins.h"
#include "host/portal_dialogs.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <optional>

namespace {

void say(const QString& key, const QString& value) {
  std::printf("%s=%s\n", qPrintable(key), qPrintable(value));
  std::fflush(stdout);
}

// Reports the dialog that came up once the event loop (or the dialog's own) runs; cancels Qt's own.
void reportDialog(QWidget* window) {
  QTimer::singleShot(0, window, [] {
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
      if (auto* file = qobject_cast<QFileDialog*>(widget)) dialog = file;
    }
    if (dialog == nullptr || !dialog->isVisible()) {
      say(QStringLiteral("dialog"), QStringLiteral("none"));
      QCoreApplication::exit(2);
      return;
    }
    const bool onScreen = !dialog->testAttribute(Qt::WA_DontShowOnScreen);
    say(QStringLiteral("dialog"), onScreen ? QStringLiteral("qt") : QStringLiteral("portal"));
    if (onScreen) dialog->reject();
  });
}

// The app's pickers, and the host's file selector, which the program's pickers reach in velq.
enum class Pick { Files, Audio, Media, MediaOf, HostFiles };

// Prints what was picked; the texts stay outside the coroutine, whose frame GCC cannot give
// a string literal.
void sayPicked(const QStringList& paths, const std::optional<QString>& type) {
  if (type) say(QStringLiteral("type"), *type);
  say(QStringLiteral("picked"), paths.isEmpty() ? QStringLiteral("cancelled") : paths.join(QLatin1Char('|')));
}

QCoro::Task<> pick(QWidget* window, Pick what, QStringList videoEndings) {
  reportDialog(window);
  QStringList paths;
  std::optional<QString> type;
  if (what == Pick::HostFiles) {
    velq::host::FileSelectorPlugin selector;
    paths = selector.openFiles(QString(), {}, true);
  } else if (what == Pick::Files) {
    const auto files = co_await norvel::pickFiles(window);
    if (files) paths = *files;
  } else if (what == Pick::Audio) {
    const auto file = co_await norvel::pickAudioFile(window);
    if (file) paths << *file;
  } else {
    std::optional<norvel::PickedMedia> media;
    if (what == Pick::Media) {
      media = co_await norvel::pickMedia(window);
    } else {
      media = co_await norvel::pickMediaOf(window, videoEndings);
    }
    if (media) {
      paths << media->path;
      type = media->mimeType;
    }
  }
  sayPicked(paths, type);
  QCoreApplication::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  velq::host::preferDesktopPortalDialogs();
  QApplication app(argc, argv);
  say(QStringLiteral("theme"), qEnvironmentVariable("QT_QPA_PLATFORMTHEME"));
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() < 2) return 64;
  const QString mode = arguments[1];
  QWidget window;
  window.show();
  if (mode == QLatin1String("share")) {
    // Each further argument, "file:<path>" or "text:<text>", is shared in turn.
    for (const QString& what : arguments.mid(2)) {
      if (what.startsWith(QLatin1String("file:"))) {
        norvel::shareFile(&window, what.mid(5));
      } else {
        norvel::shareText(&window, what.mid(5));
      }
      say(QStringLiteral("shared"), what);
    }
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(input, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(0); });
  } else {
    const Pick what = mode == QLatin1String("host-files") ? Pick::HostFiles
                      : mode == QLatin1String("files")    ? Pick::Files
                      : mode == QLatin1String("audio")    ? Pick::Audio
                      : mode == QLatin1String("media")    ? Pick::Media
                                                          : Pick::MediaOf;
    // Qt's portal theme asks the portal for its FileChooser's version as the application starts
    // and serves the dialogs only once it knows; the answer to the same question, asked after
    // it on the same connection, comes after the theme's. Without a portal it is an error, as
    // the theme's.
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    question << QStringLiteral("org.freedesktop.portal.FileChooser") << QStringLiteral("version");
    auto* asked = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(question), &window);
    QObject::connect(asked, &QDBusPendingCallWatcher::finished, &window, [&window, what](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      norvel::spawn(pick(&window, what, {QStringLiteral(".mp4")}), "probe pick");
    });
  }
  return QApplication::exec();
}
