/*
 * Draws the link dialogs and sheets offscreen in combinations of language, window size and
 * brightness, saves each as a picture, and checks that no visible button or single-line label is
 * squeezed. The test builds a fresh window per combination, then takes each dialog through the
 * same cycle: spawn the coroutine that opens it, settle, render, measure the top route, pop to
 * home, settle again. The small coroutines before the test exist to give a dialog something to be
 * awaited in while the test goes on. The measurements are the automatic part; the pictures
 * themselves are not compared with anything.
 */
#include "app/features/links/join_chat.h"
#include "app/features/links/link_views.h"
#include "app/features/links/links_window.h"
#include "app/features/links/oauth_login.h"
#include "app/features/links/risky_link_dialog.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/theme_style.h"

#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing::links_pictures_test {
namespace {

// The views without a meta-object of their own are found by name (findChild<T> needs one).
LinkBox* linkBoxOf(QWidget* card) {
  // The lookup goes by object name as a plain QWidget, and the cast then confirms the type. The
  // result is null when the name is missing or belongs to another type, so callers check it before
  // use.
  return dynamic_cast<LinkBox*>(card->findChild<QWidget*>(QStringLiteral("linkBox")));
}

namespace si = stand_in;
using si::Json;

// Every button of the route on top stands whole inside the window: as wide as its label needs,
// one line, not cut by the card.
void expectWholeButtons(LinksWindow& l, const QString& what) {
  QWidget* top = l.top();
  // A fatal assertion leaves only this helper; the calling test carries on with its next picture.
  ASSERT_NE(top, nullptr);
  const QRect window = l.w->window->rect();
  for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
    // Hidden buttons may never have been laid out, so their size says nothing.
    if (!b->isVisible()) continue;
    SCOPED_TRACE(QString(what + QStringLiteral(" / ") + b->objectName()).toStdString());
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    EXPECT_GE(b->height(), b->sizeHint().height());
    // A button's own geometry is relative to its parent, so its top-left corner is mapped into
    // window coordinates before the comparison with the window's rectangle.
    const QRect inWindow(b->mapTo(l.w->window.get(), QPoint(0, 0)), b->size());
    EXPECT_TRUE(window.contains(inWindow)) << b->text().toStdString();
  }
  for (QLabel* label : top->findChildren<QLabel*>()) {
    // A wrapping label may rightly be narrower than its size hint, because it grows in height
    // instead. Only labels that must fit on one line are measured.
    if (!label->isVisible() || label->wordWrap()) continue;
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
  }
}

// Link and risk are taken by value so that they live in the coroutine's frame: the spawning
// statement ends while the dialog is still open, and reference parameters could dangle.
QCoro::Task<void> warn(QWidget* view, QString link, LinkRisk risk) {
  auto asking = confirmRiskyLink(view, std::move(link), std::move(risk));
  co_await asking;
}

QCoro::Task<void> sheet(QWidget* view, QWidget* content) {
  auto showing = showBottomSheet<bool>(view, content);
  co_await showing;
}

// Only verified_app_name depends on the flag, so the two sign-in pictures are built from otherwise
// equal data.
Json oauthInfo(bool verified) {
  return {{"@type", "oauthLinkInfo"},
          {"user_id", 1},
          {"url", "https://oauth.example/a"},
          {"domain", "shop.example.uz"},
          {"from_app", false},
          {"verified_app_name", verified ? "Bozor Shop" : ""},
          {"bot_user_id", 0},
          {"request_write_access", false},
          {"request_phone_number_access", true},
          {"browser", "Firefox 133"},
          {"platform", "Linux"},
          {"ip_address", "203.0.113.9"},
          {"location", "Tashkent, Uzbekistan"},
          {"match_code_first", false},
          {"match_codes", Json::array()}};
}

