#pragma once

// Janus (the Debian package's janus, a WebRTC server nobody here wrote) as a group call's media
// server, for tests that hold the real call engine against an independent peer.
//
// JanusProcess starts a private Janus: its configuration written at start into a private
// temporary folder (0700), the HTTP transport on a loopback port, only the VideoRoom and
// AudioBridge plugins, ICE only on the test interface (kIceAddress on kIceInterface, a veth
// pair made inside the test's network namespace: Janus leaves loopback candidates out).
// JanusApi speaks Janus's HTTP plugin API: sessions, handles, plugin messages answered at
// once or by an event that a long poll brings, trickle.
// JanusJoinShim plays the network's group-call server the way FakeMediaServer does: it turns
// the join payload of a join request the stand-in receives into an offer for Janus (published
// into a VideoRoom or joined into an AudioBridge room) and Janus's answer into the join answer's
// JSON transport. JanusClient is a further participant made of the engine's own peer
// connection speaking Janus's own offer/answer: it publishes a tone (and a camera) or
// subscribes to a VideoRoom publisher.
//
// UI thread only; every wait has a deadline.

#include "app/core/async/completion.h"
#include "app/core/async/task_helpers.h"
#include "app/core/calls/group_call_sdp.h"
#include "app/core/calls/webrtc/gst/engine_internals.h"
#include "app/core/calls/webrtc/gst/media_engine.h"
#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/calls/webrtc/media_stream.h"
#include "app/core/calls/webrtc/peer_connection.h"
#include "support/await_task.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace norvel::test {

using stand_in::Json;

inline constexpr char kIceInterface[] = "norvel0";
inline constexpr char kIcePeerInterface[] = "norvel0p";
inline constexpr char kIceAddress[] = "10.77.0.1";
inline constexpr std::int64_t kJanusRoom = 1234;
inline constexpr int kJanusStartMs = 15000;
inline constexpr int kJanusRequestMs = 15000;
inline constexpr char kJanusPluginDir[] = "/usr/lib/x86_64-linux-gnu/janus/plugins";
inline constexpr char kJanusTransportDir[] = "/usr/lib/x86_64-linux-gnu/janus/transports";

// Runs a short command to its end; its exit code, or -1 when it could not run.
inline int runCommand(const QString& program, const QStringList& arguments, QString* output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(5000)) return -1;
  if (output) *output = QString::fromLocal8Bit(process.readAll()).trimmed();
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Why a Janus test cannot run here, or nothing: janus must be installed, and the test must run
// as root inside scripts/netless, in a namespace of its own that gets the test interface (made
// once, kept for the namespace's life).
inline std::optional<QString> janusUnavailable() {
  if (QStandardPaths::findExecutable(QStringLiteral("janus")).isEmpty() ||
      !QFileInfo::exists(QStringLiteral("%1/libjanus_videoroom.so").arg(QLatin1String(kJanusPluginDir))) ||
      !QFileInfo::exists(QStringLiteral("%1/libjanus_audiobridge.so").arg(QLatin1String(kJanusPluginDir))) ||
      !QFileInfo::exists(QStringLiteral("%1/libjanus_http.so").arg(QLatin1String(kJanusTransportDir)))) {
    return QStringLiteral("janus is not installed (scripts/bootstrap.sh installs it)");
  }
  if (qEnvironmentVariable("NORVEL_NETLESS") != QLatin1String("1") || ::geteuid() != 0) {
    return QStringLiteral("needs root inside scripts/netless to make the test interface in its own namespace");
  }
  const QString ip = QStringLiteral("ip");
  const QString iface = QLatin1String(kIceInterface);
  if (runCommand(ip, {QStringLiteral("link"), QStringLiteral("show"), iface}) != 0) {
    // A dummy interface needs a kernel module a container may lack; a veth pair has carrier
    // once both ends are up and needs none.
    QString why;
    if (runCommand(
            ip,
            {QStringLiteral("link"), QStringLiteral("add"), iface, QStringLiteral("type"), QStringLiteral("veth"),
             QStringLiteral("peer"), QStringLiteral("name"), QLatin1String(kIcePeerInterface)},
            &why) != 0) {
      return QStringLiteral("the test interface cannot be made: ") + why;
    }
  }
  QString addresses;
  runCommand(ip, {QStringLiteral("-4"), QStringLiteral("addr"), QStringLiteral("show"), iface}, &addresses);
  if (!addresses.contains(QLatin1String(kIceAddress))) {
    QString why;
    if (runCommand(ip,
                   {QStringLiteral("addr"), QStringLiteral("add"),
                    QStringLiteral("%1/24").arg(QLatin1String(kIceAddress)), QStringLiteral("dev"), iface},
                   &why) != 0) {
      return QStringLiteral("the test interface takes no address: ") + why;
    }
  }
  for (const char* name : {kIcePeerInterface, kIceInterface}) {
    QString why;
    if (runCommand(ip, {QStringLiteral("link"), QStringLiteral("set"), QLatin1String(name), QStringLiteral("up")},
                   &why) != 0) {
      return QStringLiteral("the test interface does not come up: ") + why;
    }
  }
  return std::nullopt;
}

