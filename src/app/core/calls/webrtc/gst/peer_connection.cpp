/*
 * Runs one webrtcbin as a peer connection: local tracks are encoded and pushed into it, the pads
 * it opens are decoded into remote tracks, and descriptions, candidates, data channels and
 * statistics pass through it. Its signals and promise answers may come on GStreamer's threads, so
 * the handlers copy what they need and post the rest through the relay to the UI thread, where the
 * lists of transceivers, tracks, channels and pending answers change. Applying a description also
 * teaches transceivers their mids and renumbers the senders' header extensions. Closing follows a
 * fixed order, because webrtcbin can block the threads that feed it.
 */
#include "app/core/calls/webrtc/gst/peer_connection.h"

#include "app/core/async/debug_log.h"
#include "app/core/calls/webrtc/gst/data_channel.h"
#include "app/core/calls/webrtc/gst/media_engine.h"
#include "app/core/calls/webrtc/media_stream.h"

#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

#include <gst/rtp/gstrtphdrext.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <mutex>
#include <set>

namespace norvel::webrtc::gst {

namespace {

// These two numbers go both into the caps of codecCaps and into the payloaders' `pt` in
// attachSender. They must agree, or a payloader's output would not fit the caps its webrtcbin pad
// was requested with. Both lie in the dynamic payload range, 96 to 127.
constexpr int kOpusPayload = 111;
constexpr int kVp8Payload = 96;
// Offered on audio sections: the speaking level of each packet, which group-call servers read.
constexpr const char* kAudioLevelUri = "urn:ietf:params:rtp-hdrext:ssrc-audio-level";

// User data of webrtcbin's signal handlers: the way to the UI thread and the connection that
// the relay runs work for (so `self` is only used there, while it lives).
struct Hook {
  // Shared with the connection, so a handler that is still running has a relay to post to even
  // while the connection goes away.
  detail::RelayHandle relay;
  PeerConnection* self;
  // The thread that constructed the connection. Objects made inside a signal handler are moved to
  // it before they are handed over.
  QThread* uiThread;
};
// GLib calls this when the handler's closure is destroyed, so each connected signal needs a Hook
// of its own; one shared by several signals would be deleted more than once.
void freeHook(gpointer data, GClosure*) { delete static_cast<Hook*>(data); }

using HeaderExtensions = std::vector<RtpSender::HeaderExtension>;

// The numbering a sender starts with, before any local description is applied: audio has the level
// extension under id 1, video has none. applyHeaderExtensions later replaces it with the ids of
// the negotiated section.
HeaderExtensions defaultExtensions(MediaKind kind) {
  if (kind == MediaKind::Audio) return {{1, QString::fromLatin1(kAudioLevelUri)}};
  return {};
}

// The codec of each kind, as a sender's payloader writes it and its transceiver offers it.
QByteArray codecCaps(MediaKind kind, std::uint32_t ssrc, const HeaderExtensions& extensions) {
  // The text is built piece by piece and parsed later by gst_caps_from_string, so each addition
  // has to begin with its comma and carry its type in parentheses.
  QByteArray caps;
  if (kind == MediaKind::Audio) {
    caps =
        "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,"
        "minptime=(string)10,useinbandfec=(string)1,payload=";
    caps += QByteArray::number(kOpusPayload);
  } else {
    caps =
        "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,rtcp-fb-nack=(boolean)true,"
        "rtcp-fb-nack-pli=(boolean)true,payload=";
    caps += QByteArray::number(kVp8Payload);
  }
  // An extension with id 3 and the plain URI urn:x adds ",extmap-3=(string)urn:x". The audio level
  // is written as an array of three strings instead: direction (empty), URI and attributes.
  for (const auto& extension : extensions) {
    // As the payloader writes it: the audio level carries its voice-activity flag.
    caps += ",extmap-" + QByteArray::number(extension.id) + "=";
    if (extension.uri == QLatin1String(kAudioLevelUri)) {
      caps += "(string)< \"\", \"" + extension.uri.toUtf8() + "\", \"vad=on\" >";
    } else {
      caps += "(string)" + extension.uri.toUtf8();
    }
  }
  // Zero stands for "no sender yet": addTransceiver by kind passes it, and the caps then name no
  // source. randomSsrc leaves zero out for the same reason.
  if (ssrc) {
    caps += ",ssrc=(uint)";
    caps += QByteArray::number(ssrc);
  }
  return caps;
}

// Gives `payloader` exactly `extensions`; those without an implementation here are left out
// and missing from the result.
HeaderExtensions setPayloaderExtensions(GstElement* payloader, const HeaderExtensions& extensions) {
  HeaderExtensions usable;
  // The new extension objects are collected first, and the payloader is touched only after the
  // loop. `made` and `usable` grow together, so the result lists just what the payloader receives.
  std::vector<GstRTPHeaderExtension*> made;
  for (const auto& wanted : extensions) {
    GstRTPHeaderExtension* extension = gst_rtp_header_extension_create_from_uri(wanted.uri.toUtf8().constData());
    // Null means that no installed plugin implements the URI. The entry is skipped, and the
    // remaining ones keep the ids they asked for.
    if (!extension) continue;
    gst_object_ref_sink(extension);
    gst_rtp_header_extension_set_id(extension, static_cast<guint>(wanted.id));
    made.push_back(extension);
    usable.push_back(wanted);
  }
  // Clearing comes before adding. Otherwise an extension that moves from id 1 to id 3 would sit on
  // the payloader under both ids.
  g_signal_emit_by_name(payloader, "clear-extensions");
  for (GstRTPHeaderExtension* extension : made) {
    g_signal_emit_by_name(payloader, "add-extension", extension);
    gst_object_unref(extension);
  }
  // Callers store this in the sender's `extensions_`, which applyHeaderExtensions compares with
  // the next description to see whether anything changed.
  return usable;
}

GstWebRTCRTPTransceiverDirection gstDirection(TransceiverDirection direction) {
  switch (direction) {
    case TransceiverDirection::SendRecv:
      return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
    case TransceiverDirection::SendOnly:
      return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY;
    case TransceiverDirection::RecvOnly:
      return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
    case TransceiverDirection::Inactive:
      return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
  }
  // Reached only by a value outside the four enumerators; the switch has no default, so the
  // compiler can warn when an enumerator is added.
  return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
}

// Draws again on zero, which codecCaps reads as "no source". The same number goes into the caps
// and into the payloader, so webrtcbin announces the source that the packets really carry.
std::uint32_t randomSsrc() {
  std::uint32_t value = 0;
  while (value == 0) value = QRandomGenerator::system()->generate();
  return value;
}

// "packets-received" -> "packetsReceived", the names the rest of the program reads.
QString camelCase(const char* name) {
  QString result;
  // A separator is dropped and only marks the next character for upper case. Names without one,
  // such as "id", "type" and "ssrc", come out unchanged, and parseStats and addLevels look them up
  // in that form.
  bool upper = false;
  for (const char* c = name; *c; ++c) {
    if (*c == '-' || *c == '_') {
      upper = true;
      continue;
    }
    result.append(upper ? QChar::fromLatin1(*c).toUpper() : QChar::fromLatin1(*c));
    upper = false;
  }
  return result;
}

// Narrows GLib's types to a few Qt ones: both unsigned widths become qulonglong, so a reader need
// not know which one webrtcbin used. A type not listed gives an invalid QVariant, which parseStats
// leaves out of the report.
QVariant variantOf(const GValue* value) {
  const GType type = G_VALUE_TYPE(value);
  if (type == G_TYPE_STRING) return QString::fromUtf8(g_value_get_string(value));
  if (type == G_TYPE_INT) return g_value_get_int(value);
  if (type == G_TYPE_UINT) return static_cast<qulonglong>(g_value_get_uint(value));
  if (type == G_TYPE_INT64) return static_cast<qlonglong>(g_value_get_int64(value));
  if (type == G_TYPE_UINT64) return static_cast<qulonglong>(g_value_get_uint64(value));
  if (type == G_TYPE_DOUBLE) return g_value_get_double(value);
  if (type == G_TYPE_FLOAT) return static_cast<double>(g_value_get_float(value));
  if (type == G_TYPE_BOOLEAN) return bool(g_value_get_boolean(value));
  if (G_TYPE_IS_ENUM(type)) {
    // The class has to be referenced while its values are looked up. An enum becomes its nick,
    // which is how a report's type turns into text such as "inbound-rtp"; a number without an
    // entry stays a number.
    GEnumClass* enums = static_cast<GEnumClass*>(g_type_class_ref(type));
    GEnumValue* entry = g_enum_get_value(enums, g_value_get_enum(value));
    QVariant result = entry ? QVariant(QString::fromUtf8(entry->value_nick)) : QVariant(g_value_get_enum(value));
    g_type_class_unref(enums);
    return result;
  }
  return {};
}

// webrtcbin answers with one structure whose fields are themselves structures, one for each
// report. A field "packets-received" holding 12 inside such an entry becomes
// values["packetsReceived"] = 12.
std::vector<StatsReport> parseStats(const GstStructure* stats) {
  std::vector<StatsReport> reports;
  const int fields = gst_structure_n_fields(stats);
  for (int i = 0; i < fields; ++i) {
    const GValue* value = gst_structure_get_value(stats, gst_structure_nth_field_name(stats, i));
    // Fields of the outer structure that are not structures hold no report and are passed over.
    // This also lets an answer that is not about statistics go through with an empty result.
    if (!value || G_VALUE_TYPE(value) != GST_TYPE_STRUCTURE) continue;
    const GstStructure* entry = gst_value_get_structure(value);
    StatsReport report;
    const int count = gst_structure_n_fields(entry);
    for (int j = 0; j < count; ++j) {
      const char* name = gst_structure_nth_field_name(entry, j);
      QVariant converted = variantOf(gst_structure_get_value(entry, name));
      if (converted.isValid()) report.values.insert(camelCase(name), converted);
    }
    // Both are copied out of the converted values and also stay in them; a report that lacks one
    // gets an empty string.
    report.id = report.values.value(QStringLiteral("id")).toString();
    report.type = report.values.value(QStringLiteral("type")).toString();
    reports.push_back(std::move(report));
  }
  return reports;
}

// The caller owns the result; runPromise takes it over and frees it. Type and text are checked
// before anything is allocated, so those throws have nothing to release.
GstWebRTCSessionDescription* toGst(const SessionDescription& description) {
  GstWebRTCSDPType type;
  if (description.type == QLatin1String("offer")) {
    type = GST_WEBRTC_SDP_TYPE_OFFER;
  } else if (description.type == QLatin1String("answer")) {
    type = GST_WEBRTC_SDP_TYPE_ANSWER;
  } else if (description.type == QLatin1String("pranswer")) {
    type = GST_WEBRTC_SDP_TYPE_PRANSWER;
  } else if (description.type == QLatin1String("rollback")) {
    throw WebRtcError("rollback is not supported by the media engine");
  } else {
    throw WebRtcError("unknown session description type");
  }
  const QByteArray text = description.sdp.toUtf8();
  if (text.isEmpty()) throw WebRtcError("session description is empty");
  GstSDPMessage* message = nullptr;
  gst_sdp_message_new(&message);
  // A text that parses but has no media section is refused like one that does not parse. Until
  // gst_webrtc_session_description_new takes the message over, it belongs to this function, so the
  // failing path frees it.
  if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()), static_cast<guint>(text.size()),
                                   message) != GST_SDP_OK ||
      gst_sdp_message_medias_len(message) == 0) {
    gst_sdp_message_free(message);
    throw WebRtcError("session description could not be read");
  }
  return gst_webrtc_session_description_new(type, message);
}