// The warning at each level, the join preview and the sign-in request, in each language,
// brightness and width, drawn to links_pictures/ for a person to look at.
TEST(LinksPictures, DialogsAndSheetsInEachLanguageBrightnessAndWidth) {
  if (qEnvironmentVariableIsEmpty("NORVEL_PNG_DIR")) {
    // Applies only when the variable is unset or empty, so a folder chosen by the caller wins. It
    // is set before the first render and stays set for the rest of the process.
    qputenv("NORVEL_PNG_DIR", QDir::current().absoluteFilePath(QStringLiteral("links_pictures")).toUtf8());
  }
  // About 300 characters with long unbroken runs, enough to overflow the link box even in the 1280
  // pixel window.
  const QString longLink = QStringLiteral("https://secure-login.example-bank.uz/verify/account/") +
                           QString(40, QLatin1Char('x')) + QStringLiteral("?session=") + QString(200, QLatin1Char('7'));
  const struct {
    const char* name;
    QString link;
    LinkRisk risk;
  } warnings[] = {
      {"caution",
       QStringLiteral("https://example.com/articles/2026/links"),
       {LinkRiskLevel::caution, QStringLiteral("link_risk_external")}},
      {"danger", longLink, {LinkRiskLevel::danger, QStringLiteral("link_risk_fake_bank")}},
      {"blocked", QStringLiteral("tg://login"), {LinkRiskLevel::blocked, QStringLiteral("link_risk_login")}},
  };
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(360, 760), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // Gives names such as uz_dark_360. Only the width goes in, so two sizes of equal width
        // would overwrite each other's pictures.
        const QString suffix =
            QStringLiteral("%1_%2_%3")
                .arg(QString::fromLatin1(language),
                     brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                     QString::number(size.width()));
        SCOPED_TRACE(suffix.toStdString());
        LinksWindow l({}, size);
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        // Theme and strings are set before any dialog opens, so each one is built with the right
        // colours and language.
        l.w->scope->setTheme(theme);
        l.w->scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, l.w->window.get());
        l.page->setAutoFillBackground(true);
        QImage light;
        for (const auto& warning : warnings) {
          spawn(warn(l.page, warning.link, warning.risk), "warn");
          l.settle();
          renderPng(l.w->window.get(), size, QStringLiteral("warning_%1_%2").arg(QLatin1String(warning.name), suffix));
          expectWholeButtons(l, QString::fromLatin1(warning.name));
          // Only the long link must be cut: exactly four lines, the last ending in an ellipsis
          // (U+2026). The check runs after settling because it uses the box's laid-out width.
          if (warning.link == longLink) {
            auto* box = linkBoxOf(l.top());
            ASSERT_NE(box, nullptr);
            const QStringList lines = box->shownLines(box->width());
            EXPECT_EQ(lines.size(), 4);
            EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
          }
          // The dialog must be gone before the next one opens, since the checks look at whichever
          // route is on top.
          l.w->navigator->popToHome();
          l.settle();
        }
        const Json invite = {{"@type", "chatInviteLinkInfo"},
                             {"chat_id", 0},
                             {"accessible_for", 0},
                             {"type", {{"@type", "inviteLinkChatTypeChannel"}}},
                             {"title", "Choyxona yangiliklari"},
                             {"photo", nullptr},
                             {"accent_color_id", 0},
                             {"description", "Every morning: news of tea houses, markets and the weather."},
                             {"member_count", 18240},
                             {"member_user_ids", Json::array()},
                             {"subscription_info", nullptr},
                             {"creates_join_request", true},
                             {"is_public", false},
                             {"verification_status", nullptr}};
        const auto info = td_api::ChatInviteLinkInfo::fromJson(invite);
        spawn(sheet(l.page, new JoinPreviewSheet(l.page, *info)), "join");
        l.settle();
        renderPng(l.w->window.get(), size, QStringLiteral("join_%1").arg(suffix));
        expectWholeButtons(l, QStringLiteral("join"));
        l.w->navigator->popToHome();
        l.settle();
        for (const bool verified : {true, false}) {
          const auto oauth = td_api::OauthLinkInfo::fromJson(oauthInfo(verified));
          // A new grants object for each round keeps the verified sheet's state out of the
          // unverified one.
          auto grants = std::make_shared<OauthGrants>();
          spawn(sheet(l.page, new OauthRequestSheet(l.page, *oauth, QString(), grants)), "oauth");
          l.settle();
          renderPng(l.w->window.get(), size,
                    QStringLiteral("oauth_%1_%2")
                        .arg(verified ? QStringLiteral("verified") : QStringLiteral("unverified"), suffix));
          expectWholeButtons(l, QStringLiteral("oauth"));
          l.w->navigator->popToHome();
          l.settle();
        }
        spawn(pickMatchCode(l.page, {QStringLiteral("17"), QStringLiteral("42"), QStringLiteral("58"),
                                     QStringLiteral("63"), QStringLiteral("91")}),
              "codes");
        l.settle();
        renderPng(l.w->window.get(), size, QStringLiteral("codes_%1").arg(suffix));
        expectWholeButtons(l, QStringLiteral("codes"));
        l.w->navigator->popToHome();
        l.settle();
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing::links_pictures_test