// A Janus process of the test's own. start() writes the configuration and waits until the HTTP
// transport listens; the destructor stops the process.
class JanusProcess final {
 public:
  ~JanusProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
      }
    }
  }

  // Empty on success, else what went wrong.
  QString start() {
    if (!folder_.isValid()) return QStringLiteral("no temporary folder");
    QFile::setPermissions(folder_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QDir dir(folder_.path());
    for (const char* sub : {"plugins", "transports", "none"}) dir.mkpath(QLatin1String(sub));
    // Only what the tests use is loaded: Janus loads every library of its folders.
    QFile::link(QStringLiteral("%1/libjanus_videoroom.so").arg(QLatin1String(kJanusPluginDir)),
                dir.filePath(QStringLiteral("plugins/libjanus_videoroom.so")));
    QFile::link(QStringLiteral("%1/libjanus_audiobridge.so").arg(QLatin1String(kJanusPluginDir)),
                dir.filePath(QStringLiteral("plugins/libjanus_audiobridge.so")));
    QFile::link(QStringLiteral("%1/libjanus_http.so").arg(QLatin1String(kJanusTransportDir)),
                dir.filePath(QStringLiteral("transports/libjanus_http.so")));
    port_ = freePort();
    if (port_ == 0) return QStringLiteral("no free loopback port");
    const QString root = folder_.path();
    const bool written =
        write(QStringLiteral("janus.jcfg"),
              QStringLiteral("general: {\n  configs_folder = \"%1\"\n  plugins_folder = \"%1/plugins\"\n"
                             "  transports_folder = \"%1/transports\"\n  events_folder = \"%1/none\"\n"
                             "  loggers_folder = \"%1/none\"\n  debug_level = 4\n  log_to_stdout = true\n"
                             "  session_timeout = 120\n}\n"
                             "media: {\n  ipv6 = false\n}\n"
                             "nat: {\n  ice_enforce_list = \"%2\"\n  ignore_mdns = true\n}\n"
                             "plugins: {\n}\ntransports: {\n}\nevents: {\n  broadcast = false\n}\n")
                  .arg(root, QLatin1String(kIceInterface))) &&
        write(QStringLiteral("janus.transport.http.jcfg"),
              QStringLiteral("general: {\n  json = \"compact\"\n  base_path = \"/janus\"\n  http = true\n"
                             "  port = %1\n  ip = \"127.0.0.1\"\n  https = false\n}\n"
                             "admin: {\n  admin_http = false\n}\n")
                  .arg(port_)) &&
        write(QStringLiteral("janus.plugin.videoroom.jcfg"),
              QStringLiteral("general: {\n}\nroom-%1: {\n  description = \"norvel\"\n  publishers = 6\n"
                             "  audiocodec = \"opus\"\n  videocodec = \"vp8\"\n  audiolevel_ext = true\n}\n")
                  .arg(kJanusRoom)) &&
        write(QStringLiteral("janus.plugin.audiobridge.jcfg"),
              QStringLiteral("general: {\n}\nroom-%1: {\n  description = \"norvel\"\n  sampling_rate = 48000\n"
                             "  audiolevel_event = true\n  audio_active_packets = 25\n  audio_level_average = 40\n}\n")
                  .arg(kJanusRoom));
    if (!written) return QStringLiteral("the configuration cannot be written");

    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
      output_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
      if (output_.contains(QStringLiteral("HTTP webserver started (port %1").arg(port_))) listening_ = true;
    });
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Janus ends with the test even when the test dies first.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start(QStringLiteral("janus"), {QStringLiteral("--configs-folder=") + root,
                                             QStringLiteral("--config=") + dir.filePath(QStringLiteral("janus.jcfg")),
                                             QStringLiteral("--disable-colors")});
    if (!process_.waitForStarted(kJanusStartMs))
      return QStringLiteral("janus does not start: ") + process_.errorString();
    if (!QTest::qWaitFor([this] { return listening_ || process_.state() == QProcess::NotRunning; }, kJanusStartMs) ||
        !listening_) {
      return QStringLiteral("janus does not listen on port %1:\n%2").arg(port_).arg(problems());
    }
    return {};
  }

  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/janus").arg(port_); }
  // Janus's warnings and errors so far, for a failure message (its log holds no request JSON at
  // this debug level).
  QString problems() const {
    QStringList lines;
    for (const QString& line : output_.split(QLatin1Char('\n'))) {
      if (line.contains(QLatin1String("[ERR]")) || line.contains(QLatin1String("[WARN]"))) lines << line;
    }
    return lines.join(QLatin1Char('\n'));
  }

 private:
  bool write(const QString& name, const QString& text) {
    QFile file(QDir(folder_.path()).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(text.toUtf8()) >= 0;
  }
  static int freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
  }

  QTemporaryDir folder_{QDir::tempPath() + QStringLiteral("/janus-test-XXXXXX")};
  QProcess process_;
  int port_ = 0;
  QString output_;
  bool listening_ = false;
};

