#include "app/features/settings/file_guard_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/file_guard.h"
#include "app/state/file_guard_journal.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/text_follow.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kJournalShown = 30;

// The short time of a journal entry in the language of the texts.
QString entryTime(std::int64_t unixSeconds, const QString& language) {
  const QDateTime when = QDateTime::fromSecsSinceEpoch(unixSeconds);
  return QLocale(language).toString(when, QLocale::ShortFormat);
}

class ShieldMark final : public QWidget {
 public:
  ShieldMark() { setFixedSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintIcon(p, Icon::Shield, QRectF(rect()), themeOf(this).scheme.primary);
  }
};

}  // namespace

FileGuardScreen::FileGuardScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"file_guard", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.fileGuard"));
  const Theme& theme = themeOf(context);
  QWidget* column = body()->parentWidget();
  int at = 0;
  auto add = [&](QWidget* w) { body()->insertWidget(at++, w); };

  auto* header = new QWidget(column);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 12, 16, 12);
  headerRow->setSpacing(14);
  headerRow->addWidget(new ShieldMark, 0, Qt::AlignTop);
  auto* hint = new Label(strings_.t(u"file_guard_hint"), header);
  followText(hint, u"file_guard_hint");
  hint->setWordWrap(true);
  hint->setFont(theme.font(14));
  setInk(hint, Ink::Text);
  headerRow->addWidget(hint, 1);
  add(new SettingsGroup(QString(), {header}, column));

  enabled_ = new SettingsRow(strings_, u"file_guard_enabled", nullptr, SettingsRow::Trailing::Switch);
  enabled_->setHandler([this] { store([](FileGuardSettings& s) { s.enabled = !s.enabled; }); });
  autoDelete_ =
      new SettingsRow(strings_, u"file_guard_delete", u"file_guard_delete_hint", SettingsRow::Trailing::Switch);
  autoDelete_->setHandler([this] { store([](FileGuardSettings& s) { s.autoDelete = !s.autoDelete; }); });
  add(new SettingsGroup(QString(), {enabled_, autoDelete_}, column));

  std::vector<QWidget*> kinds;
  for (const auto& [category, extensions] : fileGuardCategories()) {
    auto* box =
        new SettingsRow(strings_, QString(u"file_guard_kind_" + category), nullptr, SettingsRow::Trailing::Check);
    box->setHandler([this, category = category] {
      store([&category](FileGuardSettings& s) {
        if (!s.categories.removeAll(category)) s.categories.append(category);
      });
    });
    kinds_.emplace_back(category, box);
    kinds.push_back(box);
  }
  custom_ = new SettingsRow(strings_, u"file_guard_custom", nullptr, SettingsRow::Trailing::Chevron);
  custom_->setHandler([this] { spawn(changeCustom(), "file guard custom types"); });
  kinds.push_back(custom_);
  add(new SettingsGroup(strings_, u"file_guard_types", kinds, column));

  journalEmpty_ = cardText(strings_.t(u"file_guard_log_empty"), this);
  followText(journalEmpty_, u"file_guard_log_empty");
  clear_ = new SettingsRow(strings_, u"file_guard_clear", nullptr, SettingsRow::Trailing::None);
  clear_->setHandler([this] { container_.notifier(blockedFilesProvider).clear(); });
  journalGroup_ = new SettingsGroup(strings_, u"file_guard_log", {journalEmpty_, clear_}, column);
  add(journalGroup_);
  add(new GroupHint(strings_, u"file_guard_note", column));

  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    const FileGuardSettings settings = w.watch(settingsProvider).fileGuard;
    show(settings, w.watch(blockedFilesProvider));
  });
}

void FileGuardScreen::rereadTexts(const Strings& strings) {
  strings_ = strings;
  watch_->updateNow();
}