// Copies type and text out and leaves the description with the caller, who still has to free it.
// The SDP text is a fresh GLib string and is released here.
SessionDescription fromGst(const GstWebRTCSessionDescription* description) {
  SessionDescription result;
  result.type = QString::fromUtf8(gst_webrtc_sdp_type_to_string(description->type));
  gchar* text = gst_sdp_message_as_text(description->sdp);
  result.sdp = QString::fromUtf8(text);
  g_free(text);
  return result;
}

// Fresh ICE credentials in every media section (one value for all, as they are bundled).
QString withNewIceCredentials(const QString& sdp) {
  const QString ufrag =
      detail::randomToken(8).replace(QLatin1Char('+'), QLatin1Char('a')).replace(QLatin1Char('/'), QLatin1Char('b'));
  const QString pwd = detail::randomToken(32);
  // The text comes from GStreamer, which ends SDP lines with CRLF. Splitting and joining on the
  // same separator leaves every other line, and the final line end, as they were.
  QStringList lines = sdp.split(QStringLiteral("\r\n"));
  for (QString& line : lines) {
    if (line.startsWith(QLatin1String("a=ice-ufrag:"))) line = QStringLiteral("a=ice-ufrag:") + ufrag;
    if (line.startsWith(QLatin1String("a=ice-pwd:"))) line = QStringLiteral("a=ice-pwd:") + pwd;
  }
  return lines.join(QStringLiteral("\r\n"));
}

// The stream id of the section with `mid`, empty when none: "a=msid:<stream> <track>", or
// the older "a=ssrc:<ssrc> msid:<stream> <track>" that webrtcbin writes.
QString msidStreamOf(const QString& sdp, const QString& mid) {
  // A section's attributes can come in either order, so mid and stream are only collected while
  // its lines pass. The answer is given when the next "m=" line or the end of the text closes the
  // section.
  QString currentMid;
  QString currentStream;
  bool inSection = false;
  const QStringList lines = sdp.split(QLatin1Char('\n'));
  for (QString line : lines) {
    line = line.trimmed();
    if (line.startsWith(QLatin1String("m="))) {
      // `inSection` keeps the lines before the first "m=" from counting as a section.
      if (inSection && currentMid == mid) return currentStream;
      inSection = true;
      currentMid.clear();
      currentStream.clear();
    } else if (line.startsWith(QLatin1String("a=mid:"))) {
      currentMid = line.mid(6);
    } else if (line.startsWith(QLatin1String("a=msid:"))) {
      // This form overrides a stream id taken from an earlier "a=ssrc:" line, while the older form
      // below fills in only when nothing has been found yet.
      currentStream = line.mid(7).section(QLatin1Char(' '), 0, 0);
    } else if (line.startsWith(QLatin1String("a=ssrc:")) && currentStream.isEmpty()) {
      // In "a=ssrc:5 msid:s1 t1" the marker is found at 8; the text from 14 on is "s1 t1", and its
      // first word "s1" is the stream.
      const qsizetype at = line.indexOf(QLatin1String(" msid:"));
      if (at > 0) currentStream = line.mid(at + 6).section(QLatin1Char(' '), 0, 0);
    }
  }
  // The last section has no "m=" line after it, so it is judged here.
  return inSection && currentMid == mid ? currentStream : QString();
}

// The index of the media section with `mid`, or -1.
int mlineOf(const QString& sdp, const QString& mid) {
  // Starts at -1 so that the first "m=" line makes it 0. With sections whose mids are "a" and "b",
  // asking for "b" returns 1.
  int index = -1;
  const QStringList lines = sdp.split(QLatin1Char('\n'));
  for (QString line : lines) {
    line = line.trimmed();
    if (line.startsWith(QLatin1String("m="))) ++index;
    if (line.startsWith(QLatin1String("a=mid:")) && line.mid(6) == mid) return index;
  }
  return -1;
}

}  // namespace

// --- RtpTransceiver ---

RtpTransceiver::~RtpTransceiver() {
  // Releases the reference wrapTransceiver took. The pointer is null in a wrapper that was never
  // given a transceiver.
  if (transceiver_) gst_object_unref(transceiver_);
}

// webrtcbin's own value wins as soon as it has one; until then the mid that learnMids took from an
// applied description stands in. The result is empty when neither is known.
QString RtpTransceiver::mid() const {
  gchar* mid = nullptr;
  g_object_get(transceiver_, "mid", &mid, nullptr);
  QString result = QString::fromUtf8(mid);
  g_free(mid);
  return result.isEmpty() ? appliedMid_ : result;
}

TransceiverDirection RtpTransceiver::direction() const {
  GstWebRTCRTPTransceiverDirection direction = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_NONE;
  g_object_get(transceiver_, "direction", &direction, nullptr);
  switch (direction) {
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY:
      return TransceiverDirection::SendOnly;
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY:
      return TransceiverDirection::RecvOnly;
    case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE:
      return TransceiverDirection::Inactive;
    // Both SENDRECV and NONE end here, so a transceiver without a stated direction reads as
    // SendRecv.
    default:
      return TransceiverDirection::SendRecv;
  }
}

void RtpTransceiver::setDirection(TransceiverDirection direction) {
  g_object_set(transceiver_, "direction", gstDirection(direction), nullptr);
}

// --- PeerConnection ---

// The RTP sources the connection plays. Read by the probe on the ICE sources' output (a
// streaming thread), written by setRemoteDescription (the UI thread).
struct SsrcFilter {
  // Held only around the set itself, not while a packet's header is read, so the UI thread and the
  // streaming thread block each other briefly.
  std::mutex mutex;
  // Empty at first, so no source's media gets through until setRemoteDescription has filled it.
  std::set<std::uint32_t> allowed;  // guarded by mutex