class JanusError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One Janus session over HTTP. Plugin messages that Janus answers later ("ack") complete when
// the long poll brings the event of their transaction; every other event is kept for events().
class JanusApi final : public QObject {
 public:
  explicit JanusApi(QString baseUrl) : base_(std::move(baseUrl)) { network_.setProxy(QNetworkProxy::NoProxy); }
  // The long poll and every request still out end with a failure now, and so does every
  // message waiting for its event: their tasks go on in a later turn and, seeing this gone,
  // touch nothing of it.
  ~JanusApi() override {
    stopping_ = true;
    for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>()) reply->abort();
    for (auto& [transaction, event] : std::exchange(waiting_, {}))
      event.fail(std::make_exception_ptr(JanusError("the janus session closed")));
  }

  QCoro::Task<void> open() {
    auto creating = post(base_, Json{{"janus", "create"}});
    const Json created = co_await creating;
    session_ = created.at("data").at("id").get<std::int64_t>();
    spawn(poll(), "janus long poll");
  }
  QCoro::Task<std::int64_t> attach(const char* plugin) {
    auto attaching = post(sessionUrl(), Json{{"janus", "attach"}, {"plugin", plugin}});
    const Json attached = co_await attaching;
    co_return attached.at("data").at("id").get<std::int64_t>();
  }
  // A plugin request; gives the plugin's data of the answer, or the whole event (with "jsep"
  // when Janus sends one) of a request Janus answers later. A plugin error throws.
  QCoro::Task<Json> message(std::int64_t handle, Json body, Json jsep = nullptr) {
    Json request{{"janus", "message"}, {"body", std::move(body)}};
    if (!jsep.is_null()) request["jsep"] = std::move(jsep);
    const std::string transaction = nextTransaction();
    Completion<Json> event;
    waiting_.emplace(transaction, event);
    auto posting = post(handleUrl(handle), std::move(request), transaction);
    const Json answer = co_await posting;
    if (answer.value("janus", "") != "ack") {
      waiting_.erase(transaction);
      co_return checked(answer.at("plugindata").at("data"));
    }
    QTimer::singleShot(kJanusRequestMs, this, [event]() mutable {
      event.fail(std::make_exception_ptr(JanusError("janus sent no event for the request in time")));
    });
    const Json got = co_await event;
    checked(got.at("plugindata").at("data"));
    co_return got;
  }
  QCoro::Task<void> trickle(std::int64_t handle, Json candidate) {
    auto posting = post(handleUrl(handle), Json{{"janus", "trickle"}, {"candidate", std::move(candidate)}});
    co_await posting;
  }
  // Janus told that the connection of `handle` is up (DTLS done): a VideoRoom publisher can be
  // subscribed to from then on.
  bool webrtcUp(std::int64_t handle) const {
    for (const Json& event : events_) {
      if (event.value("janus", "") == "webrtcup" && event.value("sender", std::int64_t{0}) == handle) return true;
    }
    return false;
  }
  // The events without a waiting transaction, in arrival order.
  const std::vector<Json>& events() const { return events_; }
  // The last failure of the long poll; empty while it runs.
  const QString& pollFailure() const { return pollFailure_; }

 private:
  static Json checked(const Json& data) {
    if (data.contains("error")) throw JanusError("janus plugin error: " + data.value("error", std::string()));
    return data;
  }
  QString sessionUrl() const { return base_ + QLatin1Char('/') + QString::number(session_); }
  QString handleUrl(std::int64_t handle) const { return sessionUrl() + QLatin1Char('/') + QString::number(handle); }
  std::string nextTransaction() { return "t" + std::to_string(++transactions_); }

  QCoro::Task<Json> post(QString url, Json request, std::string transaction = {}) {
    request["transaction"] = transaction.empty() ? nextTransaction() : transaction;
    QNetworkRequest http{QUrl(url)};
    http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    http.setTransferTimeout(kJanusRequestMs);
    auto answering = finished(network_.post(http, QByteArray::fromStdString(request.dump())));
    const Json answer = co_await answering;
    if (answer.value("janus", "") == "error") {
      throw JanusError("janus error: " + answer.at("error").value("reason", std::string()));
    }
    co_return answer;
  }

  // The task holds only the waiting side: the answering side lives in the reply's connection,
  // so a reply deleted unfinished (its manager gone) fails the task as a lost promise instead
  // of leaving it waiting on a result nothing can answer.
  static QCoro::Task<Json> finished(QNetworkReply* reply) {
    auto done = std::make_shared<Completer<std::string>>();
    Future<std::string> answer = done->future();
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
      reply->deleteLater();
      if (reply->error() != QNetworkReply::NoError) {
        done->fail(std::make_exception_ptr(JanusError("janus http: " + reply->errorString().toStdString())));
      } else {
        done->complete(reply->readAll().toStdString());
      }
    });
    const std::string body = co_await answer;
    co_return Json::parse(body);
  }

  QCoro::Task<void> poll() {
    QPointer<JanusApi> self(this);
    while (self && !stopping_) {
      QNetworkRequest http{QUrl(sessionUrl() + QStringLiteral("?maxev=10"))};
      // Janus answers an idle poll with a keepalive after 30 s.
      http.setTransferTimeout(45000);
      try {
        auto polling = finished(network_.get(http));
        const Json got = co_await polling;
        if (!self || stopping_) co_return;
        if (got.is_array()) {
          for (const Json& event : got) take(event);
        } else {
          take(got);
        }
      } catch (const std::exception& failure) {
        if (self && !stopping_) pollFailure_ = QString::fromUtf8(failure.what());
        co_return;
      }
    }
  }
  void take(const Json& event) {
    const std::string type = event.value("janus", "");
    if (type == "keepalive" || type == "ack") return;
    const std::string transaction = event.value("transaction", "");
    if (const auto waiter = waiting_.find(transaction); !transaction.empty() && waiter != waiting_.end()) {
      Completion<Json> done = waiter->second;
      waiting_.erase(waiter);
      done.complete(event);
      return;
    }
    events_.push_back(event);
  }

  QString base_;
  QNetworkAccessManager network_;
  std::int64_t session_ = 0;
  std::uint64_t transactions_ = 0;
  std::map<std::string, Completion<Json>> waiting_;
  std::vector<Json> events_;
  QString pollFailure_;
  bool stopping_ = false;
};

