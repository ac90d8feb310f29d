/*
 * Shows a Telegram account's download list as a page with toolbar and per-row actions, and shares
 * a finished file through a private copy. The page's state is two optionals, downloads_ and
 * error_: load() writes them, then show() works out from them which child is visible and passes
 * the list to the model. Pausing, clearing and removing send a request and then load again, so the
 * page shows what TDLib reports. The coroutines hold a QPointer to their widget and test it after
 * a wait before touching the page, because it can be closed while they are suspended.
 */
#include "app/features/downloads/downloads_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/private_files.h"
#include "app/core/tdlib/td_client.h"
#include "app/core/theme.h"
#include "app/features/downloads/download_list.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/glyph_pixmap.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/text_follow.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>

namespace norvel {

namespace {

constexpr Icon kRefresh = Icon::Refresh;
constexpr Icon kPauseGlyph = Icon::Pause;
constexpr Icon kPlayGlyph = Icon::Play;
constexpr Icon kShareGlyph = Icon::Share;
constexpr Icon kDeleteGlyph = Icon::Delete;

// Runs in the constructor's initialiser list, where an escaping exception would abort building the
// page. With null instead, load() and the actions return before they send a request.
std::shared_ptr<TelegramAccount> accountOf(ProviderContainer& container) {
  try {
    return container.read(accountProvider);
  } catch (...) {
    return nullptr;  // no ready account: an empty page
  }
}

// The button has no parent yet; the constructor hands it to the app bar. Its name is also the key
// of its text, which the constructor's followToolTip call relies on.
QToolButton* barButton(const QWidget* context, const QString& name, const QIcon& image, const QString& tooltip) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setFixedSize(40, 40);
  button->setIconSize(QSize(24, 24));
  button->setIcon(image);
  button->setToolTip(plainToolTip(tooltip));
  button->setAccessibleName(tooltip);
  (void)context;
  return button;
}

// The synchronous answer's "text", or empty (errors count as empty).
QString executedText(const td_api::TdFunction& request) {
  const std::optional<td_api::Json> answer = TdClient::executeStatic(request);
  // The type is tested before get, which fits only a string.
  if (!answer || !answer->contains("text") || !(*answer)["text"].is_string()) return {};
  return QString::fromStdString((*answer)["text"].get<std::string>());
}

}  // namespace

// Waits twice, for the file and for a suggested name. From the last check of the view on there is
// no further wait, so naming, removing, copying and sharing run in one go on the UI thread.
QCoro::Task<void> shareDownloadedFile(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t fileId) {
  QPointer<QWidget> view(context);
  if (!account) co_return;
  auto reading = guard(context, [&] { return account->send(td_api::GetFile(fileId)); });
  const auto file = co_await reading;
  if (!file || !*file || !isStillShown(view)) co_return;
  // The reference points into the object that `file` holds in the coroutine's frame, so it stays
  // valid across the second wait.
  const td_api::File& f = **file;
  if (!f.local || !f.local->isDownloadingCompleted) co_return;
  // The copies go into the process's private temporary folder, removed with the process.
  const QString folder = privateTempFolder(QStringLiteral("share"));
  // An empty path must stop here: QDir takes it as the working directory, and the copy would land
  // there.
  if (folder.isEmpty()) {
    debugLog("share folder failed");
    co_return;
  }
  auto suggesting =
      guard(view, [&] { return account->send(td_api::GetSuggestedFileName(fileId, folder.toStdString())); });
  const auto suggested = co_await suggesting;
  if (!isStillShown(view)) co_return;
  // A failed suggestion does not end the sharing: the name is then taken from the local path,
  // cleaned by TDLib.
  QString name = suggested && *suggested ? QString::fromStdString((*suggested)->text) : QString();
  if (name.isEmpty()) name = executedText(td_api::CleanFileName(f.local->path));
  // Only a name: whatever path TDLib or the file's own name carries stays out of the target.
  name = QFileInfo(name).fileName();
  // fileName() turns "../report.pdf" into "report.pdf", but "a/" into nothing and "a/.." into
  // "..". The last two would make the target the folder itself or its parent.
  if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String(".")) co_return;
  // A dot anywhere counts as an extension: "report" of a type whose extension is "pdf" becomes
  // "report.pdf", while "v1.2 notes" stays as it is. A type without a known extension leaves the
  // name bare.
  if (!name.contains(QLatin1Char('.'))) {
    const QString mime = executedText(td_api::GetFileMimeType(f.local->path));
    const QString extension = mime.isEmpty() ? QString() : executedText(td_api::GetFileExtension(mime.toStdString()));
    if (!extension.isEmpty()) name += QLatin1Char('.') + extension;
  }
  const QString target = QDir(folder).filePath(name);
  // An earlier copy of that name (or anything planted there) is taken away first, never
  // followed: QFile::remove removes a link itself.
  const QFileInfo existing(target);
  // exists() follows links and is false for one whose target is missing, hence the isSymLink test.
  // The removal is also needed because QFile::copy refuses to overwrite.
  if ((existing.exists() || existing.isSymLink()) && !QFile::remove(target)) co_return;
  // QFile::copy gives the copy the rights of TDLib's file; the copy is the owner's alone.
  if (!QFile::copy(QString::fromStdString(f.local->path), target) ||
      !QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    debugLog("share copy failed");
    // Also reached when the copy worked but its rights could not be narrowed; a copy with the
    // wider rights must not stay behind.
    QFile::remove(target);
    co_return;
  }
  shareFile(view, target);
}

