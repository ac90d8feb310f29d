// A rich message bubble of seven blocks and its full screen, left to right and right to left, in
// each language, brightness and width, drawn to rich_pictures/ for a person to look at: the
// column and the button inside the bubble's width, on the leading side.
#include "app/features/instant_view/page_column.h"
#include "app/features/messages/content_text.h"
#include "app/widgets/theme_style.h"
#include "rich_window.h"
#include "support/render_png.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The bubble painted as the chat paints it: its fill with the theme's bubble colour, 10 of
// padding, the view inside.
QImage bubbleImage(const RichMessageView& view, const Theme& theme, bool outgoing, int width) {
  constexpr int kPad = 10;
  const QSizeF size = view.size();
  QImage image(QSize(width, static_cast<int>(size.height()) + 4 * kPad), QImage::Format_ARGB32_Premultiplied);
  image.fill(theme.page);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const ChatColors& colours = *theme.chatColors;
  const double left = outgoing ? width - size.width() - 3 * kPad : kPad;
  const QRectF bubble(left, kPad, size.width() + 2 * kPad, size.height() + 2 * kPad);
  p.setPen(Qt::NoPen);
  p.setBrush(outgoing ? colours.outgoingBubble : colours.incomingBubble);
  p.drawRoundedRect(bubble, 16, 16);
  view.paint(p, QRectF(bubble.topLeft() + QPointF(kPad, kPad), size), nullptr, theme);
  return image;
}

TEST(RichPictures, TheBubbleAndTheScreenInEachLanguageBrightnessWidthAndDirection) {
  if (qEnvironmentVariableIsEmpty("NORVEL_PNG_DIR")) {
    qputenv("NORVEL_PNG_DIR", QDir::current().absoluteFilePath(QStringLiteral("rich_pictures")).toUtf8());
  }
  const QString folder = qEnvironmentVariable("NORVEL_PNG_DIR");
  QDir().mkpath(folder);
  // One window for every case: the full screen is opened anew in each language, brightness,
  // width and direction, the last one closed (and deleted) first.
  RichWindow w;
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(360, 760), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        for (const bool rtl : {false, true}) {
          const QString suffix =
              QStringLiteral("%1_%2_%3%4")
                  .arg(QString::fromLatin1(language),
                       brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                       QString::number(size.width()), rtl ? QStringLiteral("_rtl") : QString());
          SCOPED_TRACE(suffix.toStdString());
          w.w->navigator->popToHome();
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          w.w->resize(size);
          const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
          w.w->scope->setTheme(theme);
          w.w->scope->setStrings(Strings(QString::fromLatin1(language)));
          applyTheme(theme, w.w->window.get());
          const auto message = w.message(fixtures::richMessage(fixtures::richArticleBlocks(rtl), rtl, true));
          // The bubble's room on a narrow window: its width less the bubble's margins.
          const double room = std::min(400.0, size.width() - 80.0);
          const auto view = w.view(message, room);
          EXPECT_LE(view->size().width(), room);
          ASSERT_FALSE(view->readMoreButton().isEmpty());
          EXPECT_LE(view->readMoreButton().right(), view->size().width());
          EXPECT_GE(view->readMoreButton().left(), 0);
          for (const bool outgoing : {false, true}) {
            const QImage bubble = bubbleImage(*view, theme, outgoing, size.width() < 500 ? size.width() : 480);
            // Quality 85 is zlib's fastest level, the one renderPng writes at: lossless all the
            // same, in a fraction of the default level's time.
            ASSERT_TRUE(bubble.save(
                QDir(folder).filePath(QStringLiteral("bubble_%1_%2.png")
                                          .arg(outgoing ? QStringLiteral("out") : QStringLiteral("in"), suffix)),
                "PNG", 85));
          }
          w.pressReadMore(*view);
          ASSERT_NE(w.screen(), nullptr);
          EXPECT_EQ(w.screen()->column()->rightToLeft(), rtl);
          renderPng(w.w->window.get(), size, QStringLiteral("screen_%1").arg(suffix));
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
