/*
 * Tests the page that lists a folder's invite links and lets the user share, create, rename and
 * delete them. LinksPage joins a FoldersWindow, a small in-memory link server and a recording
 * share service, and opens the page for folder 3. Requests change the server's list, so the tests
 * check both what was sent and what the page displays afterwards. Rename and delete first open a
 * modal dialog, which a test answers through LinksPage::button.
 */
#include "app/features/folders/folder_links_screen.h"
#include "app/routes/folders.h"
#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/system_handoff.h"
#include "folders_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace norvel::testing {
namespace {

// Collects shared texts instead of passing them to the system, so a test can compare exactly what
// would have been shared. Files are ignored because these tests share only text.
struct RecordingShare final : ShareService {
  std::vector<QString> texts;
  void shareText(QWidget*, const QString& text) override { texts.push_back(text); }
  void shareFile(QWidget*, const QString&) override {}
};

Json link(const std::string& address, const std::string& name, std::vector<std::int64_t> ids) {
  return {{"@type", "chatFolderInviteLink"}, {"invite_link", address}, {"name", name}, {"chat_ids", ids}};
}

// The folder's links as the network keeps them: created, renamed and deleted links are listed
// by the next read.
struct LinkServer {
  std::vector<Json> links;
  // Read anew on each request, so a test can change it while the page is open, for example to
  // leave nothing to share.
  std::vector<std::int64_t> shareable = {40, 41};
  bool refuseList = false;
  // The handlers keep a pointer to this object, so it must stay at its address and outlive the
  // window that calls them. They run once per request and see the current state of the fields.
  void install(si::TdStandIn& standIn) {
    standIn.handle("getChatFolderInviteLinks", [this](int, const Json&) -> std::optional<Json> {
      if (refuseList) return si::error(400, "CHATLIST_NOT_FOUND");
      return Json{{"@type", "chatFolderInviteLinks"}, {"invite_links", links}};
    });
    standIn.handle("getChatsForChatFolderInviteLink",
                   [this](int, const Json&) -> std::optional<Json> { return chats(shareable); });
    standIn.handle("createChatFolderInviteLink", [this](int, const Json& request) -> std::optional<Json> {
      // The address is numbered by the current list size: the first link in an empty list ends in
      // "new0", the next in "new1".
      Json made = link("https://t.me/addlist/new" + std::to_string(links.size()), request["name"].get<std::string>(),
                       request["chat_ids"].get<std::vector<std::int64_t>>());
      links.push_back(made);
      return made;
    });
    standIn.handle("editChatFolderInviteLink", [this](int, const Json& request) -> std::optional<Json> {
      // Only the name is stored; the chats in the list stay as they were. The reply is built from
      // the request, so it echoes the chat ids that were sent.
      for (Json& l : links) {
        if (l["invite_link"] == request["invite_link"]) l["name"] = request["name"];
      }
      return link(request["invite_link"], request["name"], request["chat_ids"].get<std::vector<std::int64_t>>());
    });
    standIn.handle("deleteChatFolderInviteLink", [this](int, const Json& request) -> std::optional<Json> {
      // Removing by address leaves the list unchanged if nothing matches, and the reply is a
      // success either way.
      std::erase_if(links, [&](const Json& l) { return l["invite_link"] == request["invite_link"]; });
      return si::ok();
    });
  }
};

// The order of the members matters, since they are destroyed in reverse. The server is declared
// before the window and so outlives it, which its handlers require. The share service is declared
// after the window and goes first, so the destructor body has to detach it while both still exist.
struct LinksPage {
  LinkServer server;
  std::unique_ptr<FoldersWindow> w;
  FolderLinksScreen* screen = nullptr;
  RecordingShare share;