// What an SDP of Janus's carries for the join answer.
struct JanusDescription {
  Json transport;
  std::int64_t ssrc = 0;  // the first a=ssrc of the first section, signed; 0 without one
  QString setup;          // the first a=setup value
};

// "candidate:<foundation> <component> <protocol> <priority> <ip> <port> typ <type> ..."
inline std::optional<Json> janusCandidateJson(const QString& line) {
  const QStringList pieces = line.mid(line.indexOf(QLatin1Char(':')) + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (pieces.size() < 8 || pieces[6] != QLatin1String("typ")) return std::nullopt;
  return Json{{"foundation", pieces[0].toStdString()},
              {"component", pieces[1].toStdString()},
              {"protocol", pieces[2].toLower().toStdString()},
              {"priority", pieces[3].toStdString()},
              {"ip", pieces[4].toStdString()},
              {"port", pieces[5].toStdString()},
              {"type", pieces[7].toStdString()},
              {"generation", "0"}};
}

inline JanusDescription readJanusDescription(const QString& sdp) {
  JanusDescription read;
  read.transport = Json{{"ufrag", ""}, {"pwd", ""}, {"fingerprints", Json::array()}, {"candidates", Json::array()}};
  int section = -1;
  for (const QString& raw : sdp.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1String("m="))) ++section;
    if (line.startsWith(QLatin1String("a=ice-ufrag:")) && read.transport["ufrag"] == "")
      read.transport["ufrag"] = line.mid(12).toStdString();
    if (line.startsWith(QLatin1String("a=ice-pwd:")) && read.transport["pwd"] == "")
      read.transport["pwd"] = line.mid(10).toStdString();
    if (line.startsWith(QLatin1String("a=fingerprint:")) && read.transport["fingerprints"].empty()) {
      const QStringList pieces = line.mid(14).split(QLatin1Char(' '));
      read.transport["fingerprints"].push_back(
          Json{{"hash", pieces.first().toStdString()}, {"fingerprint", pieces.last().toStdString()}});
    }
    if (line.startsWith(QLatin1String("a=setup:")) && read.setup.isEmpty()) read.setup = line.mid(8);
    if (line.startsWith(QLatin1String("a=candidate:")) && section == 0) {
      if (auto candidate = janusCandidateJson(line.mid(2))) read.transport["candidates"].push_back(*candidate);
    }
    if (line.startsWith(QLatin1String("a=ssrc:")) && section == 0 && read.ssrc == 0)
      read.ssrc = signedSsrc(line.mid(7).section(QLatin1Char(' '), 0, 0).toLongLong());
  }
  for (Json& fingerprint : read.transport["fingerprints"]) fingerprint["setup"] = read.setup.toStdString();
  return read;
}