void FileGuardScreen::store(const std::function<void(FileGuardSettings&)>& change) {
  // The settings as stored now, not as the rows last showed them.
  FileGuardSettings next = container_.read(settingsProvider).fileGuard;
  change(next);
  container_.notifier(settingsProvider).setFileGuard(next);
}

void FileGuardScreen::show(const FileGuardSettings& settings, const std::vector<BlockedFileEntry>& journal) {
  enabled_->setOn(settings.enabled);
  autoDelete_->setOn(settings.autoDelete);
  autoDelete_->setEnabled(settings.enabled);
  for (const auto& [category, box] : kinds_) {
    box->setOn(settings.categories.contains(category));
    box->setEnabled(settings.enabled);
  }
  QStringList custom = settings.customExtensions;
  std::sort(custom.begin(), custom.end());
  QStringList dotted;
  for (const QString& e : custom) dotted.append(u'.' + e);
  custom_->setSubtitle(dotted.isEmpty() ? strings_.t(u"file_guard_custom_none") : dotted.join(QStringLiteral(", ")));
  custom_->setEnabled(settings.enabled);

  const std::size_t shown = std::min<std::size_t>(journal.size(), kJournalShown);
  while (entries_.size() > shown) {
    journalGroup_->removeChild(entries_.back());
    entries_.pop_back();
  }
  while (entries_.size() < shown) {
    auto* row = new SettingsRow(QString(), QString(), SettingsRow::Trailing::None);
    row->setLeading(Icon::Warning, SettingsRow::Tone::Error);
    row->setCursor(Qt::ArrowCursor);
    journalGroup_->insertChild(static_cast<int>(entries_.size()), row);
    entries_.push_back(row);
  }
  for (std::size_t i = 0; i < shown; ++i) {
    const BlockedFileEntry& e = journal[i];
    entries_[i]->setTitle(visibleFileName(e.fileName));
    entries_[i]->setSubtitle(e.chatName + QStringLiteral(" · ") + entryTime(e.date, strings_.languageCode()) +
                             QStringLiteral(" · ") +
                             strings_.t(e.deleted ? u"file_guard_deleted" : u"file_guard_hidden"));
  }
  journalEmpty_->setVisible(journal.empty());
  clear_->setVisible(!journal.empty());
  journalGroup_->setTitle(strings_.t(u"file_guard_log") + QStringLiteral(" (") + QString::number(journal.size()) +
                          u')');
}

QCoro::Task<void> FileGuardScreen::changeCustom() {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  const FileGuardSettings current = container.read(settingsProvider).fileGuard;
  auto editing = editCustom(this, current.customExtensions);
  const std::optional<QStringList> chosen = co_await editing;
  if (!chosen || !isStillShown(self)) co_return;
  FileGuardSettings next = container.read(settingsProvider).fileGuard;
  next.customExtensions = *chosen;
  container.notifier(settingsProvider).setFileGuard(next);
}

QCoro::Task<std::optional<QStringList>> FileGuardScreen::editCustom(const QWidget* context, QStringList extensions) {
  const Strings strings = stringsOf(context);
  std::sort(extensions.begin(), extensions.end());
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("norvel.customExtensions"));
  field->setPlaceholderText(strings.t(u"file_guard_custom_hint"));
  field->setText(extensions.join(QStringLiteral(", ")));
  auto* card = new DialogCard(context, strings.t(u"file_guard_custom"), QString(), field);
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card); });
  card->addButton(strings.t(u"save"), [card, field] { Navigator::close(card, field->text()); });
  QObject::connect(field, &QLineEdit::returnPressed, card, [card, field] { Navigator::close(card, field->text()); });
  QMetaObject::invokeMethod(
      field, [field] { field->setFocus(); }, Qt::QueuedConnection);
  auto shown = showDialog<QString>(context, card);
  const std::optional<QString> text = co_await shown;
  if (!text) co_return std::nullopt;
  co_return parseCustomExtensions(*text);
}

}  // namespace norvel
