#include "app/features/settings/file_guard_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/file_guard.h"
#include "app/state/file_guard_journal.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/view_watch.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

using protection_ui::Row;

namespace {

constexpr int kJournalShown = 30;

QString css(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The short time of a journal entry in the language of the texts.
QString entryTime(std::int64_t unixSeconds, const QString& language) {
  const QDateTime when = QDateTime::fromSecsSinceEpoch(unixSeconds);
  return QLocale(language).toString(when, QLocale::ShortFormat);
}

class ShieldMark final : public QWidget {
 public:
  explicit ShieldMark(QColor colour) : colour_(colour) { setFixedSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = width();
    QPainterPath shield;
    shield.moveTo(s * 0.5, s * 0.04);
    shield.lineTo(s * 0.9, s * 0.2);
    shield.cubicTo(s * 0.9, s * 0.62, s * 0.72, s * 0.84, s * 0.5, s * 0.97);
    shield.cubicTo(s * 0.28, s * 0.84, s * 0.1, s * 0.62, s * 0.1, s * 0.2);
    shield.closeSubpath();
    p.fillPath(shield, colour_);
    p.setPen(QPen(Qt::white, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(s * 0.32, s * 0.5), QPointF(s * 0.46, s * 0.64));
    p.drawLine(QPointF(s * 0.46, s * 0.64), QPointF(s * 0.7, s * 0.38));
  }

 private:
  QColor colour_;
};

}  // namespace

FileGuardScreen::FileGuardScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(stringsOf(context).t(u"file_guard"), context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.fileGuard"));
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    const FileGuardSettings settings = w.watch(settingsProvider).fileGuard;
    const std::vector<BlockedFileEntry> journal = w.watch(blockedFilesProvider);
    rebuild(settings, static_cast<int>(journal.size()));
  });
}

void FileGuardScreen::rebuild(const FileGuardSettings& settings, int journalSize) {
  if (AppScope::of(this) == nullptr) return;  // not in a window yet: built when shown
  clearBody();
  int at = 0;
  QWidget* column = body()->parentWidget();
  auto add = [&](QWidget* w) { body()->insertWidget(at++, w); };
  const Theme& theme = themeOf(this);
  auto store = [this](FileGuardSettings next) { container_.notifier(settingsProvider).setFileGuard(next); };

  auto* header = new QWidget(column);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 12, 16, 12);
  headerRow->setSpacing(14);
  headerRow->addWidget(new ShieldMark(theme.scheme.primary), 0, Qt::AlignTop);
  auto* hint = new QLabel(strings_.t(u"file_guard_hint"), header);
  hint->setWordWrap(true);
  hint->setFont(theme.font(14));
  hint->setStyleSheet(QStringLiteral("color: %1;").arg(css(theme.text)));
  headerRow->addWidget(hint, 1);
  add(new SettingsGroup(QString(), {header}, column));

  auto* enabled = new Row(strings_.t(u"file_guard_enabled"), QString(), Row::Trailing::Switch);
  enabled->setOn(settings.enabled);
  enabled->setHandler([store, settings] {
    FileGuardSettings next = settings;
    next.enabled = !settings.enabled;
    store(next);
  });
  auto* autoDelete =
      new Row(strings_.t(u"file_guard_delete"), strings_.t(u"file_guard_delete_hint"), Row::Trailing::Switch);
  autoDelete->setOn(settings.autoDelete);
  autoDelete->setEnabled(settings.enabled);
  autoDelete->setHandler([store, settings] {
    FileGuardSettings next = settings;
    next.autoDelete = !settings.autoDelete;
    store(next);
  });
  add(new SettingsGroup(QString(), {enabled, autoDelete}, column));

  std::vector<QWidget*> kinds;
  for (const auto& [category, extensions] : fileGuardCategories()) {
    auto* box = new Row(strings_.t(QString(u"file_guard_kind_" + category)), QString(), Row::Trailing::Check);
    const bool ticked = settings.categories.contains(category);
    box->setOn(ticked);
    box->setEnabled(settings.enabled);
    box->setHandler([store, settings, category = category, ticked] {
      FileGuardSettings next = settings;
      if (ticked) {
        next.categories.removeAll(category);
      } else {
        next.categories.append(category);
      }
      store(next);
    });
    kinds.push_back(box);
  }
  QStringList custom = settings.customExtensions;
  std::sort(custom.begin(), custom.end());
  QStringList dotted;
  for (const QString& e : custom) dotted.append(u'.' + e);
  auto* customRow =
      new Row(strings_.t(u"file_guard_custom"),
              dotted.isEmpty() ? strings_.t(u"file_guard_custom_none") : dotted.join(QStringLiteral(", ")),
              Row::Trailing::Chevron);
  customRow->setEnabled(settings.enabled);
  customRow->setHandler([this] { spawn(changeCustom(), "file guard custom types"); });
  kinds.push_back(customRow);
  add(new SettingsGroup(strings_.t(u"file_guard_types"), kinds, column));

  const std::vector<BlockedFileEntry> journal = container_.read(blockedFilesProvider);
  std::vector<QWidget*> entries;
  if (journal.empty()) {
    entries.push_back(protection_ui::cardText(strings_.t(u"file_guard_log_empty"), this));
  } else {
    const std::size_t shown = std::min<std::size_t>(journal.size(), kJournalShown);
    for (std::size_t i = 0; i < shown; ++i) {
      const BlockedFileEntry& e = journal[i];
      const QString line = e.chatName + QStringLiteral(" · ") + entryTime(e.date, strings_.languageCode()) +
                           QStringLiteral(" · ") + strings_.t(e.deleted ? u"file_guard_deleted" : u"file_guard_hidden");
      auto* row = new Row(e.fileName, line, Row::Trailing::None);
      row->setLeading(Row::Leading::Warning, true);
      row->setCursor(Qt::ArrowCursor);
      entries.push_back(row);
    }
    auto* clear = new Row(strings_.t(u"file_guard_clear"), QString(), Row::Trailing::None);
    clear->setHandler([this] { container_.notifier(blockedFilesProvider).clear(); });
    entries.push_back(clear);
  }
  add(new SettingsGroup(strings_.t(u"file_guard_log") + QStringLiteral(" (") + QString::number(journalSize) + u')',
                        entries, column));
  add(new GroupHint(strings_.t(u"file_guard_note"), column));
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

void FileGuardScreen::showEvent(QShowEvent* event) {
  SettingsPage::showEvent(event);
  // Built in the window's theme once the page is in it.
  watch_->updateNow();
}

}  // namespace norvel