  explicit LinksPage(std::vector<Json> links, bool refuseList = false) {
    // The server must have its data before the page opens, because opening the page already asks
    // for the list.
    server.links = std::move(links);
    server.refuseList = refuseList;
    w = std::make_unique<FoldersWindow>(FoldersWindowOptions{}, std::vector<Json>{folderInfo(3, "Ish", "Work")},
                                        [this](si::TdStandIn& standIn) { server.install(standIn); });
    platformServicesOf(w->window.get()).handoff.share = &share;
    screen = w->openPage<FolderLinksScreen>(routes::folders::Links{.folderId = 3, .name = "Ish"});
  }
  ~LinksPage() { platformServicesOf(w->window.get()).handoff.share = nullptr; }
  // Looks for the label only inside the modal on top, so a button of the same text on the page
  // beneath cannot be hit by mistake. Gives null if no modal is open or no label matches.
  QAbstractButton* button(const QString& text) const {
    if (!w->navigator->topIsModal()) return nullptr;
    for (auto* b : w->navigator->top()->findChildren<QAbstractButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
};

TEST(FolderLinksScreen, ShowsEachLinkByItsNameOrItsAddressWithItsChats) {
  LinksPage page(std::vector<Json>{link("https://t.me/addlist/abc", "", {40, 41, 42}),
                                   link("https://t.me/addlist/def", "Team", {40})});
  ASSERT_NE(page.screen, nullptr);
  EXPECT_EQ(page.screen->appBar()->title(), QStringLiteral("Ish"));
  const auto rows = page.screen->rows();
  ASSERT_EQ(rows.size(), 2u);
  const Strings en(QStringLiteral("en"));
  EXPECT_EQ(rows[0]->title(), QStringLiteral("https://t.me/addlist/abc"));
  EXPECT_EQ(rows[0]->subtitle(), en.count(u"chats", 3));
  EXPECT_EQ(rows[1]->title(), QStringLiteral("Team"));
  EXPECT_EQ(rows[1]->subtitle(), en.count(u"chats", 1));
  // The tapped row displays the name "Team", yet what gets shared has to be the address, the only
  // part a recipient can open.
  page.w->tap(rows[1]);
  EXPECT_EQ(page.share.texts, std::vector<QString>{QStringLiteral("https://t.me/addlist/def")});
}

TEST(FolderLinksScreen, NoLinksOrAFailedListShowTheHint) {
  // Both runs end with the same hint on the page; the toast is what tells a failed request from a
  // folder without links.
  for (const bool fails : {false, true}) {
    LinksPage page(std::vector<Json>{}, fails);
    ASSERT_NE(page.screen, nullptr);
    EXPECT_TRUE(page.screen->emptyText()->isVisible()) << fails;
    EXPECT_EQ(page.screen->emptyText()->text(), page.w->t(u"folder_share_hint"));
    EXPECT_EQ(page.w->toast().isEmpty(), !fails);
  }
}

// The request carries the link's chat ids although only the name changes, so a rename does not
// alter what the link shares. The row then switches from the address to the new name.
TEST(FolderLinksScreen, RenamingSendsTheTrimmedNameWithTheSameChats) {
  LinksPage page(std::vector<Json>{link("https://t.me/addlist/abc", "", {40, 41})});
  page.w->run(page.screen->rename(page.screen->links()->front()));
  ASSERT_TRUE(page.w->navigator->topIsModal());
  auto* field = page.w->navigator->top()->findChild<QLineEdit*>(QStringLiteral("field"));
  ASSERT_NE(field, nullptr);
  field->setText(QStringLiteral("  Team  "));
  page.w->tap(page.button(page.w->t(u"ok")));
  const Json sent = FoldersWindow::last("editChatFolderInviteLink");
  EXPECT_EQ(sent["chat_folder_id"], 3);
  EXPECT_EQ(sent["invite_link"], "https://t.me/addlist/abc");
  EXPECT_EQ(sent["name"], "Team");
  EXPECT_EQ(sent["chat_ids"], Json::array({40, 41}));
  ASSERT_EQ(page.screen->rows().size(), 1u);
  EXPECT_EQ(page.screen->rows()[0]->title(), QStringLiteral("Team"));
}

TEST(FolderLinksScreen, CreatingTakesEveryShareableChatOrSaysThereIsNone) {
  LinksPage page(std::vector<Json>{});
  page.w->tap(page.screen->createButton());
  const Json sent = FoldersWindow::last("createChatFolderInviteLink");
  EXPECT_EQ(sent["chat_folder_id"], 3);
  EXPECT_EQ(sent["name"], "");
  EXPECT_EQ(sent["chat_ids"], Json::array({40, 41}));
  EXPECT_EQ(page.screen->rows().size(), 1u);
  // Emptied while the page is open, so the second tap has to ask again for the shareable chats. It
  // finds none, shows a message and sends no create request, which keeps the count at 1.
  page.server.shareable = {};
  page.w->tap(page.screen->createButton());
  EXPECT_EQ(page.w->toast(), page.w->t(u"folder_share_empty"));
  EXPECT_EQ(FoldersWindow::sent("createChatFolderInviteLink"), 1);
}

// Runs the deletion twice: cancelling must send nothing and leave the link in place, and
// confirming sends its address. As it was the only link, the hint for an empty list appears.
TEST(FolderLinksScreen, DeletingAsksFirst) {
  LinksPage page(std::vector<Json>{link("https://t.me/addlist/abc", "Team", {40})});
  page.w->run(page.screen->remove(page.screen->links()->front()));
  ASSERT_TRUE(page.w->navigator->topIsModal());
  page.w->tap(page.button(page.w->t(u"cancel")));
  EXPECT_EQ(FoldersWindow::sent("deleteChatFolderInviteLink"), 0);
  page.w->run(page.screen->remove(page.screen->links()->front()));
  page.w->tap(page.button(page.w->t(u"ok")));
  EXPECT_EQ(FoldersWindow::last("deleteChatFolderInviteLink")["invite_link"], "https://t.me/addlist/abc");
  EXPECT_TRUE(page.screen->emptyText()->isVisible());
}

}  // namespace
}  // namespace norvel::testing
