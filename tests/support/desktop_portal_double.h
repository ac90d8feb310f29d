#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <utility>
#include <vector>

// A desktop portal for tests: org.freedesktop.portal.Desktop on a connection of its own, with
// the FileChooser (OpenFile answers a Request path and sends its Response with the uris the test
// chose, or the cancel code when it chose none) and OpenURI (OpenURI and OpenFile, recorded with
// their options). A client subscribes to the Response only after OpenFile's answer, as a user
// answers only once the dialog is up, so the Response is sent again each few milliseconds until
// the test calls stop().
namespace norvel::test {

class DesktopPortalDouble;

class FileChooserAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
  Q_PROPERTY(uint version READ version)

 public:
  explicit FileChooserAdaptor(DesktopPortalDouble* portal);
  uint version() const { return 3; }

 public Q_SLOTS:
  QDBusObjectPath OpenFile(const QString& parentWindow, const QString& title, const QVariantMap& options);

 private:
  DesktopPortalDouble* portal_;
};

class OpenUriAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
  Q_PROPERTY(uint version READ version)

 public:
  explicit OpenUriAdaptor(DesktopPortalDouble* portal);
  uint version() const { return 4; }

 public Q_SLOTS:
  QDBusObjectPath OpenURI(const QString& parentWindow, const QString& uri, const QVariantMap& options);
  QDBusObjectPath OpenFile(const QString& parentWindow, const QDBusUnixFileDescriptor& fd, const QVariantMap& options);

 private:
  DesktopPortalDouble* portal_;
};

class DesktopPortalDouble final : public QObject {
  Q_OBJECT

 public:
  // One name filter as the FileChooser receives it: its label and its glob patterns.
  struct Filter {
    QString name;
    QStringList globs;
    bool operator==(const Filter&) const = default;
  };
  struct ChooserCall {
    QString title;
    bool multiple = false;
    std::vector<Filter> filters;
  };
  // One "open with": what was handed over (the address, or the path the descriptor names) and
  // whether the user is asked for the application.
  struct OpenCall {
    QString what;
    bool ask = false;
  };

  explicit DesktopPortalDouble(QDBusConnection bus) : bus_(std::move(bus)) {
    new FileChooserAdaptor(this);
    new OpenUriAdaptor(this);
    registered_ =
        bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAdaptors) &&
        bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    QObject::connect(&resend_, &QTimer::timeout, this, &DesktopPortalDouble::sendResponse);
    resend_.setInterval(20);
  }
  ~DesktopPortalDouble() override {
    bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
  }

  bool registered() const { return registered_; }
  // The uris the next chooser answers with; none answers that the user cancelled.
  QStringList chosen;
  std::vector<ChooserCall> chooserCalls;
  std::vector<OpenCall> openCalls;
  void stop() { resend_.stop(); }

  QDBusObjectPath openChooser(const QString& title, const QVariantMap& options) {
    ChooserCall call{title, options.value(QStringLiteral("multiple")).toBool(), {}};
    const auto filters = options.value(QStringLiteral("filters"));
    if (filters.canConvert<QDBusArgument>()) {
      const QDBusArgument list = filters.value<QDBusArgument>();
      list.beginArray();
      while (!list.atEnd()) {
        Filter filter;
        list.beginStructure();
        list >> filter.name;
        list.beginArray();
        while (!list.atEnd()) {
          uint kind = 0;
          QString pattern;
          list.beginStructure();
          list >> kind >> pattern;
          list.endStructure();
          if (kind == 0) filter.globs << pattern;
        }
        list.endArray();
        list.endStructure();
        call.filters.push_back(filter);
      }
      list.endArray();
    }
    chooserCalls.push_back(std::move(call));
    request_ = QStringLiteral("/org/freedesktop/portal/desktop/request/test/n%1").arg(chooserCalls.size());
    resend_.start();
    return QDBusObjectPath(request_);
  }
  QDBusObjectPath opened(QString what, const QVariantMap& options) {
    openCalls.push_back({std::move(what), options.value(QStringLiteral("ask")).toBool()});
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/test/o%1").arg(openCalls.size()));
  }

 private:
  void sendResponse() {
    QDBusMessage response = QDBusMessage::createSignal(request_, QStringLiteral("org.freedesktop.portal.Request"),
                                                       QStringLiteral("Response"));
    const QVariantMap results{{QStringLiteral("uris"), chosen}};
    response << (chosen.isEmpty() ? 1u : 0u) << results;
    bus_.send(response);
  }

  QDBusConnection bus_;
  bool registered_ = false;
  QString request_;
  QTimer resend_;
};

inline FileChooserAdaptor::FileChooserAdaptor(DesktopPortalDouble* portal)
    : QDBusAbstractAdaptor(portal), portal_(portal) {}
inline QDBusObjectPath FileChooserAdaptor::OpenFile(const QString&, const QString& title, const QVariantMap& options) {
  return portal_->openChooser(title, options);
}

inline OpenUriAdaptor::OpenUriAdaptor(DesktopPortalDouble* portal) : QDBusAbstractAdaptor(portal), portal_(portal) {}
inline QDBusObjectPath OpenUriAdaptor::OpenURI(const QString&, const QString& uri, const QVariantMap& options) {
  return portal_->opened(uri, options);
}
inline QDBusObjectPath OpenUriAdaptor::OpenFile(const QString&, const QDBusUnixFileDescriptor& fd,
                                                const QVariantMap& options) {
  // The descriptor names the file it was opened on.
  const QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd.fileDescriptor()));
  return portal_->opened(path, options);
}

}  // namespace norvel::test
