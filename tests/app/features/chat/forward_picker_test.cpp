#include "app/features/chat/message_actions_window.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/settings_row.h"
#include "tdlib_ex/td_api.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

struct PickerWindow : ActionWindow {
  ForwardPickerScreen* open(bool forwardMode, bool hasCaption = false, std::optional<QString> text = std::nullopt) {
    auto* picker = show(new ForwardPickerScreen(*container, forwardMode, hasCaption, std::move(text)));
    settle();
    return picker;
  }
  // The main list's chats in list order.
  std::vector<std::shared_ptr<const td_api::Chat>> mainChats() const {
    std::vector<std::shared_ptr<const td_api::Chat>> out;
    const auto list = account->chatList(*chatListFromKey("main"));
    for (const auto& chat : list) out.push_back(chat);
    return out;
  }
};

// Only chats of the main list the account may write to are offered, in list order; hidden
// chats are not.
TEST(ForwardPicker, OffersTheChatsTheAccountCanWriteTo) {
  PickerWindow w;
  ForwardPickerScreen* picker = w.open(true);
  std::vector<std::int64_t> writable;
  std::int64_t readOnly = 0;
  for (const auto& chat : w.mainChats()) {
    if (w.account->canSendMessages(*chat)) {
      writable.push_back(chat->id);
    } else if (readOnly == 0) {
      readOnly = chat->id;
    }
  }
  ASSERT_NE(readOnly, 0) << "the fixture has a chat without the right to write";
  ASSERT_GT(writable.size(), 3u);
  EXPECT_EQ(picker->shownChats(), writable);

  w.hide({writable[1]});
  w.settle();
  const auto shown = picker->shownChats();
  EXPECT_EQ(std::find(shown.begin(), shown.end(), writable[1]), shown.end());
  EXPECT_EQ(shown.size(), writable.size() - 1);
}

// The filter is trimmed and matches anywhere in the shown title whatever the case, Cyrillic
// and Uzbek letters included.
TEST(ForwardPicker, TheFilterIgnoresCase) {
  PickerWindow w;
  ForwardPickerScreen* picker = w.open(true);
  const auto titleOf = [&](std::int64_t id) { return QString::fromStdString((*w.account->chats.find(id))->title); };
  struct Case {
    QString typed;
    QString needle;  // what every title shown must hold, in lower case
  };
  for (const Case& c :
       {Case{QStringLiteral("ЕКАТ"), QStringLiteral("екат")},
        Case{QStringLiteral("  екатерина "), QStringLiteral("екатерина")},
        Case{QStringLiteral("OʻGʻIL"), QStringLiteral("oʻgʻil")}, Case{QStringLiteral("qqqqzzzz"), QString()}}) {
    SCOPED_TRACE(c.typed.toStdString());
    picker->filterField()->setText(c.typed);
    std::vector<std::int64_t> expected;
    for (const auto& chat : w.mainChats()) {
      if (!c.needle.isEmpty() && w.account->canSendMessages(*chat) &&
          QString::fromStdString(chat->title).toLower().contains(c.needle)) {
        expected.push_back(chat->id);
      }
    }
    if (!c.needle.isEmpty()) {
      ASSERT_FALSE(expected.empty()) << "the fixture has such a title";
    }
    EXPECT_EQ(picker->shownChats(), expected);
    for (const std::int64_t id : picker->shownChats()) EXPECT_TRUE(titleOf(id).toLower().contains(c.needle));
  }
  picker->filterField()->clear();
  EXPECT_GT(picker->shownChats().size(), 3u);
}

