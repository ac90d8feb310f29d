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
#include "app/widgets/app_scope.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/settings_row.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"
#include "world/world.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QTest>

#include <algorithm>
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

// ---- A photo and a file.

class PhotoAndFile : public JourneyTest {};

// A file of `size` bytes in `folder`: the fixture's picture copied, or a document's bytes.
QString fileIn(const QTemporaryDir& folder, const QString& name, const QString& copyOf, int size) {
  const QString path = folder.filePath(name);
  if (!copyOf.isEmpty()) {
    QFile::copy(copyOf, path);
  } else {
    QFile out(path);
    if (out.open(QIODevice::WriteOnly)) out.write(QByteArray("%PDF-1.4\n") + QByteArray(size, 'x'));
  }
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return path;
}

// The attach button, a photo and a document chosen in the picker: the photo goes as a photo and
// the document as a file; each shows the clock until the world has it, the file row counts up
// what was uploaded, and both end with the tick; the world uploaded both files (updateFile with
// a growing uploaded_size, then updateMessageSendSucceeded with the remote file). Then the other
// side sends a program under a harmless name: the file guard keeps it from the user (the file is
// never fetched, the message goes or shows the blocked card) and its page names the file.
TEST_P(PhotoAndFile, AttachedAndSentThenABlockedFileIsKeptAway) {
  Journey& j = journey();
  const std::int64_t chatId = j.privateChats(2).back();
  ASSERT_TRUE(j.openChat(chatId));
  QTemporaryDir folder;
  const QString photo = fileIn(folder, QStringLiteral("Registon.jpg"),
                               QDir(QString::fromStdString(j.home().photoFolder())).filePath(QStringLiteral("photo_0.jpg")), 0);
  const QString document = fileIn(folder, QStringLiteral("Hisobot 2026.pdf"), {}, 180'000);
  ASSERT_TRUE(QFileInfo(photo).size() > 0) << "no fixture picture";

  // The picker gives what the user chooses: both, or after a failure what is not in the chat yet.
  QStringList chosen;
  int picked = 0;
  j.root()->scope()->services().pickMedia = [&chosen, &picked]() -> QCoro::Task<QStringList> {
    ++picked;
    co_return chosen;
  };

  const auto photoRows = [&] {
    return mediaRows(j, chatId, [](const MediaView& media) { return dynamic_cast<const PhotoView*>(&media) != nullptr; });
  };
  const auto fileRows = [&] {
    return mediaRows(j, chatId, [&](const MediaView& media) {
      const auto* file = dynamic_cast<const FileView*>(&media);
      return file != nullptr && file->title() == QFileInfo(document).fileName();
    });
  };
  const std::size_t photosBefore = photoRows().size();
  const auto sentPhoto = [&]() -> std::optional<MediaRow> {
    const std::vector<MediaRow> rows = photoRows();
    if (rows.size() > photosBefore && rows.back().shown.outgoing && delivered(rows.back().shown)) return rows.back();
    return std::nullopt;
  };
  const auto sentFile = [&]() -> std::optional<MediaRow> {
    for (const MediaRow& row : fileRows()) {
      if (row.shown.outgoing && delivered(row.shown)) return row;
    }
    return std::nullopt;
  };

  bool photoPending = false;
  bool filePending = false;
  QStringList uploadLines;  // what the file row's size line said while it was sent
  const auto watch = [&] {
    for (const MediaRow& row : photoRows()) {
      if (row.shown.status == FooterStatus::Pending) photoPending = true;
    }
    for (const MediaRow& row : fileRows()) {
      if (row.shown.status != FooterStatus::Pending) continue;
      filePending = true;
      QListView* list = j.messageList(chatId);
      auto* delegate = dynamic_cast<ChatMessageDelegate*>(list->itemDelegate());
      const QString line = FileView::sizeLineOf(dynamic_cast<const FileView*>(row.media)->file(&delegate->media()).get());
      if (!uploadLines.contains(line)) uploadLines << line;
    }
    return sentPhoto().has_value() && sentFile().has_value();
  };
  ASSERT_TRUE(j.retrying(
      [&] {
        if (retryFailed(j, chatId, photoRows()) || retryFailed(j, chatId, fileRows())) return;
        chosen.clear();
        if (photoRows().size() == photosBefore) chosen << photo;
        if (fileRows().empty()) chosen << document;
        if (chosen.isEmpty()) return;  // both under way
        QWidget* attach = j.byName(QStringLiteral("attach"));
        ASSERT_NE(attach, nullptr) << j.shownTexts().join(" | ").toStdString();
        j.click(attach);
      },
      watch, 6))
      << "not both sent; asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  EXPECT_GE(picked, 1);
  if (GetParam().seed == 0) {
    EXPECT_EQ(picked, 1);
    EXPECT_TRUE(photoPending) << "the photo showed the clock while it was uploading";
    EXPECT_TRUE(filePending) << "the file showed the clock while it was uploading";
    // The row counted up: some share of the file, under its whole size, was shown as sent.
    EXPECT_TRUE(std::any_of(uploadLines.begin(), uploadLines.end(),
                            [](const QString& line) { return line.contains(u'/') && !line.startsWith(u'0'); }))
        << "the file row said: " << uploadLines.join(" | ").toStdString();
  }

  // What the world received: the photo as a photo, the document as a file, each uploaded whole.
  const std::vector<Json> photos = contentsSent(j, chatId, "inputMessagePhoto");
  const std::vector<Json> documents = contentsSent(j, chatId, "inputMessageDocument");
  ASSERT_FALSE(photos.empty()) << "asked: " << j.lastRequestTypes();
  ASSERT_FALSE(documents.empty()) << "the document did not go as a file";
  EXPECT_EQ(photos.back()["photo"]["photo"].value("path", std::string()), photo.toStdString());
  EXPECT_EQ(documents.back()["document"]["document"].value("path", std::string()), document.toStdString());
  for (const QString& path : {photo, document}) {
    std::vector<std::int64_t> uploaded;
    for (const Json& update : j.world().sent("updateFile")) {
      if (update["file"]["local"].value("path", std::string()) == path.toStdString())
        uploaded.push_back(update["file"]["remote"].value("uploaded_size", std::int64_t{0}));
    }
    ASSERT_GE(uploaded.size(), 2u) << path.toStdString() << " was not uploaded in steps";
    // A message sent again after a failure uploads its file again, from nothing.
    if (j.requests("resendMessages").empty()) {
      EXPECT_TRUE(std::is_sorted(uploaded.begin(), uploaded.end()));
    }
    EXPECT_EQ(uploaded.back(), QFileInfo(path).size());
  }
  const std::int64_t fileMessage = sentFile()->shown.id;
  bool remote = false;
  for (const Json& update : j.world().sent("updateMessageSendSucceeded")) {
    if (stand_in::int64Of(update["message"]["id"]) != fileMessage) continue;
    const Json& file = update["message"]["content"]["document"]["document"];
    remote = file["remote"].value("is_uploading_completed", false) && !file["remote"].value("id", std::string()).empty();
  }
  EXPECT_TRUE(remote) << "the sent file has no remote copy";
  EXPECT_EQ(sentFile()->shown.status, FooterStatus::Sent);

  // A program under a harmless name arrives from the other side.
  const Json* chat = j.home().chat(chatId);
  ASSERT_NE(chat, nullptr);
  const std::int64_t sender = stand_in::int64Of((*chat)["type"]["user_id"]);
  const std::string blocked = "Tolov_kvitansiyasi.exe";
  const Json arrived = j.world().arriveDocument(chatId, sender, blocked, 350'000);
  ASSERT_TRUE(arrived.is_object());
  const std::int64_t arrivedId = stand_in::int64Of(arrived["id"]);
  const std::int64_t fileId = stand_in::int64Of(arrived["content"]["document"]["document"]["id"]);
  const auto blockedRow = [&]() -> std::optional<MediaRow> {
    for (const MediaRow& row : mediaRows(j, chatId, [](const MediaView&) { return true; })) {
      if (row.shown.id == arrivedId) return row;
    }
    return std::nullopt;
  };
  // The journal of the guard takes the file once the program dealt with it.
  ASSERT_TRUE(j.waitUntil([&] { return !j.requests("cancelDownloadFile").empty(); }))
      << "the guard did not stop the file; asked: " << j.lastRequestTypes();
  j.settle(8);
  if (const auto row = blockedRow()) {
    const auto* media = dynamic_cast<const MessageMedia*>(row->media);
    ASSERT_NE(media, nullptr) << "the blocked file shows as a file to open";
    EXPECT_EQ(media->kind(), MessageMedia::Kind::Blocked);
    // A tap on the card fetches nothing.
    QListView* list = j.messageList(chatId);
    const QRect rect = j.rowRect(chatId, row->shown.row);
    j.click(list->viewport(), rect.center());
    j.settle(4);
  }
  for (const Json& asked : j.requests("downloadFile")) {
    EXPECT_NE(stand_in::int64Of(asked["file_id"]), fileId) << "the blocked file was fetched";
  }
  const std::vector<Json> deletions = j.requests("deleteMessages");
  const bool deleted = std::any_of(deletions.begin(), deletions.end(), [&](const Json& r) {
    return r["message_ids"] == Json::array({arrivedId}) && !r.value("revoke", true);
  });
  if (GetParam().seed == 0) {
    EXPECT_TRUE(deleted) << "a program is deleted for the user alone";
    EXPECT_FALSE(blockedRow().has_value()) << "the deleted message still shows";
  }

  ASSERT_TRUE(openSettings(j, {"file_guard"})) << j.shownTexts().join(" | ").toStdString();
  QWidget* entry = nullptr;
  ASSERT_TRUE(j.waitUntil([&] { return (entry = j.byText(QString::fromStdString(blocked))) != nullptr; }))
      << "the guard's page does not name the file: " << j.shownTexts().join(" | ").toStdString();
  auto* row = dynamic_cast<SettingsRow*>(entry);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->subtitle().contains(j.titleOf(chatId))) << row->subtitle().toStdString();
  EXPECT_TRUE(row->subtitle().endsWith(en().t(deleted ? u"file_guard_deleted" : u"file_guard_hidden")))
      << row->subtitle().toStdString();
}

NORVEL_JOURNEY(PhotoAndFile);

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
  if (j.requests("resendMessages").empty()) {
    EXPECT_TRUE(std::is_sorted(uploaded.begin(), uploaded.end()));
  }
  EXPECT_GT(uploaded.back(), 0);
  if (GetParam().seed == 0) {
    EXPECT_EQ(notes.size(), 1u);
  }
}

NORVEL_JOURNEY(VoiceNote);

}  // namespace
}  // namespace norvel::journeys
