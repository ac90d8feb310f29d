#include "app/core/theme.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/theme_style.h"
#include "instant_view_window.h"
#include "support/render_png.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// Makes `w` the window of another case: the screen closed (and deleted, with what only it
// watched), the case's theme, texts and size.
void restage(InstantViewWindow& w, const Theme& theme, const char* language, QSize size) {
  w.w->navigator->popToHome();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  w.w->scope->setTheme(theme);
  w.w->scope->setStrings(Strings(QString::fromLatin1(language)));
  w.w->resize(size);
  w.settle();
}

// The fixture article and the failure in every language, brightness and width: the top of the
// screen as it opens and the whole page at once, with the checks a look at them calls for.
TEST(InstantViewPictures, TheArticleAndTheFailureInEveryLanguageBrightnessAndWidth) {
  // One window for every case: the article and the failure are opened anew in each language,
  // brightness and width.
  InstantViewWindow w;
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(360, 760), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const QString name =
            QStringLiteral("instant_view_%1_%2_%3")
                .arg(QLatin1String(language))
                .arg(size.width())
                .arg(brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"));
        SCOPED_TRACE(name.toStdString());
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        restage(w, theme, language, size);
        w.answerArticle();
        w.open(fixtures::kArticleUrl, "Telegraph");
        w.w->settle(20);
        PageColumn* column = w.column();
        ASSERT_NE(column, nullptr);
        renderPng(w.w->window.get(), size, name);

        // Links read on the page in both brightnesses.
        EXPECT_GE(contrastRatio(theme.scheme.primary, theme.page), 3.0);
        // No text runs past the page's width, but for what scrolls sideways.
        const double width = std::min(size.width() - 2 * PageColumn::kMarginX, PageColumn::kMaxContentWidth);
        for (const auto& block : column->blocks()) {
          for (const auto& text : block->texts()) {
            if (text.scroller >= 0) continue;
            EXPECT_LE(text.at.x() + text.paragraph.naturalWidth(), width + 1)
                << text.paragraph.span().text.toStdString();
          }
        }
        // The whole page in one picture (the column alone, as tall as its content).
        column->layoutNow();
        const QSize whole(size.width(),
                          std::min(9000, int(column->contentHeight()) + 2 + w.screen->appBar()->height()));
        w.w->resize(whole);
        w.w->settle(4);
        renderPng(w.w->window.get(), whole, name + QStringLiteral("_whole"));

        // The failure state, centred.
        restage(w, theme, language, size);
        w.standIn().handle("getWebPageInstantView",
                           [](int, const Json&) -> std::optional<Json> { return si::error(400, "WEBPAGE_NOT_FOUND"); });
        w.open("https://site.uz/a");
        renderPng(w.w->window.get(), size, name + QStringLiteral("_failed"));
        ASSERT_NE(w.screen->failureView(), nullptr);
        auto* button = w.screen->failureView()->findChild<QPushButton*>(QStringLiteral("open_in_browser"));
        ASSERT_NE(button, nullptr);
        EXPECT_GE(button->width(), button->sizeHint().width());
        const QPoint centre = button->mapTo(w.w->window.get(), button->rect().center());
        EXPECT_NEAR(centre.x(), size.width() / 2, 2);
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