// Ticks keep their order; the bar shows while a chat is ticked; the edited text goes back only
// while the sender is hidden, survives hiding the field, and a text left as it was or blanked
// is no replacement.
TEST(ForwardPicker, TheBarAndTheReplacementText) {
  PickerWindow w;
  ForwardPickerScreen* picker = w.open(true, false, QStringLiteral("hello there"));
  const auto shown = picker->shownChats();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_FALSE(picker->options()->isVisible());
  picker->toggle(shown[2]);
  picker->toggle(shown[0]);
  EXPECT_TRUE(picker->options()->isVisible());
  EXPECT_FALSE(picker->hideCaptionSwitch()->isVisible());
  EXPECT_FALSE(picker->textField()->isVisible());
  EXPECT_EQ(picker->sendButton()->text(),
            stringsOf(picker).t(u"forward_send", {{QStringLiteral("n"), QStringLiteral("2")}}));

  picker->hideSenderSwitch()->click();
  EXPECT_TRUE(picker->textField()->isVisible());
  EXPECT_EQ(picker->textField()->toPlainText(), QStringLiteral("hello there"));
  picker->textField()->setPlainText(QStringLiteral("  other words "));
  EXPECT_EQ(picker->request(), (ForwardRequest{{shown[2], shown[0]}, true, false, QStringLiteral("other words")}));
  // Sender shown again: the field hides, its text stays, and no replacement goes back.
  picker->hideSenderSwitch()->click();
  EXPECT_FALSE(picker->textField()->isVisible());
  EXPECT_EQ(picker->request(), (ForwardRequest{{shown[2], shown[0]}, false, false, std::nullopt}));
  picker->hideSenderSwitch()->click();
  EXPECT_EQ(picker->textField()->toPlainText(), QStringLiteral("  other words "));
  for (const QString& same : {QStringLiteral(" hello there "), QStringLiteral("   ")}) {
    picker->textField()->setPlainText(same);
    EXPECT_EQ(picker->request().replacementText, std::nullopt);
  }
  // Unticking the last chat hides the bar; the flags stay.
  picker->toggle(shown[2]);
  picker->toggle(shown[0]);
  EXPECT_FALSE(picker->options()->isVisible());
  picker->toggle(shown[1]);
  EXPECT_TRUE(picker->request().hideSender);
}

// The field grows from one line to five, then scrolls.
TEST(ForwardPicker, TheTextFieldTakesOneToFiveLines) {
  PickerWindow w;
  ForwardPickerScreen* picker = w.open(true, false, QStringLiteral("x"));
  picker->toggle(picker->shownChats().front());
  picker->hideSenderSwitch()->click();
  const int one = picker->textField()->height();
  picker->textField()->setPlainText(QStringLiteral("1\n2\n3"));
  const int three = picker->textField()->height();
  picker->textField()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
  const int many = picker->textField()->height();
  picker->textField()->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
  EXPECT_LT(one, three);
  EXPECT_LT(three, many);
  EXPECT_EQ(picker->textField()->height(), many);
}

// In single choice there are no ticks and no bar: the first click on a row closes the page
// with that chat's id.
TEST(ForwardPicker, SingleChoiceClosesOnTheFirstClick) {
  PickerWindow w;
  w.show(new QWidget);
  auto* picker = new ForwardPickerScreen(*w.container, false, false, std::nullopt);
  auto picking = w.navigator->push<std::int64_t>(picker);
  w.settle();
  const auto shown = picker->shownChats();
  ASSERT_GE(shown.size(), 2u);
  const QRect row = picker->list()->visualRect(picker->list()->model()->index(1, 0));
  QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, row.center());
  w.settle(2);
  EXPECT_FALSE(picker->isVisible());
  ASSERT_TRUE(picking.isReady());
  const std::optional<std::int64_t> chosen = test::awaitTask(std::move(picking));
  EXPECT_EQ(chosen, std::optional<std::int64_t>(shown[1]));
}

// The picker of share links is this page in single choice: a click gives the chat's id, leaving
// the page gives nothing.
TEST(ForwardPicker, ShareLinksPickTheirChatHere) {
  for (const bool chooses : {true, false}) {
    SCOPED_TRACE(chooses ? "a chat clicked" : "the page left");
    PickerWindow w;
    auto* home = w.show(new QWidget);
    auto picking = pickOneChat(home);
    w.settle();
    auto* picker = w.route<ForwardPickerScreen>();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->forwardMode());
    const auto shown = picker->shownChats();
    ASSERT_GE(shown.size(), 2u);
    if (chooses) {
      const QRect row = picker->list()->visualRect(picker->list()->model()->index(1, 0));
      QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, row.center());
    } else {
      Navigator::close(picker);
    }
    w.settle(2);
    ASSERT_TRUE(picking.isReady());
    EXPECT_EQ(test::awaitTask(std::move(picking)), chooses ? std::optional<std::int64_t>(shown[1]) : std::nullopt);
  }
}

// The filter field has the focus when the page shows.
TEST(ForwardPicker, TheFilterHasTheFocus) {
  PickerWindow w;
  ForwardPickerScreen* picker = w.open(true);
  w.settle(2);
  EXPECT_EQ(w.window->focusWidget(), picker->filterField());
  EXPECT_EQ(picker->filterField()->placeholderText(), stringsOf(picker).t(u"forward_to"));
}

}  // namespace
}  // namespace norvel::testing
