/*
 * Counts the files TDLib keeps, shows them by kind and by chat, and clears the chosen ones. load()
 * fetches the statistics and show() turns them into rows, or into a waiting or error text;
 * showSelection() then draws the ring and the clear button from the ticked kinds. Clearing and new
 * cache limits both end in another load(), so the figures come from a fresh count. The keep-media
 * and cache-size controls follow the settings record instead, through showSettings(). The
 * statistics, the per-kind sums, the selection and the clearing flag are shared by these steps.
 */
#include "app/features/settings/storage_usage_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/core/theme.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <numbers>

namespace norvel {

namespace {

constexpr Icon kFolder = Icon::Folder;
// Side of the square ring widget, in pixels; the size is fixed.
constexpr int kRing = 200;

// A check box in a kind's colour, leading the kind's row.
class KindCheck final : public QWidget {
 public:
  KindCheck(QColor colour, QWidget* parent = nullptr) : QWidget(parent), colour_(colour) {
    setFixedSize(24, 24);
    // The box takes no clicks itself. They pass to the row beneath, whose handler does the
    // toggling.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setOn(bool on) {
    on_ = on;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves a 20 by 20 box inside the 24 by 24 widget.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (on_) {
      p.setPen(Qt::NoPen);
      p.setBrush(colour_);
      p.drawRoundedRect(box, 5, 5);
      paintIcon(p, Icon::Check, box.adjusted(2, 2, -2, -2), themeOf(this).scheme.onPrimary);
    } else {
      p.setPen(QPen(colour_, 2));
      p.setBrush(Qt::NoBrush);
      // A pen 2 wide spreads 1 to each side of its path. Drawing an 18 by 18 path therefore gives
      // an outline with the same 20 by 20 outer size as the filled box, and the box does not jump
      // when toggled.
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }
  }