  // `packet` as it comes off the socket: STUN, DTLS, SRTP and SRTCP share it (RFC 7983, RFC
  // 5761). SRTP is judged by its source, SRTCP by its sender's: both are sent in the clear.
  // RTCP counts too, since a source first seen in RTCP before its section receives gets a
  // demultiplexer pad that nothing ever links, and its first RTP packet would stop the
  // transport.
  bool allows(GstBuffer* packet) {
    // Twelve bytes are the fixed RTP header, with the source in bytes 8 to 11. RTCP carries its
    // sender in bytes 4 to 7, so eight bytes are enough there.
    std::uint8_t header[12];
    const gsize size = gst_buffer_extract(packet, 0, header, sizeof header);
    // A first byte from 128 to 191 means version 2 of RTP or RTCP. Anything else, such as STUN or
    // DTLS, passes, as the connection could not be set up without it.
    if (size < 8 || header[0] < 128 || header[0] > 191) return true;
    // RTCP types fill 192 to 223, a sender report being 200. The media packets here do not fall
    // into that range: payload 111 reads as 111 or, with the marker bit, 239, and payload 96 as 96
    // or 224.
    const bool rtcp = header[1] >= 192 && header[1] <= 223;
    if (!rtcp && size < sizeof header) return true;
    const std::uint8_t* field = rtcp ? header + 4 : header + 8;
    // The field is in network byte order: the bytes 0, 0, 1, 2 give 258. Each byte is widened
    // before the shift, since shifting a promoted int by 24 could reach its sign bit.
    const std::uint32_t ssrc = std::uint32_t(field[0]) << 24 | std::uint32_t(field[1]) << 16 |
                               std::uint32_t(field[2]) << 8 | std::uint32_t(field[3]);
    std::lock_guard lock(mutex);
    return allowed.count(ssrc) != 0;
  }
  void set(std::set<std::uint32_t> sources) {
    std::lock_guard lock(mutex);
    allowed = std::move(sources);
  }
  // Keeps only the sources also in `sources`.
  void narrow(const std::set<std::uint32_t>& sources) {
    // With {1, 2} allowed and {2, 3} announced, {2} remains. Source 3 is not added here; it has to
    // wait for set() once the description is applied.
    std::lock_guard lock(mutex);
    for (auto it = allowed.begin(); it != allowed.end();) it = sources.count(*it) ? std::next(it) : allowed.erase(it);
  }
};

namespace {

// The sources a description announces: its "a=ssrc:" and "a=ssrc-group:" lines.
std::set<std::uint32_t> announcedSsrcs(const QString& sdp) {
  // A source usually appears on several lines, one for each attribute; the set folds them into one
  // entry.
  std::set<std::uint32_t> sources;
  for (QString line : sdp.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    QStringList numbers;
    if (line.startsWith(QLatin1String("a=ssrc:"))) {
      numbers = {line.mid(7).section(QLatin1Char(' '), 0, 0)};
    } else if (line.startsWith(QLatin1String("a=ssrc-group:"))) {
      // "a=ssrc-group:FID 10 11" gives "FID", "10" and "11" after the prefix; the first word is
      // the group's meaning and is dropped, so 10 and 11 remain.
      numbers = line.mid(13).split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);
    }
    for (const QString& number : numbers) {
      bool ok = false;
      const qulonglong value = number.toULongLong(&ok);
      // A number beyond 32 bits is ignored. Cutting it down to 32 bits would let through a source
      // that the description does not name.
      if (ok && value <= 0xFFFFFFFFull) sources.insert(static_cast<std::uint32_t>(value));
    }
  }
  return sources;
}

using FilterHandle = std::shared_ptr<SsrcFilter>;

// On the ICE source's output, the earliest place that sees each packet: a packet of a source
// nobody announced would get a pad on whichever section webrtcbin picks, or find no receive
// path at all while no section receives, and stop the transport.
GstPadProbeReturn filterSources(GstPad*, GstPadProbeInfo* info, gpointer data) {
  // The user data points to a shared handle, not to the filter, hence the double dereference. The
  // handle keeps the filter alive for as long as the probe exists.
  auto& filter = **static_cast<FilterHandle*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
    return filter.allows(GST_PAD_PROBE_INFO_BUFFER(info)) ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
  }
  GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
  // True once a packet in the list has to go. The list is searched first so that the usual case,
  // with nothing to remove, passes on without being made writable or copied.
  bool any = false;
  for (guint i = 0; i < gst_buffer_list_length(list) && !any; ++i) any = !filter.allows(gst_buffer_list_get(list, i));
  if (!any) return GST_PAD_PROBE_OK;
  // This may hand back another list and give up the old one, so the probe's data pointer has to be
  // set to the result below; the old pointer must not be used again.
  list = gst_buffer_list_make_writable(list);
  gst_buffer_list_foreach(
      list,
      [](GstBuffer** buffer, guint, gpointer data) -> gboolean {
        if (!(*static_cast<SsrcFilter*>(data)).allows(*buffer)) {
          // Setting the slot to null takes the packet out of the list but does not release it, so
          // its reference is dropped first.
          gst_buffer_unref(*buffer);
          *buffer = nullptr;
        }
        return TRUE;
      },
      &filter);
  GST_PAD_PROBE_INFO_DATA(info) = list;
  // A list that has lost all its packets is dropped whole rather than pushed on empty.
  return gst_buffer_list_length(list) ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

// `element` may be a bin that already holds its ICE source; each source is filtered once.
void filterTransport(GstElement* element, const FilterHandle& filter) {
  if (GST_IS_BIN(element)) {
    // The iterator lists nested bins as well as their contents, and each nested bin is walked
    // again by the recursive call. One source can therefore be reached several times, which the
    // mark further down absorbs.
    GstIterator* children = gst_bin_iterate_recurse(GST_BIN(element));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
      filterTransport(GST_ELEMENT(g_value_get_object(&item)), filter);
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
    return;
  }
  GstElementFactory* factory = gst_element_get_factory(element);
  // The factory's name identifies the ICE source; an element's own name can be anything.
  if (!factory || g_strcmp0(GST_OBJECT_NAME(factory), "nicesrc") != 0) return;
  static const GQuark filtered = g_quark_from_static_string("norvel-source-filter");
  // The mark sits on the element itself, so it lasts exactly as long as the source does. Without
  // it a source seen twice would have each packet checked by two probes.
  if (g_object_get_qdata(G_OBJECT(element), filtered)) return;
  g_object_set_qdata(G_OBJECT(element), filtered, GINT_TO_POINTER(1));
  GstPad* source = gst_element_get_static_pad(element, "src");
  if (!source) return;
  gst_pad_add_probe(source, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), filterSources,
                    new FilterHandle(filter), [](gpointer data) { delete static_cast<FilterHandle*>(data); });
  gst_object_unref(source);
}

}  // namespace

// Servers, addresses, signal handlers and the source filter are all set before the bin joins the
// pipeline and starts, so nothing it emits or creates from then on goes unnoticed.
PeerConnection::PeerConnection(MediaEngine* engine, const RtcConfiguration& configuration)
    : engine_(engine), relay_(std::make_shared<detail::UiRelay>(this)) {
  if (!engine_) throw WebRtcError("media engine is gone");
  GstElement* webrtc = detail::makeElement("webrtcbin");
  // The connection holds a reference of its own, so `webrtc_` stays valid after close() has taken
  // the bin out of the pipeline. The destructor releases it.
  webrtc_ = static_cast<GstElement*>(gst_object_ref_sink(webrtc));
  gst_util_set_object_arg(G_OBJECT(webrtc_), "bundle-policy", "max-bundle");
  gst_util_set_object_arg(G_OBJECT(webrtc_), "ice-transport-policy",
                          configuration.iceTransportPolicy == IceTransportPolicy::Relay ? "relay" : "all");
  bool stunSet = false;
  for (const IceServer& server : configuration.iceServers) {
    if (server.urls.startsWith(QLatin1String("stun:")) && !stunSet) {
      // webrtcbin takes a single discovery server; the first one is used.
      const QByteArray uri = "stun://" + server.urls.mid(5).toUtf8();
      g_object_set(webrtc_, "stun-server", uri.constData(), nullptr);
      stunSet = true;
    } else if (server.urls.startsWith(QLatin1String("turn:")) || server.urls.startsWith(QLatin1String("turns:"))) {
      const qsizetype colon = server.urls.indexOf(QLatin1Char(':'));
      const QByteArray uri = server.urls.left(colon).toUtf8() + "://" + QUrl::toPercentEncoding(server.username) + ":" +
                             QUrl::toPercentEncoding(server.credential) + "@" + server.urls.mid(colon + 1).toUtf8();
      gboolean added = FALSE;
      g_signal_emit_by_name(webrtc_, "add-turn-server", uri.constData(), &added);
      // The address holds the credential, so it stays out of the line.
      if (!added) debugLog("webrtc relay server refused");
    }
  }

  if (!configuration.localAddresses.isEmpty()) {
    GstObject* ice = nullptr;
    g_object_get(webrtc_, "ice-agent", &ice, nullptr);
    for (const QString& address : configuration.localAddresses) {
      gboolean added = FALSE;
      if (ice) g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
      // Without an ICE agent `added` stays false, and the constructor fails as for a refused
      // address. Its throw means the destructor will not run, so both references are released by
      // hand.
      if (!added) {
        if (ice) gst_object_unref(ice);
        gst_object_unref(webrtc_);
        throw WebRtcError("media engine refused a local address");
      }
    }
    if (ice) gst_object_unref(ice);
  }

  // Each signal gets a fresh Hook, and its handler id is kept so that the destructor can
  // disconnect it. QThread::currentThread() is the UI thread here, because the constructor runs on
  // it.
  auto connect = [this](const char* signal, GCallback callback) {
    handlers_.push_back(g_signal_connect_data(
        webrtc_, signal, callback, new Hook{relay_, this, QThread::currentThread()}, freeHook, GConnectFlags(0)));
  };
  connect("on-ice-candidate", G_CALLBACK(handleIceCandidate));
  // `closed_` is looked at inside the posted work, on the UI thread, since close() may run between
  // the signal and that moment.
  connect("on-negotiation-needed", G_CALLBACK(+[](GstElement*, gpointer data) {
            auto* hook = static_cast<Hook*>(data);
            PeerConnection* self = hook->self;
            hook->relay->post([self] {
              if (!self->closed_) Q_EMIT self->negotiationNeeded();
            });
          }));
  // The notification carries no state along; onConnectionState reads the current one when its turn
  // comes.
  connect("notify::connection-state", G_CALLBACK(+[](GstElement*, GParamSpec*, gpointer data) {
            auto* hook = static_cast<Hook*>(data);
            PeerConnection* self = hook->self;
            hook->relay->post([self] { self->onConnectionState(); });
          }));
  connect("pad-added", G_CALLBACK(handlePadAdded));
  connect("pad-removed", G_CALLBACK(handlePadRemoved));
  connect("on-data-channel", G_CALLBACK(+[](GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
            auto* hook = static_cast<Hook*>(data);
            // Made here, announced first and hooked after, so that no message overtakes it.
            auto wrapper = std::make_shared<DataChannel>(channel, false);
            // A QObject can be moved only from the thread it lives in, which is this one, so the
            // move comes before the UI thread gets to see the wrapper.
            wrapper->moveToThread(hook->uiThread);
            PeerConnection* self = hook->self;
            hook->relay->post([self, wrapper] {
              if (self->closed_) return;
              self->channels_.push_back(wrapper);
              Q_EMIT self->dataChannel(wrapper);
            });
            wrapper->hook();
          }));

  // The elements of each decoding chain get the same kind of callback in onRemotePad, so an error
  // on either side of webrtcbin's pads ends in onReceiveError.
  detail::markReceivePath(webrtc_, [relay = relay_, self = this](const std::string& text) {
    relay->post([self, reason = QString::fromStdString(text)] { self->onReceiveError(reason); });
  });
  // Set up before the bin starts; an ICE source created earlier than the handler would deliver its
  // packets unfiltered.
  if (configuration.announcedSsrcsOnly) {
    ssrcFilter_ = std::make_shared<SsrcFilter>();
    filterTransports();
  }

  // Adding an element does not change its state, so the bin is then brought to the state the
  // pipeline is already in.
  gst_bin_add(GST_BIN(engine_->pipeline()), webrtc_);
  gst_element_sync_state_with_parent(webrtc_);
}

