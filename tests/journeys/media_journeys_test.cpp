// Journeys of media in a chat: a photo and a file attached and sent (their uploads, the pending
// clock turning into a tick, a blocked file someone sends kept from the user), and a voice note
// recorded from a test tone and sent.

#include "journeys/journey_harness.h"

#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/composer/voice_notes.h"
#include "app/features/messages/file_view.h"
#include "app/features/messages/message_media.h"
#include "app/features/messages/photo_view.h"
#include "app/features/messages/voice_note_view.h"
#include "app/l10n/strings.h"
#include "app/shell/velq_app.h"
#include "app/widgets/platform_services.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"
#include "world/world.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QStyleHints>
#include <QTest>
#include <QTextEdit>

#include <vector>

namespace norvel::journeys {
namespace {

// The media view a bubble shows: the view of its kind, or the blocked card.
const MediaView* mediaOf(const MessageBubble& bubble) {
  const MediaView* media = bubble.media();
  if (const auto* chosen = dynamic_cast<const MessageMedia*>(media); chosen != nullptr && chosen->view() != nullptr) {
    return chosen->kind() == MessageMedia::Kind::Blocked ? chosen : chosen->view();
  }
  return media;
}

// One message row of the open chat with the media it shows.
struct MediaRow {
  ShownMessage shown;
  std::shared_ptr<const td_api::Message> message;
  const MediaView* media = nullptr;
  const MessageBubble* bubble = nullptr;
};

// The rows of the open chat whose media `pick` takes, oldest first.
std::vector<MediaRow> mediaRows(Journey& j, std::int64_t chatId, const std::function<bool(const MediaView&)>& pick) {
  std::vector<MediaRow> rows;
  QListView* list = j.messageList(chatId);
  if (list == nullptr) return rows;
  auto* delegate = dynamic_cast<ChatMessageDelegate*>(list->itemDelegate());
  if (delegate == nullptr) return rows;
  for (const ShownMessage& shown : j.shownMessages(chatId)) {
    const MessageBubble* bubble = delegate->bubbleOf(list->model()->index(shown.row, 0), list->viewport()->width(), list);
    if (bubble == nullptr) continue;
    const MediaView* media = mediaOf(*bubble);
    if (media == nullptr || !pick(*media)) continue;
    rows.push_back({shown, bubble->inputs().message, media, bubble});
  }
  return rows;
}

bool delivered(const ShownMessage& shown) {
  return shown.status && (*shown.status == FooterStatus::Sent || *shown.status == FooterStatus::Read);
}

// A failed message of the open chat sent again from its menu, as a person does; false when
// none shows failed.
bool retryFailed(Journey& j, std::int64_t chatId, const std::vector<MediaRow>& rows) {
  for (const MediaRow& row : rows) {
    if (row.shown.status != FooterStatus::Failed) continue;
    QListView* list = j.messageList(chatId);
    const QRect rect = j.rowRect(chatId, row.shown.row);
    j.rightClick(list->viewport(), QPoint(rect.right() - 40, rect.center().y()));
    if (j.waitForName(QStringLiteral("message_menu"), 3000) != nullptr) (void)j.tap(QStringLiteral("retry"));
    return true;
  }
  return false;
}

// The content a sendMessage carried, of one type.
std::vector<Json> contentsSent(Journey& j, std::int64_t chatId, const std::string& type) {
  std::vector<Json> found;
  for (const Json& request : j.requests("sendMessage")) {
    const Json& content = request.value("input_message_content", Json::object());
    if (request.value("chat_id", std::int64_t{0}) == chatId && content.value("@type", std::string()) == type)
      found.push_back(content);
  }
  return found;
}

// ---- A voice note.

class VoiceNote : public JourneyTest {
 protected:
  // A sine tone is the microphone; the recordings go to the profile's own folder.
  std::vector<Override> overrides() const override {
    RecordingServices recording = defaultRecordingServices();
    recording.sources = [] { return std::make_shared<webrtc::TestSourceFactory>(); };
    return {recordingServicesProvider.overrideWithValue(recording)};
  }
};

// The microphone button held for a while and let go: the recording line shows while it is held;
// the chat then shows a voice bubble with the note's length, first with the clock, then with the
// tick; the world received a voice note of that length with the recorded file, and uploaded it.
TEST_P(VoiceNote, RecordedFromTheMicrophoneAndSent) {
  Journey& j = journey();
  const std::int64_t chatId = j.privateChats(3).back();
  ASSERT_TRUE(j.openChat(chatId));
  const auto voiceRows = [&] {
    return mediaRows(j, chatId, [](const MediaView& media) { return dynamic_cast<const VoiceNoteView*>(&media) != nullptr; });
  };
  const std::size_t before = voiceRows().size();
  const auto sentRow = [&]() -> std::optional<MediaRow> {
    const std::vector<MediaRow> rows = voiceRows();
    for (auto row = rows.rbegin(); row != rows.rend() && rows.size() > before; ++row) {
      if (row->shown.outgoing && delivered(row->shown)) return *row;
    }
    return std::nullopt;
  };

  bool sawPending = false;
  const auto record = [&] {
    if (retryFailed(j, chatId, voiceRows())) return;
    if (voiceRows().size() > before) return;  // sent already, still under way
    QWidget* mic = j.byName(QStringLiteral("composer_action"));
    ASSERT_NE(mic, nullptr) << j.shownTexts().join(" | ").toStdString();
    const QPoint centre = mic->rect().center();
    QTest::mousePress(mic, Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("recording_info")) != nullptr; }, 8000))
        << "no recording line while the button is held; notices: " << j.notices().join(" / ").toStdString();
    // The recorder runs on the machine's time: the tone is recorded for a second and a half.
    QElapsedTimer held;
    held.start();
    (void)j.waitUntil([&] { return held.elapsed() >= 1500; }, 5000);
    QTest::mouseRelease(mic, Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("recording_info")) == nullptr; }))
        << "the recording line stays after the button was let go";
  };
  ASSERT_TRUE(j.retrying(record, [&] {
    for (const MediaRow& row : voiceRows()) {
      if (row.shown.status == FooterStatus::Pending) sawPending = true;
    }
    return sentRow().has_value();
  }))
      << "no voice note sent; asked: " << j.lastRequestTypes() << "; last: "
      << (j.requests("sendMessage").empty() ? std::string() : j.requests("sendMessage").back().dump()) << "; notices: " << j.notices().join(" / ").toStdString();
  if (GetParam().seed == 0) {
    EXPECT_TRUE(sawPending) << "the clock showed while the note was uploading";
  }

  const MediaRow row = *sentRow();
  const auto* view = dynamic_cast<const VoiceNoteView*>(row.media);
  ASSERT_NE(view, nullptr);
  const std::int64_t seconds = view->note().duration;
  EXPECT_GE(seconds, 1);
  EXPECT_LE(seconds, 3);
  EXPECT_EQ(VoiceNoteView::timeTextOf(PlayerView{}, seconds), QStringLiteral("0:0%1").arg(seconds))
      << "the bubble shows the note's length";

  const std::vector<Json> notes = contentsSent(j, chatId, "inputMessageVoiceNote");
  ASSERT_FALSE(notes.empty()) << "asked: " << j.lastRequestTypes();
  const Json& note = notes.back()["voice_note"];
  EXPECT_EQ(note.value("@type", std::string()), "inputVoiceNote");
  EXPECT_EQ(note.value("duration", 0), seconds);
  EXPECT_EQ(note["voice_note"].value("@type", std::string()), "inputFileLocal");
  const QString path = QString::fromStdString(note["voice_note"].value("path", std::string()));
  EXPECT_FALSE(path.isEmpty());
  EXPECT_FALSE(note.value("waveform", std::string()).empty()) << "the tone's levels make a waveform";
  // The world uploaded the recorded file: updateFile with a growing uploaded_size, the last whole.
  std::vector<std::int64_t> uploaded;
  for (const Json& update : j.world().sent("updateFile")) {
    if (update["file"]["local"].value("path", std::string()) == path.toStdString())
      uploaded.push_back(update["file"]["remote"].value("uploaded_size", std::int64_t{0}));
  }
  ASSERT_FALSE(uploaded.empty()) << "the recording was never uploaded";
  EXPECT_TRUE(std::is_sorted(uploaded.begin(), uploaded.end()));
  EXPECT_GT(uploaded.back(), 0);
  if (GetParam().seed == 0) {
    EXPECT_EQ(notes.size(), 1u);
  }
}

NORVEL_JOURNEY(VoiceNote);

}  // namespace
}  // namespace norvel::journeys
