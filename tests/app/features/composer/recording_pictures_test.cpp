// The recording states of the composer inside the chat screen, drawn in every language,
// brightness and width for a person to look at (build/recording_pictures).

#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/recording/video_note_recorder.h"
#include "app/features/chat/chat_window.h"
#include "app/features/composer/composer.h"
#include "app/features/composer/composer_input.h"
#include "app/features/composer/recording_views.h"
#include "app/features/composer/voice_notes.h"
#include "app/widgets/theme_style.h"
#include "support/button_mouse.h"
#include "support/render_png.h"

#include <QDir>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing::recording_pictures_test {
namespace {

QString nameOf(const char* what, const char* language, Brightness brightness, QSize size) {
  return pictureName("recording", what, language, brightness == Brightness::Dark, size);
}

// A supergroup's chat of twelve messages, recording with the test tone and cameras into a folder
// of its own; pictures go to build/recording_pictures.
struct Stage {
  QTemporaryDir folder;
  ChatWindow w;
  std::int64_t chat = 0;

  Stage()
      : w({recordingServicesProvider.overrideWithValue(
            RecordingServices{.sources = [] { return std::make_shared<webrtc::TestSourceFactory>(); },
                              .folder = folder.filePath(QStringLiteral("recordings"))})}) {
    qputenv("NORVEL_PNG_DIR", QDir::current().absoluteFilePath(QStringLiteral("recording_pictures")).toUtf8());
    chat = w.pickChat("chatTypeSupergroup");
    w.fill(chat, 12);
    w.installHistory();
  }
};

// The stage's chat screen opened anew in one language, size and brightness.
struct Scene {
  const char* language;
  QSize size;
  Brightness brightness;
  ChatWindow& w;
  Composer* composer = nullptr;

  Scene(Stage& stage, const char* language_, QSize size_, Brightness brightness_)
      : language(language_), size(size_), brightness(brightness_), w(stage.w) {
    const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
    w.scope->setTheme(theme);
    w.scope->setStrings(Strings(QString::fromLatin1(language)));
    applyTheme(theme, w.window.get());
    composer = w.openScreen(stage.chat, size)->composer();
  }

  QImage shot(const char* what) { return renderPng(w.window.get(), size, nameOf(what, language, brightness, size)); }
};

// Runs `body` on the scene of every language, width and brightness in turn, all in one window.
template <typename Body>
void forEachScene(Body body) {
  Stage stage;
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(420, 760), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(nameOf("", language, brightness, size).toStdString());
        Scene scene(stage, language, size, brightness);
        ASSERT_NE(scene.composer, nullptr);
        body(scene);
      }
    }
  }
}

// The tip, the held recording with its slide hint half-way, and the locked one. The halo and
// the lock hint stay inside the window, the slide hint inside the info line, the timer's
// digits keep their places from one tenth to the next.
TEST(RecordingPictures, EveryStateInEachLanguageBrightnessAndWidth) {
  forEachScene([](Scene& scene) {
    ChatWindow& w = scene.w;
    Composer* composer = scene.composer;
    ActionButton* button = composer->actionButton();
    auto shot = [&](const char* what) { return scene.shot(what); };

    // The first tap turns video mode on, the second back to voice notes.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(composer->micTip(), nullptr);
    ASSERT_FALSE(composer->videoMode());
    EXPECT_TRUE(w.window->rect().contains(composer->micTip()->geometry()));
    shot("tip");
    w.td.clock.advance(ComposerRecording::kTipTime);

    mouseAtCentre(button, QEvent::MouseButtonPress, {});
    w.td.clock.advance(std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()));
    ASSERT_TRUE(spinUntil([&] { return composer->recording(); }));
    w.td.clock.advance(std::chrono::milliseconds(4300));
    mouseAtCentre(button, QEvent::MouseMove, QPoint(-60, 0));
    ASSERT_NE(composer->recordingOverlay(), nullptr);
    const QPointF centre = RecordingOverlay::circleCentre(
        QPointF(button->mapTo(w.window.get(), button->rect().center())), QSizeF(w.window->size()));
    const double reach = RecordingOverlay::kRecordingDiameter / 2 + RecordingOverlay::kWidestHalo;
    EXPECT_TRUE(QRectF(w.window->rect()).contains(QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach)))
        << "the largest halo fits in the window";
    EXPECT_TRUE(QRectF(w.window->rect()).contains(RecordingOverlay::lockHintRect(centre)));
    shot("held");

    // One tenth later only the timer's last digit changes: nothing else in the line moves.
    RecordingInfo* info = composer->recordingInfo();
    info->setState(std::chrono::milliseconds(4300), false, -60);
    const QImage a = info->grab().toImage();
    info->setState(std::chrono::milliseconds(4400), false, -60);
    const QImage b = info->grab().toImage();
    int firstDiff = a.width();
    for (int x = 0; x < a.width() && firstDiff == a.width(); ++x) {
      for (int y = 0; y < a.height(); ++y) {
        if (a.pixel(x, y) != b.pixel(x, y)) {
          firstDiff = x;
          break;
        }
      }
    }
    EXPECT_GT(firstDiff, 60) << "the change is in the last digit, not before it";

    mouseAtCentre(button, QEvent::MouseMove, QPoint(0, -90));
    mouseAtCentre(button, QEvent::MouseButtonRelease, QPoint(0, -90));
    w.td.clock.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(composer->recordLocked());
    shot("locked");
    QTest::mouseClick(info, Qt::LeftButton, {}, info->cancelRect().center());
    EXPECT_TRUE(spinUntil([&] { return !composer->recording(); }));
  });
}