// The ICE sources are made once a description sets up the transport; each gets the source
// filter as it comes (on webrtcbin's thread, which only adds a probe).
void PeerConnection::filterTransports() {
  // The handler's data is its own handle on the filter and does not point to the connection, so
  // its id is not kept for disconnecting; the handle is freed along with the closure.
  g_signal_connect_data(
      webrtc_, "deep-element-added", G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element, gpointer data) {
        filterTransport(element, *static_cast<FilterHandle*>(data));
      }),
      new FilterHandle(ssrcFilter_), [](gpointer data, GClosure*) { delete static_cast<FilterHandle*>(data); },
      GConnectFlags(0));
}

// The relay is detached first, because tearing down can itself make webrtcbin emit signals, and
// work posted from them would name an object on its way out. The handlers go while `webrtc_` still
// exists, and its reference goes last.
PeerConnection::~PeerConnection() {
  relay_->detach();
  close();
  for (unsigned long handler : handlers_) g_signal_handler_disconnect(webrtc_, handler);
  gst_object_unref(webrtc_);
}

void PeerConnection::close() {
  if (closed_) return;
  // Set before any teardown, so posted work that runs later finds the connection closed and
  // returns. The state is changed without emitting connectionStateChanged, and onConnectionState
  // stays silent from here on.
  closed_ = true;
  connectionState_ = PeerConnectionState::Closed;
  for (auto& channel : channels_) channel->close();
  // Once the engine is gone there is no pipeline to take anything out of.
  if (!engine_) return;
  GstElement* pipeline = engine_->pipeline();
  // The decoding chains are cut from webrtcbin while idle, and the senders from their
  // captures' tees. Then webrtcbin stops: it may hold back a sender's data (a section not yet
  // negotiated, a transport not yet up), and only its stop lets that push return, so the
  // senders' chains go last.
  for (auto& core : remoteTracks_) engine_->stopTrack(*core);
  for (auto& core : discards_) engine_->stopTrack(*core);
  discards_.clear();
  std::vector<std::vector<GstElement*>> senderChains;
  for (auto& transceiver : transceivers_) {
    if (!transceiver->sender_) continue;
    RtpSender& sender = *transceiver->sender_;
    // Moving the elements out leaves releaseBranch with just the connection to the capture's tee.
    // The chain itself is kept until webrtcbin has stopped and a blocked push has returned.
    senderChains.push_back(std::exchange(sender.branch_.elements, {}));
    detail::releaseBranch(pipeline, sender.branch_);
    // A bare pointer into the chain that is about to go; applyHeaderExtensions skips senders
    // without one.
    sender.payloader_ = nullptr;
  }
  gst_element_set_state(webrtc_, GST_STATE_NULL);
  for (const auto& chain : senderChains) detail::removeElements(pipeline, chain);
  gst_bin_remove(GST_BIN(pipeline), webrtc_);
}

// While webrtcbin runs: its pad goes first (releasing it lets go of data it may be holding
// back), then the tee's pad (the capture runs on for its other consumers), then the chain.
void PeerConnection::releaseSender(RtpSender& sender) {
  // The caller must have made sure that the engine still exists, as removeTrack does through
  // webrtcOrThrow.
  GstElement* pipeline = engine_->pipeline();
  if (sender.sinkPad_) gst_element_release_request_pad(webrtc_, sender.sinkPad_.get());
  sender.sinkPad_ = {};
  detail::releaseBranch(pipeline, sender.branch_);
  sender.payloader_ = nullptr;
}

// The gate for operations that need a live bin. The pointer is borrowed from the connection, so
// callers do not release it.
GstElement* PeerConnection::webrtcOrThrow() const {
  if (closed_ || !engine_) throw WebRtcError("peer connection is closed");
  return webrtc_;
}

// Keeps one wrapper for each transceiver, found by pointer, so the sender and the learned mid
// stored in it survive from one call to the next. The wrapper takes its own reference; callers
// still release theirs.
std::shared_ptr<RtpTransceiver> PeerConnection::wrapTransceiver(GstWebRTCRTPTransceiver* transceiver) {
  for (const auto& known : transceivers_) {
    if (known->transceiver_ == transceiver) return known;
  }
  auto wrapper = std::make_shared<RtpTransceiver>();
  wrapper->transceiver_ = static_cast<GstWebRTCRTPTransceiver*>(gst_object_ref(transceiver));
  GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
  g_object_get(transceiver, "kind", &kind, nullptr);
  // A kind that webrtcbin reports as unknown is treated as audio.
  wrapper->kind_ = kind == GST_WEBRTC_KIND_VIDEO ? MediaKind::Video : MediaKind::Audio;
  transceivers_.push_back(wrapper);
  return wrapper;
}