 private:
  QColor colour_;
  bool on_ = false;
};

// The part of a formatted size before its first blank and the part after its last one.
std::pair<QString, QString> sizeParts(std::int64_t bytes) {
  // A text such as "12.5 MB" gives "12.5" and "MB" for the two lines inside the ring. A text with
  // no blank would come back whole in both parts.
  const QString text = formatFileSize(bytes);
  return {text.section(QLatin1Char(' '), 0, 0), text.section(QLatin1Char(' '), -1)};
}

QLabel* centredLabel(const QString& text, QWidget* parent = nullptr) {
  auto* label = new Label(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  // These labels also show TDLib's error messages, which must not be read as rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// The result is part of other names: "videos" gives the row kind_videos and the text key
// storage_kind_videos. Renaming one here means renaming the texts too.
const char* storageKindName(StorageKind kind) {
  switch (kind) {
    case StorageKind::Documents:
      return "documents";
    case StorageKind::Videos:
      return "videos";
    case StorageKind::Music:
      return "music";
    case StorageKind::Photos:
      return "photos";
    case StorageKind::Voice:
      return "voice";
    case StorageKind::Other:
      break;
  }
  return "other";
}

// Matches TDLib's constructor names exactly. Anything not listed, such as fileTypeSticker, falls
// to Other, so a type this list does not know still counts towards the sums.
StorageKind storageKindOf(std::string_view name) {
  if (name == "fileTypeDocument") return StorageKind::Documents;
  if (name == "fileTypeVideo" || name == "fileTypeVideoNote" || name == "fileTypeVideoStory" ||
      name == "fileTypeAnimation") {
    return StorageKind::Videos;
  }
  if (name == "fileTypeAudio") return StorageKind::Music;
  if (name == "fileTypePhoto" || name == "fileTypePhotoStory") return StorageKind::Photos;
  if (name == "fileTypeVoiceNote") return StorageKind::Voice;
  return StorageKind::Other;
}

// The check box of a row and its segment of the ring both take their colour from here, which is
// what ties them together for the user.
QColor storageKindColour(StorageKind kind) {
  switch (kind) {
    case StorageKind::Documents:
      return tile_colour::blue();
    case StorageKind::Videos:
      return tile_colour::violet();
    case StorageKind::Music:
      return tile_colour::orange();
    case StorageKind::Photos:
      return tile_colour::green();
    case StorageKind::Voice:
      return tile_colour::pink();
    case StorageKind::Other:
      break;
  }
  // This overload of fromRgb ignores the alpha byte, so the grey is opaque even though only three
  // bytes are given.
  return QColor::fromRgb(0x8A99A8);
}

// Adds up the sizes over all chats and collects each distinct file type once per kind. If one chat
// has 30 bytes of fileTypeVideo, another has 20 and a third has 10 of fileTypeAnimation, Videos
// gets a size of 60 and two types. The array is indexed by the enum's value, so the values must
// run from 0 to kStorageKindCount - 1.
std::array<StorageKindSize, kStorageKindCount> storageByKind(const td_api::StorageStatistics& statistics) {
  std::array<StorageKindSize, kStorageKindCount> kinds{};
  // Per kind, the TL names met so far and where each sits in the kind's list.
  std::array<std::map<std::string_view, std::size_t>, kStorageKindCount> seen;
  for (const auto& chat : statistics.byChat) {
    // Null chats, entries and types are skipped and add nothing to any kind.
    if (!chat) continue;
    for (const auto& entry : chat->byFileType) {
      if (!entry || !entry->fileType) continue;
      const std::string_view name = entry->fileType->getConstructor();
      const auto k = static_cast<std::size_t>(storageKindOf(name));
      kinds[k].size += entry->size;
      // The list's present length is the index the type will have if it is new. If the name is
      // already known, emplace changes nothing and returns the earlier index.
      const auto [at, added] = seen[k].emplace(name, kinds[k].types.size());
      if (added) {
        kinds[k].types.push_back(entry->fileType);
      } else {
        // A repeated type replaces the earlier object in its old place, so the list keeps its
        // order and gains no duplicate.
        kinds[k].types[at->second] = entry->fileType;
      }
    }
  }
  return kinds;
}

QString storageShare(std::int64_t size, std::int64_t total) {
  // A total of zero is raised to 1 to avoid dividing by zero, so 0 of 0 gives "0.0%".
  const double whole = static_cast<double>(std::max<std::int64_t>(total, 1));
  const double percent = static_cast<double>(size) * 100.0 / whole;
  // Shares under one percent get a decimal so that small kinds do not all read as zero: 5 of 1000
  // gives "0.5%", while 250 of 1000 gives "25%".
  const bool small = static_cast<double>(size) * 100.0 < whole;
  return QString::number(percent, 'f', small ? 1 : 0) + QLatin1Char('%');
}

// ---- The ring ----

DonutPainter::DonutPainter(QWidget* parent) : QWidget(parent) { setFixedSize(kRing, kRing); }

void DonutPainter::setSegments(std::vector<Segment> segments) {
  segments_ = std::move(segments);
  update();
}

void DonutPainter::setCentre(const QString& number, const QString& unit) {
  number_ = number;
  unit_ = unit;
  update();
}

std::vector<DonutPainter::Arc> DonutPainter::arcs() const {
  double total = 0;
  for (const Segment& s : segments_) total += s.value;
  // Nothing to show is reported as one full circle with an invalid colour, the mark paintEvent()
  // looks for.
  if (total <= 0) return {{0, 2 * std::numbers::pi, QColor()}};
  std::vector<Arc> arcs;
  double angle = 0;
  for (const Segment& s : segments_) {
    const double sweep = s.value / total * 2 * std::numbers::pi;
    if (sweep <= 0) continue;
    // A segment narrower than the gap is held at zero; a negative sweep would be drawn the other
    // way round.
    arcs.push_back({angle, std::max(sweep - kGap, 0.0), s.colour});
    // The angle moves on by the full sweep, not the shortened one. That leaves the gap open and
    // keeps later segments at their true positions.
    angle += sweep;
  }
  return arcs;
}

void DonutPainter::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The pen is centred on the circle's edge, so half the stroke is taken off on each side to keep
  // the ring inside the widget.
  const double side = (std::min(width(), height()) / 2.0 - kStroke / 2) * 2;
  const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
  const std::vector<Arc> drawn = arcs();
  const bool empty = drawn.size() == 1 && !drawn.front().colour.isValid();
  for (const Arc& arc : drawn) {
    QColor colour = arc.colour;
    if (empty) {
      // The empty ring is a faint version of the hint colour, since its arc carries no colour of
      // its own.
      colour = theme.hint;
      colour.setAlphaF(0.25);
    }
    p.setPen(QPen(colour, kStroke, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    if (empty) {
      p.drawEllipse(square);
      continue;
    }
    // Qt counts sixteenths of a degree counter-clockwise from three o'clock.
    const double startDeg = 90.0 - arc.start * 180.0 / std::numbers::pi;
    // The minus sign makes the arc run clockwise. An arc starting at pi/2 with a sweep of pi/2
    // becomes a start of 0 degrees, three o'clock, and a sweep of -90, passed on as -1440
    // sixteenths.
    const double sweepDeg = -arc.sweep * 180.0 / std::numbers::pi;
    p.drawArc(square, static_cast<int>(std::lround(startDeg * 16)), static_cast<int>(std::lround(sweepDeg * 16)));
  }
  const QFont big = theme.font(26, 700);
  const QFont small = theme.font(14);
  const QFontMetricsF bigMetrics(big);
  const QFontMetricsF smallMetrics(small);
  // The number and unit are centred as one block, so the pair sits in the middle although the two
  // fonts differ in height.
  const double block = bigMetrics.height() + smallMetrics.height();
  const double top = (height() - block) / 2;
  p.setFont(big);
  p.setPen(theme.text);
  p.drawText(QRectF(0, top, width(), bigMetrics.height()), Qt::AlignCenter, number_);
  p.setFont(small);
  p.setPen(theme.hint);
  p.drawText(QRectF(0, top + bigMetrics.height(), width(), smallMetrics.height()), Qt::AlignCenter, unit_);
}

// ---- The page ----

StorageUsageScreen::StorageUsageScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"cache_cleaner", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.storage_usage"));
  // Every kind starts out ticked, in the order of the enum.
  for (int k = 0; k < kStorageKindCount; ++k) selected_.push_back(static_cast<StorageKind>(k));

  // The waiting panel and the content take turns: show() makes one visible and hides the other.
  waiting_ = new QWidget;
  auto* waitingColumn = new QVBoxLayout(waiting_);
  waitingColumn->setContentsMargins(24, 80, 24, 24);
  spinner_ = new BusySpinner;
  spinner_->setMinimumHeight(60);
  waitingColumn->addWidget(spinner_);
  stateLabel_ = centredLabel(strings_.t(u"storage_counting"));
  stateLabel_->setObjectName(QStringLiteral("state"));
  setInk(stateLabel_, Ink::Hint);
  waitingColumn->addWidget(stateLabel_);
  appendToPage(body(), waiting_);

  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(0);
  ring_ = new DonutPainter;
  ring_->setObjectName(QStringLiteral("ring"));
  column->addWidget(ring_, 0, Qt::AlignHCenter);
  auto* heading = centredLabel(strings_.t(u"storage_usage"));
  heading->setFont(themeOf(context).font(18, 700));
  heading->setContentsMargins(16, 14, 16, 4);
  setInk(heading, Ink::Text);
  column->addWidget(heading);
  column->addWidget(new GroupHint(strings_, u"storage_cloud_hint"));

  // The rows are made once, one per kind, with no text. show() fills them in and hides those whose
  // kind takes no space.
  std::vector<QWidget*> kindRows;
  for (int k = 0; k < kStorageKindCount; ++k) {
    const auto kind = static_cast<StorageKind>(k);
    auto* row = new SettingsRow(QString(), QString(), SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("kind_") + QLatin1String(storageKindName(kind)));
    // showSelection() casts the leading widget back to KindCheck, so no other type of widget may
    // be put here.
    row->setLeadingWidget(new KindCheck(storageKindColour(kind)));
    row->setTrailingTextStyle(SettingsRow::Tone::Primary);
    row->setHandler([this, kind] { setSelected(kind, !isSelected(kind)); });
    kindRows_[static_cast<std::size_t>(k)] = row;
    kindRows.push_back(row);
  }
  auto* buttonBox = new QWidget;
  auto* buttonLine = new QHBoxLayout(buttonBox);
  buttonLine->setContentsMargins(16, 8, 16, 14);
  clear_ = new QPushButton;
  clear_->setObjectName(QStringLiteral("clear_cache"));
  clear_->setMinimumHeight(48);
  clear_->setCursor(Qt::PointingHandCursor);
  connect(clear_, &QPushButton::clicked, this, [this] { clearSelected(); });
  // The spinner is a child of the button and belongs to no layout; showSelection() sizes it to
  // cover the button.
  clearSpinner_ = new BusySpinner(clear_);
  clearSpinner_->hide();
  buttonLine->addWidget(clear_);
  kindRows.push_back(buttonBox);
  kindGroup_ = new SettingsGroup(QString(), std::move(kindRows));
  column->addWidget(kindGroup_);

  std::vector<QWidget*> keep;
  for (const int days : kKeepDays) {
    auto* row = new SettingsRow(days == 0 ? strings_.t(u"keep_forever")
                                          : strings_.t(u"keep_days", {{QStringLiteral("n"), QString::number(days)}}),
                                QString(), SettingsRow::Trailing::Radio);
    row->setObjectName(QStringLiteral("keep_%1").arg(days));
    // Kept only: TDLib hears of it with the next release of the size slider or the next start.
    row->setHandler([this, days] { container_.notifier(settingsProvider).setKeepMediaDays(days); });
    keepRows_.emplace_back(days, row);
    keep.push_back(row);
  }
  column->addWidget(new SettingsGroup(strings_, u"keep_media", std::move(keep)));

  auto* cache = new QWidget;
  auto* cacheColumn = new QVBoxLayout(cache);
  cacheColumn->setContentsMargins(16, 4, 16, 10);
  auto* labels = new QHBoxLayout;
  for (std::size_t i = 0; i < std::size(kCacheGb); ++i) {
    const int gb = kCacheGb[i];
    auto* label = new Label(gb == 0 ? strings_.t(u"unlimited") : QString::number(gb) + QStringLiteral(" GB"));
    label->setObjectName(QStringLiteral("cache_%1").arg(gb));
    // The outer labels are pushed to the edges and the inner ones centred in their equal shares,
    // to follow the slider's stops below them.
    label->setAlignment(i == 0 ? Qt::AlignLeft : i + 1 == std::size(kCacheGb) ? Qt::AlignRight : Qt::AlignHCenter);
    cacheLabels_.push_back(label);
    labels->addWidget(label, 1);
  }
  cacheColumn->addLayout(labels);
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setObjectName(QStringLiteral("max_cache"));
  // The slider counts positions in kCacheGb, not gigabytes, so its steps are even however far
  // apart the sizes are.
  slider_->setRange(0, static_cast<int>(std::size(kCacheGb)) - 1);
  slider_->setPageStep(1);
  slider_->setTickPosition(QSlider::TicksBelow);
  // The record is written at each stop, also during a drag, so the highlighted label follows the
  // handle.
  connect(slider_, &QSlider::valueChanged, this, [this](int at) {
    container_.notifier(settingsProvider).setMaxCacheGb(kCacheGb[std::clamp(at, 0, 3)]);
    // A drag hands TDLib its last stop once, on release; a key, the wheel or a click beside
    // the handle moves one step and is applied at once.
    if (!slider_->isSliderDown()) spawn(applyLimits(), "cache limits");
  });
  // Applies the last stop of a drag, which the handler above held back while the handle was down.
  connect(slider_, &QSlider::sliderReleased, this, [this] { spawn(applyLimits(), "cache limits"); });
  cacheColumn->addWidget(slider_);
  column->addWidget(new SettingsGroup(strings_, u"max_cache", {cache}));
  column->addWidget(new GroupHint(strings_, u"max_cache_hint"));

  chatGroup_ = new SettingsGroup(strings_, u"storage_by_chat", {});
  chatGroup_->setObjectName(QStringLiteral("storage_by_chat"));
  column->addWidget(chatGroup_);
  // Hidden until the first successful count, because the kinds and chats have nothing to show
  // before that.
  content_->hide();
  appendToPage(body(), content_);

  // Brings the keep-media rows and the slider up to date from the settings record, including when
  // the change was made elsewhere.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    w.watch(settingsProvider);
    showSettings();
  });
  spawn(load(), "storage usage");
}

// Gives null for a kind whose row is hidden, and for every kind while the content is hidden.
// Visibility is tested relative to this page, so the page itself need not be on the screen.
SettingsRow* StorageUsageScreen::kindRow(StorageKind kind) const {
  SettingsRow* row = kindRows_[static_cast<std::size_t>(kind)];
  return row->isVisibleTo(this) ? row : nullptr;
}

bool StorageUsageScreen::isSelected(StorageKind kind) const {
  return std::find(selected_.begin(), selected_.end(), kind) != selected_.end();
}

void StorageUsageScreen::setSelected(StorageKind kind, bool on) {
  // Erasing first keeps a kind from being listed twice, which would count its size twice in
  // clearSelected().
  std::erase(selected_, kind);
  // A kind chosen again goes to the end of the clearing order.
  if (on) selected_.push_back(kind);
  showSelection();
}

SettingsRow* StorageUsageScreen::keepRow(int days) const {
  for (const auto& [d, row] : keepRows_) {
    if (d == days) return row;
  }
  return nullptr;
}

// The label keeps its last text after the panel is hidden, so the text is returned only while the
// panel is in use.
QString StorageUsageScreen::stateText() const { return waiting_->isVisibleTo(this) ? stateLabel_->text() : QString(); }

void StorageUsageScreen::showSettings() {
  const AppSettings settings = container_.read(settingsProvider);
  for (const auto& [days, row] : keepRows_) row->setOn(days == settings.keepMediaDays);
  const auto* found = std::find(std::begin(kCacheGb), std::end(kCacheGb), settings.maxCacheGb);
  // A stored size that is not among the stops puts the slider at the first one. No label is
  // highlighted then, because the labels are compared with the stored size itself.
  const int at = found == std::end(kCacheGb) ? 0 : static_cast<int>(found - std::begin(kCacheGb));
  for (std::size_t i = 0; i < cacheLabels_.size(); ++i) {
    setInk(cacheLabels_[i], kCacheGb[i] == settings.maxCacheGb ? Ink::Primary : Ink::Hint);
  }
  // Without the blocker, moving the slider from here would run its valueChanged handler, which
  // would write the setting back and send the limits to TDLib.
  const QSignalBlocker quiet(slider_);
  slider_->setValue(at);
}

QCoro::Task<void> StorageUsageScreen::load() {
  // Turns null if the page is destroyed during the count; tested before the members are used
  // again.
  QPointer<StorageUsageScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  try {
    auto reading = SettingsActions::storageStatsByChat(*account);
    auto statistics = co_await reading;
    // An empty answer leaves the page as it was, with no error shown.
    if (!isStillShown(self) || !statistics) co_return;
    statistics_ = std::move(statistics);
    // A count that succeeds after a failed one shows the page again.
    error_.reset();
  } catch (const TdException& failure) {
    if (!isStillShown(self)) co_return;
    // The older statistics are kept, but show() gives the error precedence until a later count
    // succeeds.
    error_ = QString::fromStdString(failure.message());
  }
  show();
}

// Hides QWidget's function of the same name: a plain call inside this class fills the page and
// does not make the page itself visible.
void StorageUsageScreen::show() {
  if (error_ || !statistics_) {
    // An error stops the spinner and takes the place of the counting text.
    spinner_->setVisible(!error_);
    stateLabel_->setText(error_ ? *error_ : strings_.t(u"storage_counting"));
    waiting_->show();
    content_->hide();
    return;
  }
  waiting_->hide();
  // Has to be set before showSelection() runs, since that function and clearSelected() read the
  // sizes and types from here.
  kinds_ = storageByKind(*statistics_);
  // TDLib's overall size, not a sum of the kinds, is the base of the percentages.
  const std::int64_t total = statistics_->size;
  const auto [number, unit] = sizeParts(total);
  ring_->setCentre(number, unit);
  for (int k = 0; k < kStorageKindCount; ++k) {
    const auto kind = static_cast<StorageKind>(k);
    const StorageKindSize& summary = kinds_[static_cast<std::size_t>(k)];
    SettingsRow* row = kindRows_[static_cast<std::size_t>(k)];
    row->setTitle(strings_.t(QString(QStringLiteral("storage_kind_") + QLatin1String(storageKindName(kind)))) +
                  QStringLiteral("  ") + storageShare(summary.size, total));
    row->setTrailingText(formatFileSize(summary.size));
    // A hidden kind stays selected but has no size, so it adds nothing to the ring or to the
    // amount on the button.
    row->setVisible(summary.size > 0);
  }

  // This runs after every count, so the rows of the previous one are taken out first.
  for (const auto& [id, row] : chatRows_) chatGroup_->removeChild(row);
  chatRows_.clear();
  std::vector<std::shared_ptr<const td_api::StorageStatisticsByChat>> chats;
  for (const auto& chat : statistics_->byChat) {
    if (chat && chat->size > 0) chats.push_back(chat);
  }
  // Largest first. The stable sort leaves chats of equal size in the order TDLib gave them.
  std::stable_sort(chats.begin(), chats.end(), [](const auto& a, const auto& b) { return a->size > b->size; });
  // Cut after sorting, so the chats dropped are the smallest.
  if (chats.size() > static_cast<std::size_t>(kListedChats)) chats.resize(kListedChats);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  for (const auto& chat : chats) {
    const std::int64_t chatId = chat->chatId;
    // The chat may be missing from the account's cache. The title then falls back to the bare id.
    const auto cached = account && chatId != 0 ? account->chats.value(chatId) : nullptr;
    QString title;
    if (chatId == 0) {
      title = strings_.t(u"storage_kind_other");
    } else if (account && chatId == account->myId().value()) {
      title = strings_.t(u"saved_messages");
    } else if (cached) {
      title = chatTitle(*cached, TelegramAccountLookup(*account), strings_);
    } else {
      title = QString::number(chatId);
    }
    auto* row = new SettingsRow(title, QString(), SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("chat_%1").arg(chatId));
    row->setTitleElided(true);
    row->setTrailingText(formatFileSize(chat->size));
    row->setTrailingTextStyle(SettingsRow::Tone::Primary);
    if (chatId == 0) {
      row->setLeading(kFolder, SettingsRow::Tone::Hint);
      // The entry with id 0 stands for no single chat. It gets no handler, and the plain arrow
      // shows that it cannot be tapped.
      row->setCursor(Qt::ArrowCursor);
    } else {
      row->setLeadingWidget(new ChatAvatar(container_, chatId, 40, false));
      // Composed now, so that the question names the size the row shows.
      const QString what = (cached ? QString::fromStdString(cached->title) : QString()) + QStringLiteral(" · ") +
                           formatFileSize(chat->size);
      row->setHandler([this, chatId, what] {
        // The chat rows stay enabled during a clearing, unlike the button, so a tap has to be
        // turned away here.
        if (clearing_) return;
        spawn(clear({}, what, {chatId}), "clear chat cache");
      });
    }
    chatGroup_->insertChild(chatGroup_->childCount(), row);
    chatRows_.emplace_back(chatId, row);
  }
  chatGroup_->setVisible(!chatRows_.empty());
  content_->show();
  // Comes last because it needs the new kinds and statistics.
  showSelection();
}

// Redraws what depends on the ticks. With a total of 1000 and only Photos at 300 and Music at 100
// ticked, the segments are 0.3 and 0.1; the ring scales them up to three quarters and one quarter,
// and the button shows 400.
void StorageUsageScreen::showSelection() {
  if (!statistics_) return;
  const double total = static_cast<double>(std::max<std::int64_t>(statistics_->size, 1));
  std::vector<DonutPainter::Segment> segments;
  std::int64_t selectedTotal = 0;
  for (int k = 0; k < kStorageKindCount; ++k) {
    const auto kind = static_cast<StorageKind>(k);
    const bool on = isSelected(kind);
    // Set before the skip below, so that a kind just deselected loses its tick.
    static_cast<KindCheck*>(kindRows_[static_cast<std::size_t>(k)]->leadingWidget())->setOn(on);
    if (!on) continue;
    const std::int64_t size = kinds_[static_cast<std::size_t>(k)].size;
    selectedTotal += size;
    segments.push_back({static_cast<double>(size) / total, storageKindColour(kind)});
  }
  ring_->setSegments(std::move(segments));
  // The button may have been resized since the last call, so the spinner is fitted to it again.
  clearSpinner_->setGeometry(clear_->rect());
  clearSpinner_->setVisible(clearing_);
  // The text gives way to the spinner while a clearing runs.
  clear_->setText(clearing_ ? QString()
                            : strings_.t(u"clear_cache") + QStringLiteral("  ") + formatFileSize(selectedTotal));
  // Disabled during a clearing to prevent a second one, and when the ticked kinds hold nothing.
  clear_->setEnabled(!clearing_ && selectedTotal > 0);
}

// Gathers the file types in the order the kinds were ticked. Each type belongs to one kind, so
// none appears twice. No chat ids are passed, since this choice is by kind and not by chat.
void StorageUsageScreen::clearSelected() {
  std::vector<std::shared_ptr<const td_api::FileType>> types;
  std::int64_t selectedTotal = 0;
  for (const StorageKind kind : selected_) {
    const StorageKindSize& summary = kinds_[static_cast<std::size_t>(kind)];
    selectedTotal += summary.size;
    types.insert(types.end(), summary.types.begin(), summary.types.end());
  }
  spawn(clear(std::move(types), formatFileSize(selectedTotal), {}), "clear cache");
}

// Asks first, clears, then counts again. The arguments are taken by value because they must
// survive the waits, and the request refers to them in the coroutine's frame.
QCoro::Task<void> StorageUsageScreen::clear(std::vector<std::shared_ptr<const td_api::FileType>> types, QString what,
                                            std::vector<std::int64_t> chatIds) {
  QPointer<StorageUsageScreen> self(this);
  auto asking = confirm(this, strings_.t(u"clear_cache"),
                        {.message = strings_.t(u"clear_cache_what", {{QStringLiteral("what"), what}}),
                         .confirmLabel = {},
                         .destructive = true});
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  // Raised only once the answer is yes and an account is ready, so the early returns above cannot
  // leave the page locked.
  clearing_ = true;
  showSelection();
  auto clearing = guard(this, [&] { return SettingsActions::clearCache(*account, chatIds, types); });
  const auto cleared = co_await clearing;
  // If the page is gone, its flag must not be written.
  if (!isStillShown(self)) co_return;
  clearing_ = false;
  showSelection();
  // Counts again even after a failure, as part of the files may have been removed.
  auto reloading = load();
  co_await reloading;
  // The success message waits for the new count, so it appears beside the new figures.
  if (cleared && isStillShown(self)) showToast(self, strings_.t(u"cache_cleared"));
}

QCoro::Task<void> StorageUsageScreen::applyLimits() {
  QPointer<StorageUsageScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  // Reads the record and not the controls, so both limits are sent together and a keep-media
  // choice made earlier goes along with the new cache size.
  const AppSettings settings = container_.read(settingsProvider);
  try {
    auto applying = SettingsActions::applyCacheLimits(*account, settings.keepMediaDays, settings.maxCacheGb);
    co_await applying;
  } catch (const TdException& failure) {
    // A failure is only logged. The chosen limits stay in the settings record, and no new count is
    // made.
    debugLog("cache limit failed: " + failure.message());
    co_return;
  }
  if (!isStillShown(self)) co_return;
  // Applying the limits can delete files, so the figures are counted again.
  auto reloading = load();
  co_await reloading;
}

}  // namespace norvel
