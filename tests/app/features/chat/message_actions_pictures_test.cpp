/*
 * Renders the forward picker, the delete dialog and the edit history to PNG files and, beside each
 * picture, checks the few layout facts a machine can measure. The single test walks 3 languages ×
 * 2 window sizes × 2 brightnesses, which makes 12 passes of four pictures each. A pass gets its
 * own window, sets theme and strings before any view is made, then shows the views one after
 * another, closing each dialog before the next opens so that no picture contains the previous one.
 */
#include "app/features/chat/edit_history_dialog.h"
#include "app/features/chat/message_actions_window.h"
#include "app/widgets/theme_style.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace norvel::testing::message_actions_pictures_test {
namespace {

// Used both as picture name and as trace text: "picker", "uz", dark and 480 × 800 give
// "picker_uz_dark_480". The height is left out, so two sizes of the same width would write the
// same name.
QString nameOf(const char* what, const char* language, Brightness brightness, QSize size) {
  return QStringLiteral("%1_%2_%3_%4")
      .arg(QString::fromLatin1(what), QString::fromLatin1(language),
           brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
           QString::number(size.width()));
}

// `inner` lies wholly inside `outer`'s window area.
void expectInside(const QWidget* inner, const QWidget* outer) {
  // Both boxes are mapped to the top-level window, because the inner widget may sit several
  // parents below the outer one and its own position would be relative to the wrong parent.
  // Touching edges still count as inside.
  const QRect box(inner->mapTo(outer->window(), QPoint()), inner->size());
  const QRect bounds(outer->mapTo(outer->window(), QPoint()), outer->size());
  EXPECT_TRUE(bounds.contains(box)) << inner->objectName().toStdString();
}

// The picker with three chats ticked and its bar open, the delete dialog for a person with a
// long first name and the edit history with three versions (and with older ones dropped), in every language, brightness
// and width, drawn to build/message_action_pictures for a person to look at. The send button's
// text fits, the check box and the history list stay inside their cards.
TEST(MessageActionPictures, PickerDeleteAndHistoryInEachLanguageBrightnessAndWidth) {
  // A directory given from outside wins. Otherwise the variable is set for the whole process, with
  // a path made absolute from the directory the tests run in.
  if (qEnvironmentVariableIsEmpty("NORVEL_PNG_DIR")) {
    qputenv("NORVEL_PNG_DIR", QDir::current().absoluteFilePath(QStringLiteral("message_action_pictures")).toUtf8());
  }
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(nameOf("", language, brightness, size).toStdString());
        ActionWindow w;
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());

        auto* picker = w.show(
            new ForwardPickerScreen(*w.container, true, true, QStringLiteral("See you at the station at seven.")),
            size);
        w.settle();
        // A copy taken before the ticks, so the indices keep naming the same chats while the
        // picker changes. Chat 1 stays unticked between ticked ones, which puts both states in the
        // picture.
        const auto shown = picker->shownChats();
        ASSERT_GE(shown.size(), 5u);
        for (const std::size_t i : {0u, 2u, 3u}) picker->toggle(shown[i]);
        picker->hideSenderSwitch()->click();
        w.settle(2);
        ASSERT_FALSE(renderPng(w.window.get(), size, nameOf("picker", language, brightness, size)).isNull());
        const QPushButton* send = picker->sendButton();
        // A translation too long for the button fails here instead of depending on someone
        // noticing it in the picture.
        EXPECT_LE(send->fontMetrics().horizontalAdvance(send->text()) + send->iconSize().width(), send->width());
        expectInside(picker->textField(), picker);

        w.show(new QWidget, size);
        DeleteMessagesDialog::Options options;
        options.count = 1;
        options.canForAll = true;
        options.onlyForSelf = true;
        options.otherName = QStringLiteral("Maximiliana-Konstantinopolskaya");
        // The result is held although it is not read: a temporary would be destroyed at the end of
        // this statement, while the dialog is still open.
        auto asking = DeleteMessagesDialog::ask(w.window->findChild<Navigator*>(), options);
        w.settle(2);
        auto* dialog = w.route<DeleteMessagesDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_FALSE(renderPng(w.window.get(), size, nameOf("delete", language, brightness, size)).isNull());
        expectInside(dialog->alsoForOthers(), dialog);
        // Found by object name and dereferenced by expectInside, so a renamed label has to be
        // renamed here too.
        expectInside(dialog->findChild<QLabel*>(QStringLiteral("delete_for_all_label")), dialog);
        Navigator::close(dialog);
        w.settle(1);

        const std::vector<EditHistoryDialog::Version> versions{
            {QStringLiteral("We meet at the lake at six"), localTime(10, 9, 0)},
            {QStringLiteral("We meet at the lake at seven"), localTime(10, 9, 20)},
            {QStringLiteral("We meet at the station at seven, bring a warm jacket"), localTime(10, 11, 45)}};
        auto* history = new EditHistoryDialog(w.navigator, versions, w.td.clock);
        auto showing = showDialog<bool>(w.navigator, history);
        w.settle(2);
        ASSERT_FALSE(renderPng(w.window.get(), size, nameOf("history", language, brightness, size)).isNull());
        expectInside(history->list(), history);
        // As high as the three rows need: nothing to scroll.
        EXPECT_EQ(history->list()->verticalScrollBar()->maximum(), 0);
        Navigator::close(history);
        w.settle(1);

        // Older versions the archive dropped are counted above the oldest one kept.
        auto* trimmed = new EditHistoryDialog(w.navigator, versions, w.td.clock, 9980);
        auto showingTrimmed = showDialog<bool>(w.navigator, trimmed);
        w.settle(2);
        ASSERT_FALSE(renderPng(w.window.get(), size, nameOf("history_dropped", language, brightness, size)).isNull());
        auto* note = trimmed->findChild<QLabel*>(QStringLiteral("versions_dropped"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), stringsOf(trimmed).count(u"edit_history_dropped", 9980));
        // The comparison above would also pass if a translation left its placeholder unfilled on
        // both sides; a remaining brace reveals that.
        EXPECT_FALSE(note->text().contains(QLatin1Char('{'))) << note->text().toStdString();
        expectInside(note, trimmed);
        Navigator::close(trimmed);
        w.settle(1);
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing::message_actions_pictures_test