// Builds the bar and the body first and starts the first load() last, because show() and load()
// use the widgets and the model made here.
DownloadsScreen::DownloadsScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"downloads", context),
      container_(container),
      strings_(stringsOf(context)),
      account_(accountOf(container)) {
  setObjectName(QStringLiteral("norvel.downloads"));
  close_ = panelCloseButton(this);
  close_->setParent(appBar());
  close_->setObjectName(QStringLiteral("panel_close"));
  // Taking the button out first keeps it in the layout once at most, wherever it was before; index
  // 0 puts it in front of the other items. The cast is needed because insertWidget belongs to
  // QBoxLayout, not to QLayout.
  appBar()->layout()->removeWidget(close_);
  static_cast<QBoxLayout*>(appBar()->layout())->insertWidget(0, close_);

  const QColor onBar = onAppBar(themeOf(context));
  pauseAll_ = barButton(context, QStringLiteral("downloads_pause_all"), QIcon(glyphPixmap(kPauseGlyph, onBar, 24)),
                        strings_.t(u"downloads_pause_all"));
  resumeAll_ = barButton(context, QStringLiteral("downloads_resume_all"), QIcon(glyphPixmap(kPlayGlyph, onBar, 24)),
                         strings_.t(u"downloads_resume_all"));
  clear_ = barButton(context, QStringLiteral("downloads_clear"), icon(Icon::Delete, onBar, 24),
                     strings_.t(u"downloads_clear"));
  refresh_ =
      barButton(context, QStringLiteral("reload"), QIcon(glyphPixmap(kRefresh, onBar, 24)), strings_.t(u"reload"));
  connect(pauseAll_, &QToolButton::clicked, this, [this] { spawn(pauseAll(true), "pause all downloads"); });
  connect(resumeAll_, &QToolButton::clicked, this, [this] { spawn(pauseAll(false), "resume all downloads"); });
  connect(clear_, &QToolButton::clicked, this, [this] { spawn(clearAll(), "clear downloads"); });
  connect(refresh_, &QToolButton::clicked, this, [this] { spawn(load(), "reload downloads"); });
  // All four start hidden. Only refresh_ is shown right after, as it is useful in every state;
  // show() decides about the other three from the loaded list.
  for (QToolButton* button : {pauseAll_, resumeAll_, clear_, refresh_}) {
    followToolTip(button, button->objectName());  // each is named after its text's key
    button->hide();
    appBar()->addAction(button);
  }
  refresh_->show();
  auto* f5 = new QShortcut(QKeySequence::Refresh, this);
  connect(f5, &QShortcut::activated, this, [this] { spawn(load(), "reload downloads"); });

  // The list scrolls itself: the page's column holds it at its full height.
  delete body()->takeAt(body()->count() - 1);
  // Spinner, error text, empty state and list share the column, and show() leaves exactly one of
  // them visible.
  spinner_ = new BusySpinner;
  spinner_->setMinimumHeight(240);
  body()->addWidget(spinner_);
  error_label_ = new Label;
  error_label_->setObjectName(QStringLiteral("error"));
  error_label_->setAlignment(Qt::AlignCenter);
  error_label_->setWordWrap(true);
  // The text comes from TDLib's failure message; without a fixed format, Qt could take it for rich
  // text and interpret markup in it.
  error_label_->setTextFormat(Qt::PlainText);
  error_label_->setContentsMargins(24, 48, 24, 24);
  setInk(error_label_, Ink::Hint);
  body()->addWidget(error_label_, 1);
  empty_ = new EmptyState(Icon::Download, strings_.t(u"downloads_empty"), QString(), nullptr, this);
  body()->addWidget(empty_, 1);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("downloads"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setMouseTracking(true);
  list_->viewport()->setAutoFillBackground(false);
  // The model needs a clock even without an account, so the container's stands in then.
  Clock& clock = account_ ? account_->clock() : *container.read(clockProvider);
  model_ = new DownloadListModel(clock, account_, this);
  delegate_ = new DownloadTileDelegate(account_, strings_, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  // Mouse events of an item view arrive at its viewport, so a filter on the list itself would miss
  // the taps.
  list_->viewport()->installEventFilter(this);
  body()->addWidget(list_, 1);
  // Puts the spinner up before the first answer can arrive.
  show();
  spawn(load(), "downloads");
}

DownloadsScreen::~DownloadsScreen() = default;

// isHidden() tells only whether the button itself was hidden; isVisible() would also depend on its
// ancestors, which may not be visible yet while the page is being shown.
void DownloadsScreen::showEvent(QShowEvent* event) {
  SettingsPage::showEvent(event);
  // The close button has decided by now: a panel's first page has no way back.
  appBar()->setBackVisible(close_->isHidden());
}

// True until a list or an error has been stored. A later reload keeps the old content on view
// instead of going back to the spinner.
bool DownloadsScreen::isLoading() const { return !downloads_ && !error_; }

// Tests in the same order as show(): an error wins over a list kept from an earlier read.
QString DownloadsScreen::stateText() const {
  if (error_) return *error_;
  if (downloads_ && downloads_->empty()) return strings_.t(u"downloads_empty");
  return {};
}

// Hides QWidget::show inside this class: it sets the visibility of the children, not of the page.
// It must follow each change of downloads_ or error_.
void DownloadsScreen::show() {
  spinner_->setVisible(isLoading());
  error_label_->setVisible(error_.has_value());
  if (error_) error_label_->setText(*error_);
  const bool loaded = downloads_.has_value() && !error_;
  empty_->setVisible(loaded && downloads_->empty());
  list_->setVisible(loaded && !downloads_->empty());
  bool unfinished = false;
  // One entry with a completeDate of 0 is enough, so dates of 1700 and 0 count as unfinished.
  // Paused downloads count too, which is why the pause and resume buttons appear together. Null
  // entries are skipped.
  for (const auto& download : downloads_ ? *downloads_ : std::vector<std::shared_ptr<const td_api::FileDownload>>{}) {
    unfinished = unfinished || (download && download->completeDate == 0);
  }
  // These depend on downloads_ alone, not on `loaded`: after a failed reload the buttons still act
  // on the earlier list, although the error covers it.
  pauseAll_->setVisible(downloads_ && unfinished);
  resumeAll_->setVisible(downloads_ && unfinished);
  clear_->setVisible(downloads_ && !downloads_->empty());
  if (downloads_) model_->setDownloads(*downloads_);
}

// The local copy of the account keeps it alive if the page is destroyed during the read. A null
// answer becomes an empty list, which ends the loading state. On a TdException downloads_ keeps
// its old value and only error_ is set; other exceptions leave the coroutine.
QCoro::Task<void> DownloadsScreen::load() {
  QPointer<DownloadsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  try {
    auto reading = MediaActions::fileDownloads(*account);
    const auto found = co_await reading;
    if (!isStillShown(self)) co_return;
    downloads_ = found ? found->files : std::vector<std::shared_ptr<const td_api::FileDownload>>{};
    // A list that came after a failed read replaces its message.
    error_.reset();
  } catch (const TdException& failure) {
    if (!isStillShown(self)) co_return;
    error_ = QString::fromStdString(failure.message());
  }
  show();
}

// The outcome of the request is not looked at: the list is read again either way, so a refused
// toggle shows the unchanged state.
QCoro::Task<void> DownloadsScreen::pauseAll(bool paused) {
  QPointer<DownloadsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  auto toggling = guard(this, [&] { return account->send(td_api::ToggleAllDownloadsArePaused(paused)); });
  co_await toggling;
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<void> DownloadsScreen::clearAll() {
  QPointer<DownloadsScreen> self(this);
  auto asking = confirm(this, strings_.t(u"downloads_clear"),
                        {.message = strings_.t(u"downloads_clear_confirm"), .confirmLabel = {}, .destructive = true});
  // The dialog is awaited first, so the second test sees whether the page is still there after the
  // answer.
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  auto clearing = guard(this, [&] { return MediaActions::clearDownloads(*account); });
  co_await clearing;
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

// A running download gives "pause", "remove"; a paused one "resume", "remove"; a completed one
// "share", "remove". An unknown id gives nothing, and openMenu then shows no sheet.
std::vector<QString> DownloadsScreen::menuOf(std::int64_t fileId) const {
  const DownloadRow* row = model_->rowById(fileId);
  if (row == nullptr) return {};
  const DownloadState state = downloadState(*row->download, row->file.get());
  std::vector<QString> entries;
  if (!state.completed) entries.push_back(row->download->isPaused ? QStringLiteral("resume") : QStringLiteral("pause"));
  if (state.completed) entries.push_back(QStringLiteral("share"));
  entries.push_back(QStringLiteral("remove"));
  return entries;
}

// Returns at once while the action runs on. The value is not checked against menuOf; menuAction
// ignores one it does not know.
void DownloadsScreen::runMenu(std::int64_t fileId, const QString& value) {
  spawn(menuAction(fileId, value), "download menu");
}

// True means that opening was started, not that it succeeded. An unfinished download, or a row
// without a local file, gives false.
bool DownloadsScreen::activate(std::int64_t fileId) {
  const DownloadRow* row = model_->rowById(fileId);
  if (row == nullptr || !row->file || !row->file->local) return false;
  if (!downloadState(*row->download, row->file.get()).completed) return false;
  spawn(openLocalFile(this, QString::fromStdString(row->file->local->path)), "open download");
  return true;
}

bool DownloadsScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = list_->indexAt(mouse->position().toPoint());
    if (index.isValid() && mouse->button() == Qt::LeftButton) {
      const std::int64_t fileId = index.data(ListModelBase::IdRole).toLongLong();
      // Both numbers are in viewport coordinates. With a viewport 400 wide and a kMenuWidth of 50,
      // a release at x 350 or beyond opens the menu, and one at 349 opens the file.
      if (mouse->position().x() >= list_->viewport()->width() - DownloadTileDelegate::kMenuWidth) {
        spawn(openMenu(fileId), "download menu");
      } else {
        activate(fileId);
      }
      // The release is consumed even when activate() did nothing, so the view does not handle the
      // same tap again.
      return true;
    }
  }
  return SettingsPage::eventFilter(watched, event);
}

// Carries the file id, not the row, across the wait: a reload may replace the model's rows while
// the sheet is open.
QCoro::Task<void> DownloadsScreen::openMenu(std::int64_t fileId) {
  QPointer<DownloadsScreen> self(this);
  const std::vector<QString> entries = menuOf(fileId);
  if (entries.empty()) co_return;
  auto* sheet = new SheetOptions(QStringLiteral("download_menu"));
  for (const QString& entry : entries) {
    // The last branch catches whatever is left, so a new entry in menuOf needs its own case here
    // or it gets the delete glyph.
    const Icon glyph = entry == u"pause"    ? kPauseGlyph
                       : entry == u"resume" ? kPlayGlyph
                       : entry == u"share"  ? kShareGlyph
                                            : kDeleteGlyph;
    // The entry is the value the sheet returns and also its text key, except that "remove" is
    // labelled with "delete".
    sheet->add(glyph, strings_.t(entry == u"remove" ? u"delete" : QStringView(entry)), entry, entry == u"remove");
  }
  auto choosing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await choosing;
  if (!chosen || !isStillShown(self)) co_return;
  auto acting = menuAction(fileId, *chosen);
  co_await acting;
}

// Takes the value by copy, since runMenu passes a reference that may be gone once this coroutine
// has been suspended.
QCoro::Task<void> DownloadsScreen::menuAction(std::int64_t fileId, QString value) {
  QPointer<DownloadsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  if (value == u"share") {
    // Sharing changes nothing in the list: no reload.
    auto sharing = shareDownloadedFile(this, account, fileId);
    co_await sharing;
    co_return;
  }
  if (value == u"pause" || value == u"resume") {
    const bool paused = value == u"pause";
    auto toggling = guard(this, [&] { return MediaActions::setDownloadPaused(*account, fileId, paused); });
    co_await toggling;
  } else if (value == u"remove") {
    auto removing = guard(this, [&] { return MediaActions::removeDownload(*account, fileId); });
    co_await removing;
  } else {
    co_return;
  }
  // Reached after pause, resume and remove, whether or not the request succeeded, so the row shows
  // the state TDLib really has.
  if (isStillShown(self)) spawn(self->load(), "reload downloads");
}

}  // namespace norvel
