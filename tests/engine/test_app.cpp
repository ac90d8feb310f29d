// A stand-in application module for the engine and host tests. Its entry point writes what it
// received and what it found to the JSON file named by VELQ_TEST_APP_RECORD, attaches a root
// view, and returns the code in VELQ_TEST_APP_EXIT (0 when unset). When its window is first
// shown it adds the window's geometry to the record. With VELQ_TEST_APP_THROW set, two calls the
// event loop delivers after the entry throw (a standard exception and another value), and a third,
// delivered after them, records "aliveAfterFailures".

#include "app/entry/app_entry.h"
#include "engine/engine.h"
#include "engine/plugin_names.h"

#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

namespace {

QJsonObject record;

void save() {
  const QString path = qEnvironmentVariable("VELQ_TEST_APP_RECORD");
  if (path.isEmpty()) return;
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QJsonDocument(record).toJson());
}

// Records the geometry of the window the root view sits in when it is first shown.
class ShowWatcher final : public QObject {
 public:
  explicit ShowWatcher(QWidget* root) : QObject(root), root_(root) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == root_->window() && !record.contains("shown")) {
      const QRect geometry = root_->window()->geometry();
      record["shown"] = QJsonArray{geometry.x(), geometry.y(), geometry.width(), geometry.height()};
      record["shownTitle"] = root_->window()->windowTitle();
      save();
    }
    return false;
  }

 private:
  QWidget* root_;
};

}  // namespace

int norvel_app_main(int argc, const char* const* argv) {
  record = QJsonObject();
  QJsonArray arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLatin1(QByteArray(argv[i]).toHex()));
  record["arguments"] = arguments;
  record["argvTerminated"] = argv[argc] == nullptr;

  QJsonArray plugins;
  for (std::string_view name :
       {velq::engine::plugins::kEmojiPicker, velq::engine::plugins::kFileSelector, velq::engine::plugins::kFirebaseCore,
        velq::engine::plugins::kSecureStorage, velq::engine::plugins::kWebRtc, velq::engine::plugins::kGallerySaver,
        velq::engine::plugins::kGeolocation, velq::engine::plugins::kAudioRecorder,
        velq::engine::plugins::kCrashReporting, velq::engine::plugins::kShare, velq::engine::plugins::kUrlLauncher}) {
    if (velq::engine::plugin(name) != nullptr) plugins.append(QString::fromUtf8(name.data(), name.size()));
  }
  record["plugins"] = plugins;

  auto* root = new QLabel(QStringLiteral("test root"));
  const bool attached = velq::engine::attachRootView(root);
  record["attached"] = attached;
  record["visibleAtEntry"] = attached && root->window()->isVisible();
  if (attached) {
    root->window()->installEventFilter(new ShowWatcher(root));
  } else {
    delete root;
  }
  save();
  if (attached && qEnvironmentVariableIsSet("VELQ_TEST_APP_THROW")) {
    QTimer::singleShot(0, root, [] { throw std::runtime_error("a timer's failure"); });
    QMetaObject::invokeMethod(root, [] { throw 7; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        root,
        [] {
          record["aliveAfterFailures"] = true;
          save();
        },
        Qt::QueuedConnection);
  }
  return qEnvironmentVariableIntValue("VELQ_TEST_APP_EXIT");
}