// Builds the sending path: the track's tee, a queue, the encoder, the payloader and a requested
// pad of webrtcbin. The pad and its transceiver come first, because the chain needs the pad to
// link to and the caps to match.
std::shared_ptr<RtpSender> PeerConnection::attachSender(const std::shared_ptr<webrtc::MediaStreamTrack>& track,
                                                        const std::shared_ptr<MediaStream>& stream,
                                                        TransceiverDirection direction) {
  GstElement* webrtc = webrtcOrThrow();
  if (!track || track->stopped() || track->isRemote()) throw WebRtcError("only a live local track can be sent");
  auto sender = std::make_shared<RtpSender>();
  sender->track_ = track;
  sender->kind_ = track->kind();
  sender->ssrc_ = randomSsrc();

  GstCaps* caps =
      gst_caps_from_string(codecCaps(sender->kind_, sender->ssrc_, defaultExtensions(sender->kind_)).constData());
  // The caps tell webrtcbin which kind and codec the pad is for. The source number in them is the
  // one the payloader is given further down.
  GstPadTemplate* templ = gst_element_get_pad_template(webrtc, "sink_%u");
  GstPad* sinkPad = gst_element_request_pad(webrtc, templ, nullptr, caps);
  if (!sinkPad) {
    gst_caps_unref(caps);
    throw WebRtcError("media engine refused a new track");
  }
  sender->sinkPad_ = detail::GstRef<GstPad>::adopt(sinkPad);
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  // Reading the property yields a reference, which is released once wrapTransceiver has taken its
  // own.
  g_object_get(sinkPad, "transceiver", &transceiver, nullptr);
  if (!transceiver) {
    gst_caps_unref(caps);
    throw WebRtcError("media engine gave no transceiver");
  }
  g_object_set(transceiver, "direction", gstDirection(direction), "codec-preferences", caps, nullptr);
  gst_caps_unref(caps);
  if (stream) {
    // The stream is announced by its id in the section's msid.
    const QByteArray msid = stream->id().toUtf8();
    // Looked up first because a pad class without this property would make g_object_set print a
    // warning; the track is then sent without the stream's name.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sinkPad), "msid"))
      g_object_set(sinkPad, "msid", msid.constData(), nullptr);
  }
  auto wrapper = wrapTransceiver(transceiver);
  gst_object_unref(transceiver);
  wrapper->sender_ = sender;

  std::vector<GstElement*> chain;
  // Until the section is negotiated webrtcbin holds the sender's data back. The queue drops
  // old data rather than stall the capture, and allocation queries (which a queue answers
  // only once it is empty) skip the sender, so the capture and its other consumers run on.
  GstElement* queue = detail::makeElement("queue");
  // Zero switches the byte and time limits off, so the count of ten alone decides when the queue
  // is full. At 30 frames a second that is a third of a second of video.
  g_object_set(queue, "max-size-buffers", 10u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
  gst_util_set_object_arg(G_OBJECT(queue), "leaky", "downstream");
  GstPad* queueSink = gst_element_get_static_pad(queue, "sink");
  gst_pad_add_probe(
      queueSink, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM,
      [](GstPad*, GstPadProbeInfo* info, gpointer) -> GstPadProbeReturn {
        GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
        return query && GST_QUERY_TYPE(query) == GST_QUERY_ALLOCATION ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
      },
      nullptr, nullptr);
  gst_object_unref(queueSink);
  chain.push_back(queue);
  if (sender->kind_ == MediaKind::Audio) {
    chain.push_back(detail::makeElement("opusenc"));
    GstElement* pay = detail::makeElement("rtpopuspay");
    // With the automatic mode off, the payloader takes no extensions from the caps by itself, and
    // setPayloaderExtensions alone decides which ones it writes.
    g_object_set(pay, "pt", guint(kOpusPayload), "ssrc", guint(sender->ssrc_), "auto-header-extension", FALSE, nullptr);
    chain.push_back(pay);
    sender->payloader_ = pay;
  } else {
    GstElement* encoder = detail::makeElement("vp8enc");
    // Tuned for live sending: a deadline of 1 asks for the fastest encoding, and a high `cpu-used`
    // gives up quality for speed. Key frames are at most 60 frames apart, two seconds at 30 frames
    // a second.
    g_object_set(encoder, "deadline", gint64(1), "keyframe-max-dist", 60, "cpu-used", 8, nullptr);
    gst_util_set_object_arg(G_OBJECT(encoder), "error-resilient", "default");
    chain.push_back(encoder);
    GstElement* pay = detail::makeElement("rtpvp8pay");
    g_object_set(pay, "pt", guint(kVp8Payload), "ssrc", guint(sender->ssrc_), "auto-header-extension", FALSE, nullptr);
    gst_util_set_object_arg(G_OBJECT(pay), "picture-id-mode", "15-bit");
    chain.push_back(pay);
    sender->payloader_ = pay;
  }
  sender->extensions_ = setPayloaderExtensions(sender->payloader_, defaultExtensions(sender->kind_));
  // Into webrtcbin first, then from the track's tee.
  sender->branch_ = detail::attachBranch(engine_->pipeline(), coreOf(*track)->tee, chain, [sinkPad](GstElement* last) {
    // `last` is the payloader, the end of the chain. The captured pad pointer stays valid because
    // the sender already holds a reference to it.
    GstPad* paySrc = gst_element_get_static_pad(last, "src");
    const bool linked = gst_pad_link(paySrc, sinkPad) == GST_PAD_LINK_OK;
    gst_object_unref(paySrc);
    if (!linked) throw WebRtcError("media link failed: sender");
  });
  return sender;
}

std::shared_ptr<webrtc::RtpSender> PeerConnection::addTrack(const std::shared_ptr<webrtc::MediaStreamTrack>& track,
                                                            const std::shared_ptr<MediaStream>& stream) {
  return attachSender(track, stream, TransceiverDirection::SendRecv);
}

std::vector<std::shared_ptr<webrtc::RtpSender>> PeerConnection::senders() const {
  std::vector<std::shared_ptr<webrtc::RtpSender>> result;
  for (const auto& transceiver : transceivers_) {
    if (transceiver->sender_) result.push_back(transceiver->sender_);
  }
  return result;
}

// Stops sending but keeps the transceiver, as its media section remains in the session
// description. The connection's other senders are not touched.
QCoro::Task<void> PeerConnection::removeTrack(std::shared_ptr<webrtc::RtpSender> removed) {
  webrtcOrThrow();
  for (const auto& transceiver : transceivers_) {
    // The test for null matters: a transceiver without a sender also holds null and would
    // otherwise match an empty argument.
    if (transceiver->sender_ != removed || !removed) continue;
    // A reference of its own, so the sender survives until the end of the block although the
    // transceiver lets go of it.
    const std::shared_ptr<RtpSender> sender = transceiver->sender_;
    releaseSender(*sender);
    sender->track_.reset();
    // Only the sending half is taken away: SendRecv becomes RecvOnly, and SendOnly becomes
    // Inactive.
    const TransceiverDirection direction = transceiver->direction();
    transceiver->setDirection(direction == TransceiverDirection::SendRecv || direction == TransceiverDirection::RecvOnly
                                  ? TransceiverDirection::RecvOnly
                                  : TransceiverDirection::Inactive);
    transceiver->sender_.reset();
    // A changed direction needs a new offer; webrtcbin does not notice it by itself.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!closed_) Q_EMIT negotiationNeeded();
        },
        Qt::QueuedConnection);
    co_return;
  }
  throw WebRtcError("sender is not part of this connection");
}

std::shared_ptr<webrtc::RtpTransceiver> PeerConnection::addTransceiver(
    const std::shared_ptr<webrtc::MediaStreamTrack>& track, const TransceiverInit& init) {
  // Only the first of the given streams is announced; with none, the track goes out without a
  // stream id.
  auto sender = attachSender(track, init.streams.empty() ? nullptr : init.streams.front(), init.direction);
  // attachSender returns the sender alone, so its transceiver is found again by looking for the
  // wrapper that holds it.
  for (const auto& transceiver : transceivers_) {
    if (transceiver->sender_ == sender) return transceiver;
  }
  throw WebRtcError("media engine lost the new transceiver");
}

std::shared_ptr<webrtc::RtpTransceiver> PeerConnection::addTransceiver(MediaKind kind, const TransceiverInit& init) {
  GstElement* webrtc = webrtcOrThrow();
  // No packets are sent yet, so the caps carry codec and extensions but no source number.
  GstCaps* caps = gst_caps_from_string(codecCaps(kind, 0, defaultExtensions(kind)).constData());
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_signal_emit_by_name(webrtc, "add-transceiver", gstDirection(init.direction), caps, &transceiver);
  gst_caps_unref(caps);
  if (!transceiver) throw WebRtcError("media engine refused a new transceiver");
  auto wrapper = wrapTransceiver(transceiver);
  gst_object_unref(transceiver);
  return wrapper;
}

// Asks webrtcbin rather than reading `transceivers_`, since applying a remote description creates
// transceivers there that have no wrapper yet. Calling this wraps them, so it adds to the list.
std::vector<std::shared_ptr<webrtc::RtpTransceiver>> PeerConnection::transceivers() {
  std::vector<std::shared_ptr<webrtc::RtpTransceiver>> result;
  if (closed_) return result;
  GArray* array = nullptr;
  g_signal_emit_by_name(webrtc_, "get-transceivers", &array);
  if (!array) return result;
  for (guint i = 0; i < array->len; ++i)
    result.push_back(wrapTransceiver(g_array_index(array, GstWebRTCRTPTransceiver*, i)));
  g_array_unref(array);
  return result;
}

// Answers are matched by number and not by pointer, so one that arrives after its entry is gone
// finds nothing and is ignored.
std::uint64_t PeerConnection::newPending(Completer<Reply> completer) {
  const std::uint64_t id = nextPending_++;
  pending_.emplace(id, std::move(completer));
  return id;
}

void PeerConnection::finishPending(std::uint64_t id, Reply reply) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return;
  // Moved out and erased before it is completed, so the map is already settled when the waiting
  // caller is served.
  Completer<Reply> completer = std::move(found->second);
  pending_.erase(found);
  if (!reply.error.empty()) {
    completer.fail(std::make_exception_ptr(WebRtcError(reply.error)));
  } else {
    completer.complete(std::move(reply));
  }
}