enum class JanusPlugin { VideoRoom, AudioBridge };

inline const char* pluginName(JanusPlugin plugin) {
  return plugin == JanusPlugin::VideoRoom ? "janus.plugin.videoroom" : "janus.plugin.audiobridge";
}

// Publishes `offer` into the room: a VideoRoom publisher, or an AudioBridge participant (which
// also receives the room's mix). Gives Janus's answer and the id Janus gave the publisher or
// participant in the room.
inline QCoro::Task<std::pair<QString, std::int64_t>> publishInto(JanusApi& api, std::int64_t handle, JanusPlugin plugin,
                                                                 const QString& display, const QString& offer) {
  const Json jsep{{"type", "offer"}, {"sdp", offer.toStdString()}};
  std::int64_t publisher = 0;
  Json answered;
  if (plugin == JanusPlugin::VideoRoom) {
    auto joining = api.message(
        handle,
        Json{{"request", "join"}, {"ptype", "publisher"}, {"room", kJanusRoom}, {"display", display.toStdString()}});
    const Json joined = co_await joining;
    publisher = joined.at("plugindata").at("data").at("id").get<std::int64_t>();
    auto publishing = api.message(handle, Json{{"request", "publish"}}, jsep);
    answered = co_await publishing;
  } else {
    auto joining = api.message(
        handle, Json{{"request", "join"}, {"room", kJanusRoom}, {"display", display.toStdString()}, {"muted", false}});
    const Json joined = co_await joining;
    publisher = joined.at("plugindata").at("data").at("id").get<std::int64_t>();
    auto configuring = api.message(handle, Json{{"request", "configure"}, {"muted", false}}, jsep);
    answered = co_await configuring;
  }
  if (!answered.contains("jsep")) throw JanusError("janus gave no answer to the offer");
  co_return std::pair{QString::fromStdString(answered.at("jsep").at("sdp").get<std::string>()), publisher};
}

