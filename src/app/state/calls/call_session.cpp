/*
 * Carries one one-to-one call from TDLib's updates to its end: a ready state builds the signalling
 * crypto, the peer connection and the local media, and an error or discarded state takes them down
 * again. Offers, answers and candidates travel as encrypted JSON through TDLib, one packet after
 * another, while mute and camera state go over a data channel once it is open. Packets wait on
 * mediaReady_ until the local tracks are in place. The call can end during a wait, so the
 * coroutines test peer_ and ended() again when they resume. end() is shared by hanging up, failed
 * media, TDLib's end states and dispose, and does its work once.
 */
#include "app/state/calls/call_session.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/calls/candidate_media_line.h"
#include "app/core/calls/signaling_crypto.h"
#include "app/core/calls/webrtc/data_channel.h"
#include "app/core/calls/webrtc/media_engine.h"
#include "app/core/calls/webrtc/media_stream.h"
#include "app/core/calls/webrtc/peer_connection.h"
#include "app/core/calls/webrtc/video_renderer.h"
#include "app/core/private_files.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <utility>

namespace norvel::calls {

namespace {

using Json = nlohmann::ordered_json;
using webrtc::DataChannelState;
using webrtc::MediaKind;
using webrtc::PeerConnectionState;
using webrtc::SignalingState;

// "callStatePending" -> "CallStatePending", as the class is named.
QString className(const td_api::TdObject* object) {
  // A discarded state may carry no reason; the trace then reads "discarded none".
  if (!object) return QStringLiteral("none");
  QString name =
      QString::fromUtf8(object->getConstructor().data(), static_cast<qsizetype>(object->getConstructor().size()));
  if (!name.isEmpty()) name[0] = name[0].toUpper();
  return name;
}

QString textOf(const std::exception_ptr& failure) { return QString::fromStdString(failureText(failure)); }

// Keeps the session alive while a task it started without waiting runs.
QCoro::Task<void> keepingAlive(std::shared_ptr<CallSession> self, QCoro::Task<void> task, std::string what) {
  // `self` lives in the coroutine's frame, so the session cannot be destroyed before the task
  // finishes. ContextGone ends the task silently; other failures are logged with `what` in front,
  // and none reach the caller.
  try {
    co_await task;
  } catch (const ContextGone&) {
  } catch (...) {
    debugLog(what + failureText(std::current_exception()));
  }
}

// The answer to a signalling packet is not waited for by the call, so a refusal or failure ends
// here as a log line and does not disturb the media.
QCoro::Task<void> sendIgnoringAnswer(QCoro::Task<std::shared_ptr<const td_api::Ok>> sending, std::string prefix) {
  try {
    co_await sending;
  } catch (const TdException& error) {
    debugLog(prefix + error.toString());
  } catch (...) {
    debugLog(prefix + failureText(std::current_exception()));
  }
}

Json jsonOf(const QVariant& value) {
  // Signed and unsigned integers take separate paths: an unsigned counter above the signed 64-bit
  // maximum would otherwise turn negative. Types not named here are written as their text form.
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
      return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
      return value.toDouble();
    default:
      return value.toString().toStdString();
  }
}

// A missing key and a value of another type both give an empty string, so callers need one test
// for either and no malformed message throws here.
std::string textValue(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A completed result, for the first packet that has nothing to wait for.
Future<void> completed() {
  // Completed before the future is handed out, so the first packet's wait on lastHandling_ goes on
  // without another packet having to finish.
  Completion<void> done;
  done.complete();
  return done.future();
}

}  // namespace

const char* callPhaseName(CallPhase phase) {
  switch (phase) {
    case CallPhase::Ringing:
      return "ringing";
    case CallPhase::Connecting:
      return "connecting";
    case CallPhase::Active:
      return "active";
    case CallPhase::Ended:
      return "ended";
  }
  // Reached for a value outside the enumeration. The switch has no default, so a compiler can
  // still warn when a new phase is not handled.
  return "ended";
}

// The error thrown here carries the reason noted when no engine could be made. In runStart it
// passes to start(), which turns it into failed media and ends the call.
webrtc::MediaEngine& CallMedia::engineOrThrow() const {
  if (!engine) {
    throw webrtc::WebRtcError(engineMissing.isEmpty() ? std::string("no media engine") : engineMissing.toStdString());
  }
  return *engine;
}

// Turns TDLib's server list into ICE servers. Without allowP2p the policy is Relay, so candidates
// other than relayed ones are not used. A WebRTC server with both an IPv4 and an IPv6 address that
// supports TURN and STUN gives four entries: turn and stun for IPv4, then turn and stun for IPv6.
webrtc::RtcConfiguration callConfiguration(const td_api::CallStateReady& ready, const QStringList& localAddresses) {
  webrtc::RtcConfiguration configuration;
  configuration.iceTransportPolicy =
      ready.allowP2p ? webrtc::IceTransportPolicy::All : webrtc::IceTransportPolicy::Relay;
  configuration.localAddresses = localAddresses;
  for (const auto& server : ready.servers) {
    if (!server) continue;
    const auto* type = dynamic_cast<const td_api::CallServerTypeWebrtc*>(server->type.get());
    // Servers of another kind speak no TURN or STUN that the peer connection could use.
    if (!type) continue;
    QStringList addresses;
    if (!server->ipAddress.empty()) addresses << QString::fromStdString(server->ipAddress);
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    if (!server->ipv6Address.empty())
      addresses << QLatin1Char('[') + QString::fromStdString(server->ipv6Address) + QLatin1Char(']');
    for (const QString& address : addresses) {
      const QString hostPort = address + QLatin1Char(':') + QString::number(server->port);
      // TURN asks for credentials, so a server without a user name gives no turn entry; STUN needs
      // none and is added independently.
      if (type->supportsTurn && !type->username.empty()) {
        configuration.iceServers.push_back({QStringLiteral("turn:") + hostPort, QString::fromStdString(type->username),
                                            QString::fromStdString(type->password)});
      }
      if (type->supportsStun) configuration.iceServers.push_back({QStringLiteral("stun:") + hostPort, {}, {}});
    }
  }
  return configuration;
}

CallSession::CallSession(TelegramAccount& account, CallPtr call, CallMedia media)
    : account_(&account),
      call_(std::move(call)),
      media_(std::move(media)),
      clock_(account.clock()),
      lastHandling_(completed()) {
  // The other methods read call_ without a test. This check and the one at the top of onCallUpdate
  // keep it non-null for the session's whole life.
  if (!call_) throw std::invalid_argument("a call session needs its call");
}

// The flag goes down first, so that the crypto's delay callback and an unfinished sendOffer no
// longer touch the session. After a completed end() the stream, channel and peer are already empty
// and are skipped.
CallSession::~CallSession() {
  *alive_ = false;
  serviceTimers_.clear();
  if (localStream_) localStream_->release();
  if (dataChannel_) dataChannel_->close();
  if (peer_) peer_->close();
}

std::int64_t CallSession::callId() const { return call_->id; }

bool CallSession::isCreator() const { return call_->isOutgoing; }

// Zero until the first connection. connectedAt_ is set once, so a connection that drops and comes
// back does not restart the count.
Clock::Duration CallSession::duration() const {
  if (!connectedAt_) return Clock::Duration::zero();
  return std::chrono::duration_cast<Clock::Duration>(clock_.now() - *connectedAt_);
}

// The integer carried by changes_ means nothing; a listener reads the new state from the session
// itself.
Subscription CallSession::listen(QObject* context, std::function<void()> onChange) {
  return changes_.listen(context, [onChange = std::move(onChange)](const int&) { onChange(); });
}

// Coroutines may resume after dispose() and still report a change; by then changes_ is closed, so
// the report is dropped.
void CallSession::notify() {
  if (!disposed_) changes_.add(0);
}

// These lines become the file that sendLog uploads. Past kMaxTraceLines the oldest go first, so a
// long call keeps its latest events.
void CallSession::trace(const QString& text) {
  // Wall-clock milliseconds; their microseconds are always zero and so left out.
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(clock_.wallMs());
  traceLines_.push_back(at.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char(' ') + text);
  while (traceLines_.size() > static_cast<std::size_t>(kMaxTraceLines)) traceLines_.pop_front();
}

// Without an engine both renderers stay null, and the later code tests them before use. videoOn_
// starts from the kind of the call, before a camera has been opened.
QCoro::Task<void> CallSession::init() {
  if (media_.engine) {
    localRenderer_ = media_.engine->createRenderer();
    remoteRenderer_ = media_.engine->createRenderer();
  }
  videoOn_ = call_->isVideo;
  co_return;
}

// Each branch that changes phase_ tests ended() first, so a late update cannot bring an ended call
// back to life. An update without a call or a state changes nothing.
QCoro::Task<void> CallSession::onCallUpdate(CallPtr call) {
  if (!call || !call->state) co_return;
  call_ = std::move(call);
  const td_api::CallState* state = call_->state.get();
  trace(QStringLiteral("state ") + className(state));
  if (dynamic_cast<const td_api::CallStatePending*>(state)) {
    // An incoming pending call leaves phase_ as it is.
    if (call_->isOutgoing && !ended()) phase_ = CallPhase::Ringing;
  } else if (dynamic_cast<const td_api::CallStateExchangingKeys*>(state)) {
    if (!ended()) phase_ = CallPhase::Connecting;
  } else if (const auto* ready = dynamic_cast<const td_api::CallStateReady*>(state)) {
    // Cleared first, because a repeated ready state would otherwise append the same emojis again.
    emojis_.clear();
    for (const std::string& emoji : ready->emojis) emojis_.push_back(QString::fromStdString(emoji));
    if (!ended()) {
      phase_ = CallPhase::Connecting;
      if (!started_) {
        // Set before the wait, so another ready state does not build a second peer connection. The
        // notification also comes first: opening the devices can take long, and listeners should
        // see the connecting phase meanwhile.
        started_ = true;
        notify();
        // The cast shares ownership of the state, which therefore stays valid even if a later
        // update replaces call_ while the media starts.
        auto starting = start(std::static_pointer_cast<const td_api::CallStateReady>(call_->state));
        co_await starting;
      }
    }
  } else if (const auto* failed = dynamic_cast<const td_api::CallStateError*>(state)) {
    const std::string code = failed->error ? std::to_string(failed->error->code) : std::string("0");
    const std::string message = failed->error ? failed->error->message : std::string();
    debugLog("call error: " + code + " " + message);
    std::shared_ptr<const td_api::TdError> error = failed->error;
    // A failed call has a non-null error_, even when TDLib gave no details: code 0 with an empty
    // message stands in.
    if (!error) error = std::make_shared<td_api::TdError>(0, "");
    error_ = std::move(error);
    auto ending = end();
    co_await ending;
  } else if (const auto* discarded = dynamic_cast<const td_api::CallStateDiscarded*>(state)) {
    discardReason_ = discarded->reason;
    needRating_ = discarded->needRating;
    trace(QStringLiteral("discarded ") + className(discarded->reason.get()));
    // Read before the wait, because `discarded` points into call_, which may hold a newer update
    // by the time end() returns.
    const bool debugInformation = discarded->needDebugInformation;
    const bool log = discarded->needLog;
    // Must come before the reports: end() takes the statistics that debugInformation() writes out,
    // and they can no longer be asked for once the peer is closed. For a call ended earlier it
    // returns at once.
    auto ending = end();
    co_await ending;
    // Both uploads run without being waited for, so each gets a share of the session to keep it
    // alive until its request is answered.
    const auto self = weak_from_this().lock();
    if (debugInformation)
      spawn(keepingAlive(self, sendDebugInformation(), "call debug info not sent: "), "call debug info");
    if (log) spawn(keepingAlive(self, sendLog(), "call log not sent: "), "call log");
  }
  notify();
}

// ---- Media start ----

QCoro::Task<void> CallSession::start(std::shared_ptr<const td_api::CallStateReady> ready) {
  // A handler cannot contain co_await, so the failure is kept here and dealt with after the catch
  // block.
  std::exception_ptr failure;
  try {
    auto running = runStart(std::move(ready));
    co_await running;
  } catch (...) {
    failure = std::current_exception();
  }
  // Whatever happened, messages no longer wait: with a peer they are handled, without one
  // they are dropped.
  mediaReady_.complete();
  if (failure) {
    auto failing = failMedia(failure);
    co_await failing;
  }
}

// The order matters: the key's crypto first, so that packets can be decrypted, then the peer with
// its signals connected before tracks are added, then the devices, and last the creator's offer. A
// failure at any step is thrown to start().
QCoro::Task<void> CallSession::runStart(std::shared_ptr<const td_api::CallStateReady> ready) {
  const QByteArray key = QByteArray::fromBase64(QByteArray::fromStdString(ready->encryptionKey));
  // The crypto's callback may be called when the session is gone; it tests this weak flag before
  // it touches `this`.
  const std::weak_ptr<bool> alive = alive_;
  crypto_ = std::make_unique<SignalingCrypto>(
      isCreator(), key,
      [this, alive](int delayMs, int cause) {
        if (!alive.expired()) scheduleService(delayMs, cause);
      },
      clock_);

  // Throws when there is no engine, before any device is opened.
  peer_ = media_.engineOrThrow().createPeerConnection(callConfiguration(*ready, media_.localAddresses));
  webrtc::PeerConnection* peer = peer_.get();
  // `this` as the context object makes Qt drop these connections when the session is destroyed.
  connect(peer, &webrtc::PeerConnection::iceCandidate, this,
          [this](const webrtc::IceCandidate& candidate) { onIceCandidate(candidate); });
  connect(peer, &webrtc::PeerConnection::trackAdded, this, [this](const webrtc::TrackEvent& event) { onTrack(event); });
  connect(peer, &webrtc::PeerConnection::connectionStateChanged, this,
          [this](PeerConnectionState state) { onConnectionState(state); });
  connect(peer, &webrtc::PeerConnection::negotiationNeeded, this, [this] { onNegotiationNeeded(); });
  connect(peer, &webrtc::PeerConnection::dataChannel, this,
          [this](std::shared_ptr<webrtc::DataChannel> channel) { attachData(std::move(channel)); });
  trace(QStringLiteral("peer connection created"));

  const bool video = call_->isVideo;
  webrtc::MediaConstraints constraints;
  constraints.audio = webrtc::AudioConstraints{true, true, true};
  if (video) constraints.video = webrtc::VideoConstraints{webrtc::FacingMode::User};
  std::shared_ptr<webrtc::MediaStream> stream;
  // A capture function given by the owner takes the place of the engine's own device access.
  if (media_.capture) {
    auto capturing = media_.capture(constraints);
    stream = co_await capturing;
  } else {
    auto capturing = media_.engineOrThrow().getUserMedia(constraints);
    stream = co_await capturing;
  }
  if (ended() || !peer_) {
    // The call ended while the devices opened: nothing of them may stay live.
    if (stream) stream->release();
    co_return;
  }
  if (!stream) throw webrtc::WebRtcError("capture gave no stream");
  localStream_ = stream;
  // A mute made before the media existed holds from the first packet on.
  for (const auto& track : stream->audioTracks()) track->setEnabled(!muted_);
  // Adding tracks can raise negotiationNeeded. On the creator's side firstOfferStarted_ is still
  // false, so no offer goes out before the data channel exists.
  for (const auto& track : stream->audioTracks()) peer_->addTrack(track, stream);
  for (const auto& track : stream->videoTracks()) peer_->addTrack(track, stream);
  trace(QStringLiteral("local media added"));
  // Completed here and not just in start(): the tracks are in, so an offer that has been waiting
  // can be answered while the speaker is still being switched.
  mediaReady_.complete();

  if (video && localRenderer_) localRenderer_->setStream(localStream_);
  // A video call starts with the speakerphone on, a voice call with it off.
  speakerOn_ = video;
  auto speaker = media_.engineOrThrow().setSpeakerphoneOn(speakerOn_);
  co_await speaker;
  if (ended() || !peer_) co_return;
  notify();

  // The channel is made before the first offer so that the offer already describes it. The
  // receiving side makes none of its own and gets this one through its dataChannel signal.
  if (isCreator()) {
    webrtc::DataChannelInit init;
    init.ordered = true;
    init.protocol = QStringLiteral("sctp");
    init.negotiated = false;
    init.id = 0;
    attachData(peer_->createDataChannel(QStringLiteral("data"), init));
    // From here on onNegotiationNeeded may offer for the creator too; while the first offer is
    // being made, makingOffer_ holds it back.
    firstOfferStarted_ = true;
    auto offering = sendOffer();
    co_await offering;
  }
}

// Gives the failure the same form as an error reported by TDLib, so listeners read error_ in one
// way, then discards the call through endHere(). For a call that has already ended it just leaves
// a trace.
QCoro::Task<void> CallSession::failMedia(std::exception_ptr failure) {
  const QString text = textOf(failure);
  trace(QStringLiteral("media failed: ") + text);
  debugLog("call media failed: " + text.toStdString());
  if (ended()) co_return;
  error_ = std::make_shared<td_api::TdError>(500, "CALL_MEDIA_FAILED");
  auto hanging = endHere();
  co_await hanging;
}

// ---- Signalling ----

QCoro::Task<void> CallSession::onSignalingData(std::string data) {
  if (!crypto_) {
    // Before the key there is nothing to decrypt with; the other side sends it again.
    trace(QStringLiteral("signaling data before the key ignored"));
    co_return;
  }
  const QByteArray packet = QByteArray::fromBase64(QByteArray::fromStdString(data));
  // Runs on arrival, before the packet takes its place in the queue. One packet can yield several
  // messages; one that yields none has nothing to wait for.
  std::vector<QByteArray> messages = crypto_->handleIncoming(packet);
  if (messages.empty()) co_return;

  // Packets are handled one after another in their order of arrival, and only once the
  // connection holds the local tracks: an offer that came early waits for them.
  struct Turn {
    // The destructor completes the turn on every way out, exceptions included. A turn left open
    // would block the packets behind it.
    Completion<void> done;
    ~Turn() { done.complete(); }
  } turn;
  // The exchange comes before the first wait, which fixes the order. If packets A and B arrive
  // together, A takes a finished future and leaves its own in lastHandling_; B takes A's and waits
  // until A's turn is destroyed.
  Future<void> previous = std::exchange(lastHandling_, turn.done.future());
  try {
    co_await previous;
  } catch (...) {
  }
  // runStart, start and end all complete mediaReady_, so a packet also gets past this wait when
  // the media fails or the call ends.
  if (!mediaReady_.isDone()) {
    auto ready = mediaReady_.future();
    co_await ready;
  }
  for (QByteArray& message : messages) {
    // Tested for each message, since handling the one before may have waited while the call ended.
    if (!peer_ || ended()) break;
    try {
      auto handling = handleMessage(std::move(message));
      co_await handling;
    } catch (const ContextGone&) {
      throw;
    } catch (...) {
      // Acknowledged already: the next messages of the packet are still handled.
      const QString text = textOf(std::current_exception());
      trace(QStringLiteral("signaling message failed: ") + text);
      debugLog("call signaling message failed: " + text.toStdString());
    }
  }
}

void CallSession::sendJson(const Json& message) {
  if (!crypto_) return;
  // Compact output, with invalid UTF-8 replaced: the default error handler would throw on it.
  const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  // No packet means the message was too large. It is dropped and the call goes on.
  const std::optional<QByteArray> packet = crypto_->prepareMessage(QByteArray::fromStdString(text));
  if (!packet) {
    trace(QStringLiteral("signaling message too large, dropped"));
    debugLog("call signaling message too large");
    return;
  }
  sendPacket(*packet);
}

// Packets are base64 text in both directions; onSignalingData decodes what this encodes. After
// dispose() nothing is sent, even if a coroutine is still finishing.
void CallSession::sendPacket(const QByteArray& packet) {
  if (disposed_) return;
  const td_api::SendCallSignalingData request(call_->id, packet.toBase64().toStdString());
  spawn(sendIgnoringAnswer(account_->send(request), "call signaling send failed: "), "call signaling");
}

// There is one timer per cause, and a new request replaces the waiting one. Asked for cause 1 in
// 1000 ms and then again in 300 ms, only the second fires.
void CallSession::scheduleService(int delayMs, int cause) {
  serviceTimers_.erase(cause);
  if (disposed_) return;
  serviceTimers_[cause] = clock_.singleShot(Clock::Duration(delayMs), this, [this, cause] {
    // The handle moves out of the map and lives until the callback returns. prepareService may
    // thus schedule the same cause again without destroying the timer that is just firing.
    const auto fired = serviceTimers_.find(cause);
    Clock::TimerHandle handle;
    if (fired != serviceTimers_.end()) {
      handle = std::move(fired->second);
      serviceTimers_.erase(fired);
    }
    if (!crypto_ || disposed_) return;
    if (const std::optional<QByteArray> packet = crypto_->prepareService(cause)) sendPacket(*packet);
  });
}

QCoro::Task<void> CallSession::handleMessage(QByteArray bytes) {
  if (!peer_ || ended()) co_return;
  // Parsing without exceptions: malformed text gives a discarded value, which is ignored like a
  // message of unknown type.
  const Json message = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  if (message.is_discarded() || !message.is_object()) co_return;
  const std::string type = textValue(message, "@type");
  if (type == "offer" || type == "answer") {
    const auto sdp = message.find("sdp");
    if (sdp == message.end() || !sdp->is_string()) co_return;
    auto applying = applyDescription(QString::fromStdString(type), QString::fromStdString(sdp->get<std::string>()));
    co_await applying;
  } else if (type == "candidate") {
    if (textValue(message, "sdp").empty()) co_return;
    if (remoteDescriptionSet_) {
      auto adding = addRemoteCandidate(message);
      co_await adding;
    } else {
      // A peer connection takes no candidates before it has a remote description. applyDescription
      // adds these as soon as it has set one.
      pendingCandidates_.push_back(message);
    }
  } else if (type == "MediaState") {
    applyMediaState(message);
  }
}

// Colliding offers: the creator's own wins and it ignores the other one. The receiving side
// gives way, but the media engine cannot roll an applied offer back, so that side applies its
// own offer only once the answer to it has come: until then it stays stable, and a colliding
// offer of the creator finds it ready to answer. Its withdrawn change is offered again after.
QCoro::Task<void> CallSession::applyDescription(QString type, QString sdp) {
  // Example of a collision on the receiving side: its offer A is held when the creator's offer B
  // arrives. A is dropped and offerAgain_ set, B is applied and answered, and then sendOffer makes
  // a fresh offer that again covers A's change.
  const bool offer = type == u"offer";
  // While the receiving side's own offer is being made, heldOffer_ is still empty and a collision
  // would go unseen, so it waits. The creator need not: makingOffer_ alone tells it to refuse the
  // other offer.
  if (makingOffer_ && !isCreator()) {
    auto finishing = offerMade_.future();
    co_await finishing;
    if (!peer_ || ended()) co_return;
  }
  if (offer) {
    if (isCreator()) {
      if (makingOffer_ || peer_->signalingState() != SignalingState::Stable) {
        trace(QStringLiteral("offer collision, own offer kept"));
        co_return;
      }
    } else if (heldOffer_) {
      trace(QStringLiteral("offer collision, own offer withdrawn"));
      heldOffer_.reset();
      offerAgain_ = true;
    }
  } else if (isCreator() ? peer_->signalingState() != SignalingState::HaveLocalOffer : !heldOffer_) {
    // The creator expects an answer while its local offer is applied, the receiving side while it
    // holds one. A repeated answer, or one to an offer already withdrawn, stops here.
    trace(QStringLiteral("answer without a pending offer ignored"));
    co_return;
  } else if (!isCreator()) {
    // Emptied before the wait, so the same offer is not applied twice. The local offer must be in
    // place before the remote answer, which is invalid in the stable state.
    const webrtc::SessionDescription own = *std::exchange(heldOffer_, std::nullopt);
    auto applying = peer_->setLocalDescription(own);
    co_await applying;
    if (!peer_ || ended()) co_return;
  }
  trace(QStringLiteral("receive ") + type);
  auto setting = peer_->setRemoteDescription({type, sdp});
  co_await setting;
  if (!peer_ || ended()) co_return;
  // Set before the held candidates are added; later ones go straight to addRemoteCandidate.
  remoteDescriptionSet_ = true;
  std::vector<Json> held = std::exchange(pendingCandidates_, {});
  for (Json& candidate : held) {
    // A candidate the engine refuses costs one possible route, not the call, so the rest are still
    // tried.
    try {
      auto adding = addRemoteCandidate(std::move(candidate));
      co_await adding;
    } catch (const webrtc::WebRtcError& error) {
      trace(QStringLiteral("candidate refused: ") + QString::fromUtf8(error.what()));
    }
    if (!peer_ || ended()) co_return;
  }
  // An answer completes the exchange; what follows replies to an offer.
  if (!offer) co_return;
  auto answering = peer_->createAnswer();
  const webrtc::SessionDescription answer = co_await answering;
  if (!peer_ || ended()) co_return;
  // Applied before it is sent, so the connection is ready when the other side starts to act on the
  // answer.
  auto applying = peer_->setLocalDescription(answer);
  co_await applying;
  if (!peer_ || ended()) co_return;
  trace(QStringLiteral("send answer"));
  Json message;
  message["@type"] = "answer";
  message["sdp"] = answer.sdp.toStdString();
  sendJson(message);
  // The answer is out and the connection stable again, so the withdrawn change can be offered.
  // This is not waited for, as it would hold up the next packet.
  if (offerAgain_ && !makingOffer_ && peer_->signalingState() == SignalingState::Stable) {
    offerAgain_ = false;
    spawn(keepingAlive(weak_from_this().lock(), sendOffer(), "call renegotiation failed: "), "call offer");
  }
}

QCoro::Task<void> CallSession::addRemoteCandidate(Json message) {
  if (!peer_) co_return;
  const std::optional<webrtc::SessionDescription> remote = peer_->remoteDescription();
  const QStringList mids = remote ? sdpMediaIds(remote->sdp) : QStringList();
  const std::optional<int> line = candidateMediaLine(message, mids);
  // Without a matching line there is no transport to add the candidate to; this is also the
  // outcome when no remote description is known.
  if (!line) {
    trace(QStringLiteral("candidate for no media line dropped"));
    debugLog("call candidate dropped: it names no media line of the call");
    co_return;
  }
  webrtc::IceCandidate candidate;
  candidate.candidate = QString::fromStdString(textValue(message, "sdp"));
  // The engine goes by the media id first: it is the one of the chosen line.
  candidate.sdpMid = mids[*line];
  candidate.sdpMLineIndex = *line;
  auto adding = peer_->addIceCandidate(std::move(candidate));
  co_await adding;
}

QCoro::Task<void> CallSession::sendOffer() {
  // One offer at a time: makingOffer_ covers its making, heldOffer_ the wait for its answer on the
  // receiving side.
  if (!peer_ || ended() || makingOffer_ || heldOffer_) co_return;
  makingOffer_ = true;
  // A fresh completion for this offer. The last one is already complete, and applyDescription
  // would not wait on it.
  offerMade_ = Completion<void>();
  const std::weak_ptr<bool> alive = alive_;
  // Cleared however the offer ends, so that later offers and the waiting side go on.
  struct Done {
    CallSession* self;
    std::weak_ptr<bool> alive;
    Completion<void> made;
    ~Done() {
      if (!alive.expired()) self->makingOffer_ = false;
      made.complete();
    }
  } done{this, alive, offerMade_};
  auto creating = peer_->createOffer();
  const webrtc::SessionDescription offer = co_await creating;
  if (!peer_ || ended()) co_return;
  // The creator leaves the stable state here, which is how applyDescription recognises a colliding
  // offer after makingOffer_ has been cleared. The receiving side keeps its offer aside instead.
  if (isCreator()) {
    auto applying = peer_->setLocalDescription(offer);
    co_await applying;
    if (!peer_ || ended()) co_return;
  } else {
    heldOffer_ = offer;
  }
  trace(QStringLiteral("send offer"));
  Json message;
  message["@type"] = offer.type.toStdString();
  message["sdp"] = offer.sdp.toStdString();
  sendJson(message);
}

void CallSession::onNegotiationNeeded() {
  if (!peer_ || ended() || makingOffer_ || heldOffer_) return;
  // In any other state an exchange is still under way, and a second offer would clash with it.
  if (peer_->signalingState() != SignalingState::Stable) return;
  // The creator's first offer comes at the end of its start, once the data channel exists;
  // the receiving side offers only after it has applied one of the creator's.
  if (isCreator() ? !firstOfferStarted_ : !remoteDescriptionSet_) return;
  spawn(keepingAlive(weak_from_this().lock(), sendOffer(), "call renegotiation failed: "), "call offer");
}

void CallSession::onIceCandidate(const webrtc::IceCandidate& candidate) {
  // An empty candidate marks the end of gathering and is not passed on; handleMessage likewise
  // ignores one without text.
  if (candidate.candidate.isEmpty() || ended()) return;
  Json message;
  message["@type"] = "candidate";
  message["sdp"] = candidate.candidate.toStdString();
  // An empty media id is sent as "0"; the line index goes along, giving the other side a second
  // way to find the media line.
  message["mid"] = candidate.sdpMid.isEmpty() ? std::string("0") : candidate.sdpMid.toStdString();
  message["mline"] = candidate.sdpMLineIndex;
  sendJson(message);
}

void CallSession::onTrack(const webrtc::TrackEvent& event) {
  if (ended()) return;
  if (!event.streams.empty() && remoteRenderer_) remoteRenderer_->setStream(event.streams.front());
  // A video track counts as the peer's camera being on until a MediaState message says otherwise.
  if (event.track && event.track->kind() == MediaKind::Video) peerVideo_ = true;
  trace(QStringLiteral("remote ") +
        (event.track ? webrtc::mediaKindName(event.track->kind()) : QStringLiteral("track")));
  notify();
}

void CallSession::onConnectionState(PeerConnectionState state) {
  if (ended()) return;
  trace(QStringLiteral("connection ") + webrtc::connectionStateName(state));
  // The first connection makes the call active. Later returns to the connected state find it
  // active already and do not send the media state again.
  if (state == PeerConnectionState::Connected && phase_ != CallPhase::Active) {
    phase_ = CallPhase::Active;
    if (!connectedAt_) connectedAt_ = clock_.now();
    sendMediaState();
  } else if (state == PeerConnectionState::Failed && peer_) {
    // In WebRTC an ICE restart asks for negotiation, so the new offer leaves through
    // onNegotiationNeeded. The phase stays as it is meanwhile.
    peer_->restartIce();
  }
  notify();
}

// Serves both the channel the creator made and the one announced to the receiving side. The latest
// channel is the one later media states are sent on.
void CallSession::attachData(std::shared_ptr<webrtc::DataChannel> channel) {
  if (!channel || ended()) return;
  dataChannel_ = channel;
  connect(channel.get(), &webrtc::DataChannel::stateChanged, this, [this](DataChannelState state) {
    // Earlier calls of sendMediaState returned without sending because the channel was not open,
    // so the current state goes out now.
    if (state == DataChannelState::Open) sendMediaState();
  });
  connect(channel.get(), &webrtc::DataChannel::textMessage, this, [this](const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const Json message = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (message.is_object() && textValue(message, "@type") == "MediaState") applyMediaState(message);
  });
  // A channel the peer opened may be open by the time it is announced.
  if (channel->state() == DataChannelState::Open) sendMediaState();
}

// Sends the whole state, not a change, so any one message is enough to bring the other side up to
// date. It may be called at any time: without an open channel it does nothing, and a failed send
// is just traced.
void CallSession::sendMediaState() {
  if (!dataChannel_ || dataChannel_->state() != DataChannelState::Open) return;
  Json state;
  state["@type"] = "MediaState";
  state["muted"] = muted_;
  state["lowBattery"] = false;
  state["videoState"] = videoOn_ ? "active" : "inactive";
  state["videoRotation"] = 0;
  state["screencastState"] = "inactive";
  try {
    dataChannel_->sendText(QString::fromStdString(state.dump()));
  } catch (const webrtc::WebRtcError& error) {
    trace(QStringLiteral("media state not sent: ") + QString::fromUtf8(error.what()));
  }
}

void CallSession::applyMediaState(const Json& state) {
  const auto muted = state.find("muted");
  // A message replaces the earlier state completely, and a missing field counts as off: one
  // holding nothing but "muted": true means muted and without video. A shared screen counts as
  // video as well.
  peerMuted_ = muted != state.end() && muted->is_boolean() && muted->get<bool>();
  peerVideo_ = textValue(state, "videoState") == "active" || textValue(state, "screencastState") == "active";
  notify();
}

// ---- Controls ----

void CallSession::toggleMute() {
  // Works before the microphone is open too: runStart applies muted_ to the new tracks.
  muted_ = !muted_;
  if (localStream_) {
    for (const auto& track : localStream_->audioTracks()) track->setEnabled(!muted_);
  }
  sendMediaState();
  notify();
}

QCoro::Task<void> CallSession::toggleVideo() {
  if (!peer_ || ended()) co_return;
  if (videoOn_) {
    if (localStream_) {
      // Stopping the track gives the camera back to the system; disabling it alone would keep the
      // device open.
      for (const auto& track : localStream_->videoTracks()) {
        track->setEnabled(false);
        track->stop();
        localStream_->removeTrack(track);
      }
    }
    for (const auto& sender : peer_->senders()) {
      // The call may have ended during the last removal, which empties peer_.
      if (!peer_) break;
      if (sender->track() && sender->track()->kind() == MediaKind::Video) {
        auto removing = peer_->removeTrack(sender);
        co_await removing;
      }
    }
    if (localRenderer_) localRenderer_->setStream(nullptr);
    videoOn_ = false;
  } else {
    // Asks for no audio, so the microphone track already in use is left alone.
    webrtc::MediaConstraints constraints;
    constraints.video = webrtc::VideoConstraints{webrtc::FacingMode::User};
    std::shared_ptr<webrtc::MediaStream> camera;
    if (media_.capture) {
      auto capturing = media_.capture(constraints);
      camera = co_await capturing;
    } else {
      auto capturing = media_.engineOrThrow().getUserMedia(constraints);
      camera = co_await capturing;
    }
    // The call may have ended while the camera opened; the new stream is then released here,
    // because end() does not know it.
    if (!peer_ || ended() || !localStream_) {
      if (camera) camera->release();
      co_return;
    }
    if (!camera || camera->videoTracks().empty()) {
      if (camera) camera->release();
      // Goes to the caller, with videoOn_ still false and nothing sent to the other side.
      throw webrtc::WebRtcError("the camera gave no video");
    }
    const auto track = camera->videoTracks().front();
    // The track joins the call's own stream, so end() stops it with the others. Adding it to the
    // peer calls for a new offer, made through onNegotiationNeeded.
    localStream_->addTrack(track);
    peer_->addTrack(track, localStream_);
    if (localRenderer_) localRenderer_->setStream(localStream_);
    videoOn_ = true;
  }
  trace(videoOn_ ? QStringLiteral("camera on") : QStringLiteral("camera off"));
  sendMediaState();
  notify();
}

QCoro::Task<void> CallSession::toggleSpeaker() {
  speakerOn_ = !speakerOn_;
  // Without an engine the choice is kept in speakerOn_ and no device is touched.
  if (media_.engine) {
    auto setting = media_.engine->setSpeakerphoneOn(speakerOn_);
    co_await setting;
  }
  notify();
}

QCoro::Task<void> CallSession::switchCamera() {
  if (!localStream_) co_return;
  const auto videos = localStream_->videoTracks();
  // A voice call, or one with the camera off, has no camera to switch.
  if (videos.empty()) co_return;
  auto switching = videos.front()->switchCamera();
  co_await switching;
}

// ---- Answering and ending ----

QCoro::Task<void> CallSession::accept() {
  // A refusal passes on to the caller. The phase does not change here but with the updates TDLib
  // sends afterwards.
  auto accepting = account_->send(td_api::AcceptCall(call_->id));
  co_await accepting;
}

// TDLib's refusal is logged and not thrown: endHere must still go on to end(), or the microphone
// and camera would stay open.
QCoro::Task<void> CallSession::discard(std::int64_t durationSeconds, bool video) {
  try {
    auto discarding = account_->send(td_api::DiscardCall(call_->id, durationSeconds, video));
    co_await discarding;
  } catch (const TdException& error) {
    debugLog("discard call failed: " + error.toString());
  }
}

QCoro::Task<void> CallSession::hangUp() {
  // Marked before the wait: TDLib may report the end before it answers the discard.
  if (!ended()) endedByUser_ = true;
  auto hanging = endHere();
  co_await hanging;
}

QCoro::Task<void> CallSession::endHere() {
  if (ended()) co_return;
  // Whole seconds, rounded down: 59.9 s is reported as 59, and a call that was never connected as
  // 0. The call counts as video when either side's camera is on at this moment.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration()).count();
  auto discarding = discard(seconds, videoOn_ || peerVideo_);
  co_await discarding;
  // TDLib may have reported the end during the discard; end() then returns at once.
  auto ending = end();
  co_await ending;
  notify();
}

// Refers to the ended call by its id, so it needs none of the media. A refusal passes on to the
// caller.
QCoro::Task<void> CallSession::rate(int rating) {
  const td_api::SendCallRating request(std::make_shared<td_api::InputCallDiscarded>(call_->id), rating);
  auto rating_ = account_->send(request);
  co_await rating_;
}

QCoro::Task<void> CallSession::end() {
  if (ended()) co_return;
  // Set before the first wait, so a second caller returns at once and coroutines that resume
  // meanwhile see the call as ended.
  phase_ = CallPhase::Ended;
  trace(QStringLiteral("end"));
  serviceTimers_.clear();
  // Lets waiting packets go on; they find the call ended and drop their messages.
  mediaReady_.complete();
  // Needs the peer still open, so it comes before everything that closes.
  auto snapshot = snapshotStats();
  co_await snapshot;
  if (localStream_) {
    for (const auto& track : localStream_->tracks()) track->stop();
    localStream_->release();
  }
  if (localRenderer_) localRenderer_->setStream(nullptr);
  if (remoteRenderer_) remoteRenderer_->setStream(nullptr);
  if (dataChannel_) dataChannel_->close();
  // A connection may be ending from inside one of its own signals: it goes in a later turn.
  if (peer_) {
    peer_->close();
    // release() empties peer_ at once, which is what resuming coroutines test, while the object
    // itself lives until the event loop deletes it.
    peer_.release()->deleteLater();
  }
  localStream_.reset();
  dataChannel_.reset();
  pendingCandidates_.clear();
}

QCoro::Task<void> CallSession::snapshotStats() {
  if (!peer_) co_return;
  try {
    auto asking = peer_->getStats();
    const std::vector<webrtc::StatsReport> reports = co_await asking;
    std::map<QString, QVariantMap> snapshot;
    for (const webrtc::StatsReport& report : reports) {
      static const QStringList kept{QStringLiteral("transport"), QStringLiteral("candidate-pair"),
                                    QStringLiteral("inbound-rtp"), QStringLiteral("outbound-rtp"),
                                    QStringLiteral("remote-inbound-rtp")};
      // The type goes into the key to group the reports: a candidate-pair report with id P1 is
      // stored as "candidate-pair:P1".
      if (kept.contains(report.type)) snapshot[report.type + QLatin1Char(':') + report.id] = report.values;
    }
    stats_ = std::move(snapshot);
  } catch (const ContextGone&) {
    throw;
  } catch (...) {
    // Missing statistics must not stop end() from closing the devices, so the failure is traced
    // and stats_ keeps what it had.
    trace(QStringLiteral("stats failed: ") + textOf(std::current_exception()));
  }
}

// Built from the copy that end() took, so it works after the peer is gone. Without a snapshot,
// "stats" is an empty object.
std::string CallSession::debugInformation() const {
  Json information;
  information["library"] = kLibraryVersion;
  information["duration"] = std::chrono::duration_cast<std::chrono::seconds>(duration()).count();
  information["video"] = videoOn_ || peerVideo_;
  Json stats = Json::object();
  for (const auto& [key, values] : stats_) {
    Json report = Json::object();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
      report[it.key().toStdString()] = jsonOf(it.value());
    stats[key.toStdString()] = std::move(report);
  }
  information["stats"] = std::move(stats);
  return information.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QCoro::Task<void> CallSession::sendDebugInformation() {
  try {
    const td_api::SendCallDebugInformation request(std::make_shared<td_api::InputCallDiscarded>(call_->id),
                                                   debugInformation());
    auto sending = account_->send(request);
    co_await sending;
  } catch (const TdException& error) {
    debugLog("call debug info not sent: " + error.toString());
  }
}

// Call 12 gives call_12.log, in the given folder or else in call_logs under the program's cache
// folder.
QString CallSession::logPath() const {
  QString folder = media_.logFolder;
  if (folder.isEmpty()) {
    folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("call_logs"));
  }
  return QDir(folder).filePath(QStringLiteral("call_") + QString::number(call_->id) + QStringLiteral(".log"));
}

QCoro::Task<void> CallSession::sendLog() {
  // Written into a folder of the user's own, never a shared temporary one where another user
  // could have planted a link under the predictable name.
  const QString path = logPath();
  try {
    if (!makePrivateFolder(QFileInfo(path).absolutePath())) throw FileWriteError("log folder could not be made");
    QStringList lines;
    for (const QString& line : traceLines_) lines << line;
    // QSaveFile writes to a temporary file and renames it on commit, so a log cut short does not
    // appear under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw FileWriteError(file.errorString().toStdString());
    // Restricted before the first line is written, so the content is not readable by other users
    // in the meantime.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(lines.join(QLatin1Char('\n')).toUtf8());
    // commit() also fails when an earlier write did, which is why the result of write() is not
    // tested.
    if (!file.commit()) throw FileWriteError(file.errorString().toStdString());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const td_api::SendCallLog request(std::make_shared<td_api::InputCallDiscarded>(call_->id),
                                      std::make_shared<td_api::InputFileLocal>(path.toStdString()));
    auto sending = account_->send(request);
    co_await sending;
  } catch (const ContextGone&) {
    throw;
  } catch (...) {
    debugLog("call log not sent: " + failureText(std::current_exception()));
  }
}

void CallSession::dispose() {
  if (disposed_) return;
  // Set before end() starts, so nothing more is sent or scheduled while it runs. TDLib is not
  // told: disposing closes this side's media and does not discard the call.
  disposed_ = true;
  serviceTimers_.clear();
  // The caller may drop its last reference right after this call; the task then holds the session
  // until end() has finished.
  const auto self = weak_from_this().lock();
  spawn(keepingAlive(self, end(), "call end failed: "), "call end");
  if (localRenderer_) localRenderer_->release();
  if (remoteRenderer_) remoteRenderer_->release();
  changes_.close();
}

}  // namespace norvel::calls