// Turns one of webrtcbin's promise signals into a task. It takes over `options` and `description`
// and frees them on both the normal and the failing path, so callers must not use them afterwards.
QCoro::Task<PeerConnection::Reply> PeerConnection::runPromise(const char* signal, GstStructure* options,
                                                              GstWebRTCSessionDescription* description) {
  GstElement* webrtc = nullptr;
  try {
    webrtc = webrtcOrThrow();
  } catch (...) {
    if (options) gst_structure_free(options);
    if (description) gst_webrtc_session_description_free(description);
    throw;
  }
  Completer<Reply> completer;
  auto future = completer.future();
  // Holds a number and not the completer: the answer comes on a GStreamer thread, while completers
  // stay in `pending_`, which the UI thread alone changes.
  struct Context {
    detail::RelayHandle relay;
    PeerConnection* self;
    std::uint64_t id;
  };
  auto* context = new Context{relay_, this, newPending(std::move(completer))};
  GstPromise* promise = gst_promise_new_with_change_func(
      [](GstPromise* promise, gpointer data) {
        auto* context = static_cast<Context*>(data);
        Reply reply;
        // The promise is already settled when this function runs, so the wait returns at once and
        // merely says how it ended: replied, interrupted or expired.
        if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
          reply.error = "media engine gave no answer";
        } else if (const GstStructure* answer = gst_promise_get_reply(promise)) {
          GError* error = nullptr;
          const GstWebRTCSessionDescription* description = nullptr;
          // Checked first, as an answer with an error must not be read as a description or as
          // statistics. An error field without a readable error still fails the task.
          if (gst_structure_has_field(answer, "error")) {
            gst_structure_get(answer, "error", G_TYPE_ERROR, &error, nullptr);
            reply.error = std::string("media engine: ") + (error ? error->message : "failed");
            if (error) g_error_free(error);
          } else if (gst_structure_get(answer, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr) ||
                     gst_structure_get(answer, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr)) {
            reply.description = fromGst(description);
            // gst_structure_get hands out a copy of a boxed value, so the description is freed
            // here once its text has been taken.
            gst_webrtc_session_description_free(const_cast<GstWebRTCSessionDescription*>(description));
          } else {
            // What is neither an error nor a description is read as statistics. An answer with no
            // structure at all skips this block and leaves the reply empty, which counts as
            // success.
            reply.stats = parseStats(answer);
          }
        }
        PeerConnection* self = context->self;
        const std::uint64_t id = context->id;
        context->relay->post(
            [self, id, reply = std::move(reply)]() mutable { self->finishPending(id, std::move(reply)); });
      },
      context, [](gpointer data) { delete static_cast<Context*>(data); });
  // The signals differ in their first argument: the set calls take a description, get-stats a pad,
  // where null asks for the whole connection, and the create calls an options structure.
  if (description) {
    g_signal_emit_by_name(webrtc, signal, description, promise);
    gst_webrtc_session_description_free(description);
  } else if (std::string_view(signal) == "get-stats") {
    g_signal_emit_by_name(webrtc, signal, nullptr, promise);
  } else {
    g_signal_emit_by_name(webrtc, signal, options, promise);
  }
  if (options) gst_structure_free(options);
  gst_promise_unref(promise);
  // The answer can come in the last turn before the connection is destroyed, and the caller
  // resumes a turn later: it must then fail like any task the destruction cut short, and never
  // reach the connection.
  QPointer<PeerConnection> alive(this);
  Reply reply = co_await future;
  if (!alive) throw WebRtcError("peer connection is gone");
  co_return reply;
}

QCoro::Task<SessionDescription> PeerConnection::createOffer() {
  Reply reply = co_await runPromise("create-offer", nullptr, nullptr);
  // The flag stays set until such an offer is applied, so each offer created in the meantime gets
  // another fresh pair.
  if (iceRestartPending_) reply.description.sdp = withNewIceCredentials(reply.description.sdp);
  co_return reply.description;
}

QCoro::Task<SessionDescription> PeerConnection::createAnswer() {
  Reply reply = co_await runPromise("create-answer", nullptr, nullptr);
  co_return reply.description;
}

QCoro::Task<void> PeerConnection::setLocalDescription(SessionDescription description) {
  // Only an offer carries the new credentials, so applying an answer leaves a requested restart
  // pending.
  const bool restarting = iceRestartPending_ && description.type == QLatin1String("offer");
  co_await runPromise("set-local-description", nullptr, toGst(description));
  // Reached only when the description was accepted; a failure throws at the await, and the restart
  // stays pending for the next offer.
  if (restarting) iceRestartPending_ = false;
  // The mids have to be learned before the extensions are applied, because applyHeaderExtensions
  // finds each sender's section by its mid.
  learnMids(description.sdp);
  applyHeaderExtensions(description.sdp);
}

QCoro::Task<void> PeerConnection::setRemoteDescription(SessionDescription description) {
  // A source the description drops is silenced before it applies; one it adds plays once
  // webrtcbin knows its section, so its first packet gets the right pad.
  std::set<std::uint32_t> announced;
  // With {1, 2} playing and {2, 3} announced, only 2 plays while the description is being applied,
  // and 2 and 3 play afterwards.
  if (ssrcFilter_) {
    announced = announcedSsrcs(description.sdp);
    ssrcFilter_->narrow(announced);
  }
  co_await runPromise("set-remote-description", nullptr, toGst(description));
  if (ssrcFilter_ && !closed_) ssrcFilter_->set(std::move(announced));
  learnMids(description.sdp);
}

// webrtcbin numbers a sender's header extensions once, from the codec preferences, and does
// not follow a local description edited to number them otherwise. Each sender is therefore
// given the extensions of its section, under the section's ids, whenever a local description
// is applied; extensions without an implementation here are left out.
void PeerConnection::applyHeaderExtensions(const QString& sdp) {
  if (closed_) return;
  QHash<QString, std::vector<RtpSender::HeaderExtension>> byMid;
  QString mid;
  std::vector<RtpSender::HeaderExtension> current;
  // Runs at each "m=" line and once after the last. A block without a mid is thrown away, which
  // also discards the session's lines before the first section.
  auto flush = [&] {
    if (!mid.isEmpty()) byMid.insert(mid, current);
    mid.clear();
    current.clear();
  };
  for (QString line : sdp.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.startsWith(QLatin1String("m="))) {
      flush();
    } else if (line.startsWith(QLatin1String("a=mid:"))) {
      mid = line.mid(6);
    } else if (line.startsWith(QLatin1String("a=extmap:"))) {
      // "a=extmap:3/sendonly urn:x" leaves "3/sendonly urn:x" here, which gives id 3 and the URI
      // urn:x.
      const QString value = line.mid(9);
      bool ok = false;
      // "<id>[/<direction>] <uri> [<attributes>]"
      const int id = value.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('/'), 0, 0).toInt(&ok);
      const QString uri = value.section(QLatin1Char(' '), 1, 1);
      // 1 to 255 are the ids the two header formats can carry between them; entries outside that
      // range, or without a URI, are skipped.
      if (ok && id >= 1 && id <= 255 && !uri.isEmpty()) current.push_back({id, uri});
    }
  }
  flush();
  for (const auto& transceiver : transceivers_) {
    const auto& sender = transceiver->sender_;
    if (!sender || !sender->payloader_) continue;
    // An empty mid finds nothing, as no section is stored under one, so a sender whose section is
    // not known yet keeps what it has.
    const auto found = byMid.constFind(transceiver->mid());
    if (found == byMid.constEnd()) continue;
    HeaderExtensions wanted;
    for (const auto& extension : *found) {
      // Made and released at once, just to learn whether the URI has an implementation.
      // `extensions_` lists usable ones only, so the wish has to be reduced in the same way before
      // the two are compared.
      GstRTPHeaderExtension* probe = gst_rtp_header_extension_create_from_uri(extension.uri.toUtf8().constData());
      if (!probe) continue;
      gst_object_unref(gst_object_ref_sink(probe));
      wanted.push_back(extension);
    }
    // Equal lists, with the same ids in the same order, leave the payloader alone, so applying the
    // same numbering again does not change the caps of a running sender.
    if (wanted == sender->extensions_) continue;
    // The transceiver's preferences first, so the payloader's new caps fit webrtcbin's pad.
    GstCaps* caps = gst_caps_from_string(codecCaps(sender->kind_, sender->ssrc_, wanted).constData());
    g_object_set(transceiver->transceiver_, "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
    sender->extensions_ = setPayloaderExtensions(sender->payloader_, wanted);
  }
}

// webrtcbin names a transceiver's mid (and its media line) only once negotiation is
// complete; a description just applied already tells it. Transceivers without a mid take the
// sections of their kind that no transceiver holds, in order, as webrtcbin lays them out.
void PeerConnection::learnMids(const QString& sdp) {
  if (closed_) return;
  struct Section {
    QString kind;
    QString mid;
    bool taken = false;
  };
  // Say the sections are audio "0", video "1" and audio "2", and one audio transceiver already has
  // "0". A video transceiver without a mid then gets "1", and a second audio one gets "2".
  std::vector<Section> sections;
  for (QString line : sdp.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.startsWith(QLatin1String("m="))) {
      sections.push_back(Section{line.mid(2).section(QLatin1Char(' '), 0, 0), QString()});
    } else if (!sections.empty() && line.startsWith(QLatin1String("a=mid:"))) {
      sections.back().mid = line.mid(6);
    }
  }
  std::vector<std::shared_ptr<RtpTransceiver>> all;
  // Goes through transceivers() so that those webrtcbin has just made are wrapped and take part.
  // The cast holds because that list is filled by wrapTransceiver alone.
  for (const auto& transceiver : transceivers()) all.push_back(std::static_pointer_cast<RtpTransceiver>(transceiver));
  // All known mids are claimed before any free section is given out. In a single pass an early
  // transceiver could take a section that a later one already holds.
  for (const auto& transceiver : all) {
    const QString known = transceiver->mid();
    for (Section& section : sections) {
      if (!known.isEmpty() && section.mid == known) section.taken = true;
    }
  }
  for (const auto& transceiver : all) {
    if (!transceiver->mid().isEmpty()) continue;
    for (Section& section : sections) {
      if (section.taken || section.mid.isEmpty() || section.kind != mediaKindName(transceiver->kind())) continue;
      section.taken = true;
      // Kept beside webrtcbin's own value; from now on mid() returns it, so the next call counts
      // this section as taken.
      transceiver->appliedMid_ = section.mid;
      break;
    }
  }
}