// Answers the group-call joins of one stand-in client through Janus: the client's join payload
// becomes an offer of one audio section (actpass, the client's ICE credentials, fingerprint and
// source, the three header extensions of the join), published into kJanusRoom of `plugin`; the
// answer's ICE credentials, fingerprint and candidates become the join answer's transport.
// Janus needs no candidate of the client: the client's checks make them known, as with the
// network's server.
class JanusJoinShim final : public QObject {
 public:
  JanusJoinShim(JanusApi& api, JanusPlugin plugin) : api_(&api), plugin_(plugin) {}

  void install(stand_in::TdStandIn& standIn, int client) {
    standIn.on("joinVideoChat").forClient(client).hold();
    QPointer<JanusJoinShim> self(this);
    standIn.handle("joinVideoChat", [self, client](int from, const Json& request) -> std::optional<Json> {
      if (self && from == client) {
        QTimer::singleShot(0, self.data(), [self, from, request] {
          if (self) spawn(self->serve(from, request), "janus join shim");
        });
      }
      return std::nullopt;
    });
  }

  // The offer the client's payload was written as.
  static QString offerFrom(const Json& payload, JanusPlugin plugin) {
    const Json fingerprint = payload.at("fingerprints").at(0);
    const std::uint32_t ssrc = static_cast<std::uint32_t>(payload.at("ssrc").get<std::int64_t>());
    const QStringList lines = {
        QStringLiteral("v=0"),
        QStringLiteral("o=- 1 1 IN IP4 0.0.0.0"),
        QStringLiteral("s=-"),
        QStringLiteral("t=0 0"),
        QStringLiteral("a=group:BUNDLE 0"),
        QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111"),
        QStringLiteral("c=IN IP4 0.0.0.0"),
        QStringLiteral("a=rtcp:9 IN IP4 0.0.0.0"),
        QStringLiteral("a=ice-ufrag:") + QString::fromStdString(payload.at("ufrag").get<std::string>()),
        QStringLiteral("a=ice-pwd:") + QString::fromStdString(payload.at("pwd").get<std::string>()),
        QStringLiteral("a=fingerprint:") + QString::fromStdString(fingerprint.at("hash").get<std::string>()) +
            QLatin1Char(' ') + QString::fromStdString(fingerprint.at("fingerprint").get<std::string>()),
        QStringLiteral("a=setup:actpass"),
        QStringLiteral("a=mid:0"),
        QStringLiteral("a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level"),
        QStringLiteral("a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time"),
        QStringLiteral("a=extmap:3 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01"),
        plugin == JanusPlugin::VideoRoom ? QStringLiteral("a=sendonly") : QStringLiteral("a=sendrecv"),
        QStringLiteral("a=rtcp-mux"),
        QStringLiteral("a=rtpmap:111 opus/48000/2"),
        QStringLiteral("a=fmtp:111 minptime=10;useinbandfec=1"),
        QStringLiteral("a=ssrc:%1 cname:client").arg(ssrc),
    };
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  }