// A video note: its tip, held at 10 s with the lock hint, locked at 50 s, and lit by the screen.
// The round preview stays in the window and centred across it, its ring around it; the pill
// stays above the composer.
TEST(RecordingPictures, VideoNotesInEachLanguageBrightnessAndWidth) {
  forEachScene([](Scene& scene) {
    ChatWindow& w = scene.w;
    Composer* composer = scene.composer;
    const QSize size = scene.size;
    ActionButton* button = composer->actionButton();
    auto shot = [&](const char* what) { return scene.shot(what); };

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(composer->videoMode());
    button->finishSwitching();
    ASSERT_FALSE(button->switching()) << "the camera has scaled in";
    EXPECT_EQ(button->kind(), ActionButton::Kind::Camera);
    shot("video_tip");
    w.td.clock.advance(ComposerRecording::kTipTime);

    mouseAtCentre(button, QEvent::MouseButtonPress, {});
    w.td.clock.advance(std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()));
    ASSERT_TRUE(spinUntil([&] { return composer->recording() && composer->videoRecorder()->framesShown() >= 3; }));
    w.td.clock.advance(std::chrono::milliseconds(10000));
    RecordingOverlay* overlay = composer->recordingOverlay();
    ASSERT_NE(overlay, nullptr);
    const QRectF preview = RecordingOverlay::previewRect(QSizeF(w.window->size()));
    EXPECT_TRUE(QRectF(w.window->rect()).contains(preview));
    EXPECT_DOUBLE_EQ(preview.center().x(), w.window->width() / 2.0);
    EXPECT_DOUBLE_EQ(preview.width(), std::min(0.9 * size.width(), 420.0) + 12);
    const int composerTop = composer->mapTo(w.window.get(), QPoint(0, 0)).y();
    EXPECT_LE(overlay->controls()->geometry().bottom(), composerTop) << "the pill leaves the composer free";
    EXPECT_GE(overlay->controls()->geometry().left(), composer->mapTo(w.window.get(), QPoint(0, 0)).x())
        << "the pill stands over the chat, at the composer's left";
    EXPECT_LT(preview.bottom(), overlay->controls()->geometry().top()) << "the pill is below the preview";
    shot("video_10s");

    mouseAtCentre(button, QEvent::MouseMove, QPoint(0, -90));
    mouseAtCentre(button, QEvent::MouseButtonRelease, QPoint(0, -90));
    w.td.clock.advance(std::chrono::milliseconds(40000));
    EXPECT_TRUE(composer->recordLocked());
    shot("video_50s_locked");
    QTest::mouseClick(overlay->controls()->flashButton(), Qt::LeftButton);
    EXPECT_TRUE(composer->torch());
    shot("video_light");
    RecordingInfo* info = composer->recordingInfo();
    QTest::mouseClick(info, Qt::LeftButton, {}, info->cancelRect().center());
    EXPECT_TRUE(spinUntil([&] { return !composer->recording(); }));
  });
}

}  // namespace
}  // namespace norvel::testing::recording_pictures_test