namespace {
// The property is null until a description has been set. Reading it yields a copy, which is freed
// after conversion.
std::optional<SessionDescription> descriptionProperty(GstElement* webrtc, const char* name) {
  GstWebRTCSessionDescription* description = nullptr;
  g_object_get(webrtc, name, &description, nullptr);
  if (!description) return std::nullopt;
  SessionDescription result = fromGst(description);
  gst_webrtc_session_description_free(description);
  return result;
}
}  // namespace

std::optional<SessionDescription> PeerConnection::localDescription() const {
  if (closed_) return std::nullopt;
  return descriptionProperty(webrtc_, "local-description");
}

std::optional<SessionDescription> PeerConnection::remoteDescription() const {
  if (closed_) return std::nullopt;
  return descriptionProperty(webrtc_, "remote-description");
}

QCoro::Task<void> PeerConnection::addIceCandidate(IceCandidate candidate) {
  GstElement* webrtc = webrtcOrThrow();
  if (candidate.candidate.isEmpty()) co_return;  // the end of the peer's candidates
  // The mid takes precedence over the index: with mids "0" and "1" in the remote description, a
  // candidate naming mid "1" but index 0 goes to section 1. The index is used when the mid is
  // empty or not found.
  int mline = candidate.sdpMLineIndex;
  if (!candidate.sdpMid.isEmpty()) {
    if (const auto remote = remoteDescription()) {
      const int found = mlineOf(remote->sdp, candidate.sdpMid);
      if (found >= 0) mline = found;
    }
  }
  if (mline < 0) throw WebRtcError("candidate for an unknown media section");
  QByteArray text = candidate.candidate.toUtf8();
  // Accepts the candidate written as a whole SDP line and hands on the bare "candidate:" form.
  if (text.startsWith("a=")) text = text.mid(2);
  g_signal_emit_by_name(webrtc, "add-ice-candidate", guint(mline), text.constData());
  co_return;
}

void PeerConnection::restartIce() {
  if (closed_) return;
  // Only noted here; the new credentials are written when createOffer runs. The signal is queued,
  // so the caller finishes first and then sees the request for an offer.
  iceRestartPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!closed_) Q_EMIT negotiationNeeded();
      },
      Qt::QueuedConnection);
}

std::shared_ptr<webrtc::DataChannel> PeerConnection::createDataChannel(const QString& label,
                                                                       const DataChannelInit& init) {
  GstElement* webrtc = webrtcOrThrow();
  GstStructure* options = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, gboolean(init.ordered), "protocol",
                                            G_TYPE_STRING, init.protocol.toUtf8().constData(), "negotiated",
                                            G_TYPE_BOOLEAN, gboolean(init.negotiated), nullptr);
  // The number is passed only for a channel both sides agreed on beforehand; otherwise the stack
  // picks one. The limits below are likewise set only when given, as leaving them out means no
  // limit.
  if (init.negotiated && init.id) gst_structure_set(options, "id", G_TYPE_INT, *init.id, nullptr);
  if (init.maxRetransmits) gst_structure_set(options, "max-retransmits", G_TYPE_INT, *init.maxRetransmits, nullptr);
  if (init.maxPacketLifeTime) {
    gst_structure_set(options, "max-packet-lifetime", G_TYPE_INT, *init.maxPacketLifeTime, nullptr);
  }
  GstWebRTCDataChannel* channel = nullptr;
  g_signal_emit_by_name(webrtc, "create-data-channel", label.toUtf8().constData(), options, &channel);
  gst_structure_free(options);
  if (!channel) throw WebRtcError("media engine refused a data channel");
  auto wrapper = std::make_shared<DataChannel>(channel);
  g_object_unref(channel);
  // Remembered so that close() can close it along with the channels the peer opened.
  channels_.push_back(wrapper);
  return wrapper;
}

SignalingState PeerConnection::signalingState() const {
  // Answered without asking webrtcbin, which may already be stopped and out of the pipeline.
  if (closed_) return SignalingState::Closed;
  GstWebRTCSignalingState state = GST_WEBRTC_SIGNALING_STATE_STABLE;
  g_object_get(webrtc_, "signaling-state", &state, nullptr);
  switch (state) {
    case GST_WEBRTC_SIGNALING_STATE_STABLE:
      return SignalingState::Stable;
    case GST_WEBRTC_SIGNALING_STATE_CLOSED:
      return SignalingState::Closed;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER:
      return SignalingState::HaveLocalOffer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER:
      return SignalingState::HaveRemoteOffer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_PRANSWER:
      return SignalingState::HaveLocalPranswer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_PRANSWER:
      return SignalingState::HaveRemotePranswer;
  }
  return SignalingState::Stable;
}

void PeerConnection::onConnectionState() {
  if (closed_) return;
  GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
  g_object_get(webrtc_, "connection-state", &state, nullptr);
  PeerConnectionState mapped = PeerConnectionState::New;
  switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
      mapped = PeerConnectionState::New;
      break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
      mapped = PeerConnectionState::Connecting;
      break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
      mapped = PeerConnectionState::Connected;
      break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
      mapped = PeerConnectionState::Disconnected;
      break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
      mapped = PeerConnectionState::Failed;
      break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
      mapped = PeerConnectionState::Closed;
      break;
  }
  // When Connecting and Connected follow each other quickly, both posted calls may read Connected;
  // the first reports it and the second stops here.
  if (mapped == connectionState_) return;
  // Stored before the signal, so a listener that asks the connection sees the new state.
  connectionState_ = mapped;
  Q_EMIT connectionStateChanged(mapped);
}

void PeerConnection::handleIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
  auto* hook = static_cast<Hook*>(data);
  PeerConnection* self = hook->self;
  // The string belongs to the signal and is gone when the handler returns, so it is copied before
  // the work is posted.
  QString text = QString::fromUtf8(candidate ? candidate : "");
  hook->relay->post([self, mline, text] {
    if (self->closed_) return;
    IceCandidate event;
    event.candidate = text;
    event.sdpMLineIndex = static_cast<int>(mline);
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    // Looked up on the UI thread, because wrapping can add to `transceivers_`. A section without a
    // transceiver, such as the one for data channels, leaves the mid empty, and the index alone
    // names it.
    g_signal_emit_by_name(self->webrtc_, "get-transceiver", gint(mline), &transceiver);
    if (transceiver) {
      event.sdpMid = self->wrapTransceiver(transceiver)->mid();
      gst_object_unref(transceiver);
    }
    Q_EMIT self->iceCandidate(event);
  });
}

// On a streaming thread: the pad drops its data until the UI thread has linked it, which
// changes no structure here.
void PeerConnection::handlePadAdded(GstElement*, GstPad* pad, gpointer data) {
  // Sink pads are the ones attachSender requested; only source pads carry remote media.
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  auto* hook = static_cast<Hook*>(data);
  const gulong hold = gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM, detail::dropData, nullptr, nullptr);
  PeerConnection* self = hook->self;
  // The posted work holds a reference to the pad, so the pad still exists when its turn comes even
  // if webrtcbin has removed it by then. The probe's id travels along so that onRemotePad can lift
  // it.
  hook->relay->post([self, pad = detail::GstRef<GstPad>::share(pad), hold] { self->onRemotePad(pad, hold); });
}

void PeerConnection::handlePadRemoved(GstElement*, GstPad* pad, gpointer data) {
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  auto* hook = static_cast<Hook*>(data);
  PeerConnection* self = hook->self;
  hook->relay->post([self, pad = detail::GstRef<GstPad>::share(pad)] { self->onRemotePadRemoved(pad.get()); });
}