  int joins() const { return joins_; }
  const Json& lastPayload() const { return payload_; }
  // What Janus sends the client under (the AudioBridge's mix), signed; 0 if nothing.
  std::int64_t sendingSsrc() const { return sendingSsrc_; }
  // The VideoRoom publisher or AudioBridge participant the last join made.
  std::int64_t publisher() const { return publisher_; }
  std::int64_t handle() const { return handle_; }
  // Why the last join failed; empty when none did.
  const QString& failure() const { return failure_; }

 private:
  QCoro::Task<void> serve(int client, Json request) {
    const Json extra = request.value("@extra", Json());
    QPointer<JanusJoinShim> self(this);
    try {
      const Json payload =
          Json::parse(request.value("join_parameters", Json::object()).value("payload", std::string("{}")));
      auto attaching = api_->attach(pluginName(plugin_));
      const std::int64_t handle = co_await attaching;
      if (!self) co_return;
      handle_ = handle;
      auto publishing = publishInto(*api_, handle_, plugin_, QStringLiteral("norvel"), offerFrom(payload, plugin_));
      const auto [answer, publisher] = co_await publishing;
      if (!self) co_return;
      auto trickling = api_->trickle(handle_, Json{{"completed", true}});
      co_await trickling;
      if (!self) co_return;
      const JanusDescription read = readJanusDescription(answer);
      if (read.transport["candidates"].empty()) throw JanusError("janus answered without a candidate");
      payload_ = payload;
      publisher_ = publisher;
      sendingSsrc_ = read.ssrc;
      ++joins_;
      const std::string text = Json{{"transport", read.transport}}.dump();
      stand_in::TdStandIn::instance().reply(client, extra, Json{{"@type", "text"}, {"text", text}});
    } catch (const std::exception& failure) {
      if (!self) co_return;
      failure_ = QString::fromUtf8(failure.what());
      stand_in::TdStandIn::instance().reply(client, extra,
                                            stand_in::error(400, std::string("JOIN_FAILED ") + failure.what()));
    }
  }

  JanusApi* api_;
  JanusPlugin plugin_;
  int joins_ = 0;
  Json payload_;
  std::int64_t sendingSsrc_ = 0;
  std::int64_t publisher_ = 0;
  std::int64_t handle_ = 0;
  QString failure_;
};

// A participant of its own: the engine's peer connection speaking Janus's offer/answer, with
// a tone of `toneHz` and one test camera.
class JanusClient final : public QObject {
 public:
  JanusClient(JanusApi& api, double toneHz)
      : api_(&api),
        engine_(std::make_unique<webrtc::gst::MediaEngine>(std::make_unique<webrtc::TestSourceFactory>(1, toneHz))) {}
  ~JanusClient() override {
    if (peer_) peer_->close();
    peer_.reset();
    if (local_) local_->release();
  }

  // Publishes the tone (and the camera when `video`) into the room; gives the id Janus gave it.
  QCoro::Task<std::int64_t> publish(JanusPlugin plugin, bool video, double volume) {
    webrtc::MediaConstraints constraints;
    constraints.audio = webrtc::AudioConstraints{false, false, false};
    if (video) constraints.video = webrtc::VideoConstraints{};
    auto capturing = engine_->getUserMedia(constraints);
    local_ = co_await capturing;
    g_object_set(webrtc::gst::coreOf(*local_->audioTracks().front())->gate, "volume", volume, nullptr);
    makePeer();
    auto attaching = api_->attach(pluginName(plugin));
    handle_ = co_await attaching;
    webrtc::TransceiverInit init;
    init.direction = plugin == JanusPlugin::VideoRoom ? webrtc::TransceiverDirection::SendOnly
                                                      : webrtc::TransceiverDirection::SendRecv;
    init.streams = {local_};
    peer_->addTransceiver(local_->audioTracks().front(), init);
    if (video) peer_->addTransceiver(local_->videoTracks().front(), init);
    auto offering = peer_->createOffer();
    const webrtc::SessionDescription offer = co_await offering;
    auto local = peer_->setLocalDescription(offer);
    co_await local;
    auto publishing = publishInto(*api_, handle_, plugin, QStringLiteral("tone"), offer.sdp);
    const auto [answer, publisher] = co_await publishing;
    auto remote = peer_->setRemoteDescription({QStringLiteral("answer"), answer});
    co_await remote;
    co_return publisher;
  }

  // Subscribes to the VideoRoom publisher `feed`: Janus offers, this peer answers.
  QCoro::Task<void> subscribe(std::int64_t feed) {
    makePeer();
    auto attaching = api_->attach(pluginName(JanusPlugin::VideoRoom));
    handle_ = co_await attaching;
    auto joining = api_->message(handle_, Json{{"request", "join"},
                                               {"ptype", "subscriber"},
                                               {"room", kJanusRoom},
                                               {"streams", Json::array({Json{{"feed", feed}}})}});
    const Json attached = co_await joining;
    if (!attached.contains("jsep")) throw JanusError("janus offered nothing to subscribe to");
    auto remote = peer_->setRemoteDescription(
        {QStringLiteral("offer"), QString::fromStdString(attached.at("jsep").at("sdp").get<std::string>())});
    co_await remote;
    auto answering = peer_->createAnswer();
    const webrtc::SessionDescription answer = co_await answering;
    auto local = peer_->setLocalDescription(answer);
    co_await local;
    auto starting =
        api_->message(handle_, Json{{"request", "start"}}, Json{{"type", "answer"}, {"sdp", answer.sdp.toStdString()}});
    co_await starting;
  }

  webrtc::gst::MediaEngine& engine() { return *engine_; }
  webrtc::PeerConnection* peer() const { return peer_.get(); }
  std::int64_t handle() const { return handle_; }
  // The remote streams in arrival order.
  const std::vector<std::shared_ptr<webrtc::MediaStream>>& remoteStreams() const { return remote_; }
  bool connected() const { return peer_ && peer_->connectionState() == webrtc::PeerConnectionState::Connected; }

 private:
  void makePeer() {
    webrtc::RtcConfiguration configuration;
    configuration.localAddresses = {QLatin1String(kIceAddress)};
    peer_ = engine_->createPeerConnection(configuration);
    QObject::connect(peer_.get(), &webrtc::PeerConnection::iceCandidate, this, [this](const webrtc::IceCandidate& c) {
      if (!c.candidate.contains(QLatin1String(kIceAddress))) return;
      spawn(api_->trickle(handle_, Json{{"candidate", c.candidate.toStdString()},
                                        {"sdpMid", c.sdpMid.toStdString()},
                                        {"sdpMLineIndex", c.sdpMLineIndex}}),
            "janus trickle");
    });
    QObject::connect(peer_.get(), &webrtc::PeerConnection::trackAdded, this, [this](const webrtc::TrackEvent& event) {
      for (const auto& stream : event.streams) {
        if (std::find(remote_.begin(), remote_.end(), stream) == remote_.end()) remote_.push_back(stream);
      }
    });
  }

  JanusApi* api_;
  std::unique_ptr<webrtc::gst::MediaEngine> engine_;
  std::unique_ptr<webrtc::PeerConnection> peer_;
  std::shared_ptr<webrtc::MediaStream> local_;
  std::vector<std::shared_ptr<webrtc::MediaStream>> remote_;
  std::int64_t handle_ = 0;
};

}  // namespace norvel::test