// Builds the pad's decoding chain (audio also into the loudspeaker), links it from its far
// end to the pad and lets the pad's data through. A pad whose chain cannot be made goes to a
// discarding sink; if even that fails, it keeps dropping.
void PeerConnection::onRemotePad(detail::GstRef<GstPad> pad, unsigned long hold) {
  // Returning here leaves the dropping probe in place, so the pad's data goes nowhere.
  if (closed_ || !engine_) return;
  GstElement* pipeline = engine_->pipeline();
  GstCaps* caps = gst_pad_get_current_caps(pad.get());
  // A pad that has not yet received its caps event has no current caps; what it could carry is
  // asked for instead.
  if (!caps) caps = gst_pad_query_caps(pad.get(), nullptr);
  const GstStructure* structure = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
  const char* media = structure ? gst_structure_get_string(structure, "media") : nullptr;
  const char* encoding = structure ? gst_structure_get_string(structure, "encoding-name") : nullptr;
  auto core = std::make_shared<detail::TrackCore>();
  core->remote = true;
  core->id = detail::randomToken(16);
  core->pipeline = detail::GstRef<GstElement>::share(pipeline);
  guint ssrc = 0;
  // Kept so that addLevels can match this track to its inbound report by source number.
  if (structure && gst_structure_get_uint(structure, "ssrc", &ssrc)) core->ssrc = ssrc;
  const bool audio =
      media && std::string_view(media) == "audio" && encoding && g_ascii_strcasecmp(encoding, "OPUS") == 0;
  const bool video =
      media && std::string_view(media) == "video" && encoding && g_ascii_strcasecmp(encoding, "VP8") == 0;
  // `media` and `encoding` point into the caps, so both codec tests are finished before this
  // reference goes.
  if (caps) gst_caps_unref(caps);

  auto linkInput = [&pad](detail::TrackCore& chain) {
    GstPad* sinkPad = gst_element_get_static_pad(chain.elements.front(), "sink");
    const GstPadLinkReturn linked = gst_pad_link(pad.get(), sinkPad);
    gst_object_unref(sinkPad);
    if (linked != GST_PAD_LINK_OK) {
      throw WebRtcError(std::string("media link failed: remote track (") + gst_pad_link_get_name(linked) + ")");
    }
    // Set only after a successful link. onRemotePadRemoved finds the chain to stop by this pad.
    chain.input = pad;
  };
  const auto report = [relay = relay_, self = this](const std::string& text) {
    relay->post([self, reason = QString::fromStdString(text)] { self->onReceiveError(reason); });
  };
  bool playing = false;
  if (audio || video) {
    try {
      if (audio) {
        core->kind = MediaKind::Audio;
        core->meter = std::make_shared<detail::LevelMeter>();
        core->gate = detail::makeElement("volume");
        core->tee = detail::makeElement("tee");
        // A tee without consumers would otherwise report "not linked" back upstream and stop the
        // whole receive path, for instance before a renderer is attached.
        g_object_set(core->tee, "allow-not-linked", TRUE, nullptr);
        // The level meter sits before the gate, so it measures what arrives and not what the gate
        // lets through.
        core->elements = {detail::makeElement("queue"),
                          detail::makeElement("rtpopusdepay"),
                          detail::makeElement("opusdec"),
                          detail::makeElement("audioconvert"),
                          detail::makeElement("audioresample"),
                          detail::makeLevelElement(core->meter),
                          core->gate,
                          core->tee};
      } else {
        core->kind = MediaKind::Video;
        core->gate = detail::makeElement("valve");
        core->tee = detail::makeElement("tee");
        g_object_set(core->tee, "allow-not-linked", TRUE, nullptr);
        core->elements = {detail::makeElement("queue"),
                          detail::makeElement("rtpvp8depay"),
                          detail::makeElement("vp8dec"),
                          detail::makeElement("videoconvert"),
                          core->gate,
                          core->tee};
      }
      for (GstElement* element : core->elements) detail::markReceivePath(element, report);
      try {
        detail::addChain(pipeline, core->elements);
      } catch (...) {
        // Emptied so that stopTrack in the outer handler does not go through elements that no
        // longer exist.
        core->elements.clear();  // addChain has removed them
        throw;
      }
      // The loudspeaker is connected before the input, so the first sound that enters the chain
      // finds its way out complete.
      if (audio) engine_->connectToLoudspeaker(*core);
      linkInput(*core);
      playing = true;
    } catch (const std::exception& failure) {
      debugLog(std::string("webrtc remote track failed: ") + failure.what());
      engine_->stopTrack(*core);
    }
  }
  if (!playing) {
    // A codec this engine never offers, or a chain that failed: the packets are dropped.
    auto discard = std::make_shared<detail::TrackCore>();
    discard->remote = true;
    discard->pipeline = core->pipeline;
    try {
      GstElement* sink = detail::makeElement("fakesink");
      // With `async` off the sink does not make the running pipeline wait for its first buffer,
      // and with `sync` off it discards packets as they come instead of by the clock.
      g_object_set(sink, "async", FALSE, "sync", FALSE, nullptr);
      detail::addChain(pipeline, {sink});  // on failure it has removed the sink again
      discard->elements = {sink};
      linkInput(*discard);
      discards_.push_back(discard);
    } catch (const std::exception& failure) {
      debugLog(std::string("webrtc remote pad left dropping: ") + failure.what());
      engine_->stopTrack(*discard);
      return;
    }
  }
  // Lifted last, after the link to the playing chain or to the discarding sink. Data let through
  // earlier would meet an unlinked pad.
  gst_pad_remove_probe(pad.get(), hold);
  if (!playing) return;

  remoteTracks_.push_back(core);
  TrackEvent event;
  event.track = std::make_shared<MediaStreamTrack>(engine_.data(), core);
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(pad.get()), "transceiver")) {
    g_object_get(pad.get(), "transceiver", &transceiver, nullptr);
  }
  if (transceiver) {
    event.transceiver = wrapTransceiver(transceiver);
    gst_object_unref(transceiver);
  }
  QString streamId;
  if (event.transceiver) {
    if (const auto remote = remoteDescription()) streamId = msidStreamOf(remote->sdp, event.transceiver->mid());
  }
  // "-" in an msid means that the track belongs to no stream. Such tracks, and those without an
  // msid, are gathered in one stream called "default".
  if (streamId.isEmpty() || streamId == QLatin1String("-")) streamId = QStringLiteral("default");
  // Tracks with the same stream id share one MediaStream, so a peer's sound and picture arrive as
  // one stream. The lookup leaves a null entry for a new id, which is filled right after.
  auto& stream = remoteStreams_[streamId];
  if (!stream) stream = std::make_shared<MediaStream>(streamId);
  stream->addTrack(event.track);
  event.streams.push_back(stream);
  Q_EMIT trackAdded(event);
}

// The track of a pad webrtcbin took away ends: its chain and its mixer input go.
void PeerConnection::onRemotePadRemoved(GstPad* pad) {
  if (closed_ || !engine_) return;
  // Discarded pads are looked for too, so their sinks do not stay in the pipeline. The search ends
  // at the match, as erasing invalidates the iterator.
  for (auto* list : {&remoteTracks_, &discards_}) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      if ((*it)->input.get() != pad) continue;
      engine_->stopTrack(**it);
      list->erase(it);
      return;
    }
  }
}

void PeerConnection::onReceiveError(const QString& reason) {
  // Only the first error is reported: one broken element tends to make its neighbours fail as
  // well, and the flag is not cleared again.
  if (closed_ || mediaFailed_) return;
  mediaFailed_ = true;
  Q_EMIT mediaFailed(reason);
}

QCoro::Task<std::vector<StatsReport>> PeerConnection::getStats() {
  Reply reply = co_await runPromise("get-stats", nullptr, nullptr);
  addLevels(reply.stats);
  co_return std::move(reply.stats);
}

// webrtcbin measures no audio levels; the `level` elements of the local captures and of the
// remote decoding chains fill them in, under the W3C names.
void PeerConnection::addLevels(std::vector<StatsReport>& reports) const {
  // Received tracks get their level added to the report webrtcbin made, matched by source number.
  // Sent tracks get a report of their own, one for each sender with a live audio track.
  const QString audioLevel = QStringLiteral("audioLevel");
  for (StatsReport& report : reports) {
    if (report.type != QLatin1String("inbound-rtp")) continue;
    const auto ssrc = report.values.value(QStringLiteral("ssrc")).toULongLong();
    for (const auto& core : remoteTracks_) {
      if (core->kind == MediaKind::Audio && core->ssrc == ssrc && core->meter && !core->stopped) {
        report.values.insert(audioLevel, core->meter->current());
      }
    }
  }
  for (const auto& sender : senders()) {
    const auto track = sender->track();
    if (!track || track->kind() != MediaKind::Audio || track->stopped()) continue;
    StatsReport report;
    // Derived from the track's id, so the same track has the same report id in each call and
    // successive results can be compared.
    report.id = QStringLiteral("media-source-") + track->id();
    report.type = QStringLiteral("media-source");
    report.values.insert(QStringLiteral("id"), report.id);
    report.values.insert(QStringLiteral("type"), report.type);
    report.values.insert(QStringLiteral("kind"), QStringLiteral("audio"));
    report.values.insert(QStringLiteral("trackIdentifier"), track->id());
    // A track without a meter reports 0.0, so the field is present in each of these reports.
    report.values.insert(audioLevel, coreOf(*track)->meter ? coreOf(*track)->meter->current() : 0.0);
    reports.push_back(std::move(report));
  }
}

}  // namespace norvel::webrtc::gst

#include "moc_peer_connection.cpp"
