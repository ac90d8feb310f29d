/*
 * Builds the page of Norvel's own options and the dialog that picks a font. Control runs in a
 * loop: a tap writes to the settings record through SettingsNotifier or a coroutine, and the
 * ViewWatch made at the end of the constructor passes the record back to showSettings, which
 * brings the rows up to date. The font dialog and the font row draw through the same static
 * fontOfFamily, so a family looks alike in both. Coroutines copy what they need out of the page
 * before they wait, because the page can be closed while a dialog is open.
 */
#include "app/features/settings/norvel_settings_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/font_choice.h"
#include "app/features/home/ghost_mode_button.h"
#include "app/features/home/hidden_chats_screen.h"
#include "app/features/home/home_drawer.h"
#include "app/state/app_settings.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "app/widgets/widget_search.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

// Logical pixels to Qt's points (1/72 inch at 96 logical pixels per inch).
constexpr double kPointsPerPixel = 0.75;
// Sizes are in logical pixels at text scale 1; fontOfFamily turns them into points.
constexpr double kFontRowLabelSize = 15;
constexpr double kChoiceLabelSize = 17;
constexpr double kChoiceSampleSize = 14;
constexpr int kInset = 16;

// One choice of the font dialog: a radio ring, the label and under it the sample, both in the
// choice's own font.
class FontChoiceRow final : public QAbstractButton {
 public:
  // Checkable, so that the QButtonGroup in _pickFont can keep a single row marked. The Fixed
  // policy holds the row at the height of sizeHint, while the width follows the dialog.
  FontChoiceRow(QString family, QString label, QWidget* parent)
      : QAbstractButton(parent), family_(std::move(family)), label_(std::move(label)) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  const QString& family() const { return family_; }

  // Measured with the choice's own fonts, so a family with tall letters gets a taller row. The
  // height is both lines, 2 pixels between them and 20 to spare, rounded up: 20.4 + 16.9 + 22 =
  // 59.3 gives 60, or 62 when the text scale is above 1.
  QSize sizeHint() const override {
    const Theme& theme = themeOf(this);
    const double label = QFontMetricsF(choiceFont(kChoiceLabelSize, 500)).height();
    const double sample = QFontMetricsF(choiceFont(kChoiceSampleSize, 400)).height();
    return {280, static_cast<int>(std::ceil(label + sample + 2 + 20)) + (theme.textScale > 1 ? 2 : 0)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (underMouse()) p.fillRect(rect(), withOpacity(theme.text, 0.05));
    // The ring has a radius of 9, so its left edge lies exactly at the inset and its centre at x =
    // 25.
    const QPointF centre(kInset + 9, height() / 2.0);
    p.setPen(QPen(isChecked() ? theme.scheme.primary : withOpacity(theme.hint, 0.6), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 9, 9);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme.scheme.primary);
      p.drawEllipse(centre, 5, 5);
    }
    // Inset, ring diameter and gap: the text starts at x = 50. It must follow the ring if that
    // changes size.
    const double left = kInset + 18 + 16;
    const double room = std::max(0.0, width() - left - kInset);
    const QFont labelFont = choiceFont(kChoiceLabelSize, 500);
    const QFont sampleFont = choiceFont(kChoiceSampleSize, 400);
    const QFontMetricsF labelMetrics(labelFont);
    const QFontMetricsF sampleMetrics(sampleFont);
    // Centres the label, the 2 pixel gap and the sample as one block; sizeHint uses the same gap.
    const double top = (height() - labelMetrics.height() - 2 - sampleMetrics.height()) / 2.0;
    p.setFont(labelFont);
    p.setPen(theme.text);
    p.drawText(QRectF(left, top, room, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               labelMetrics.elidedText(label_, Qt::ElideRight, room));
    p.setFont(sampleFont);
    p.setPen(theme.hint);
    // The sample mixes Latin letters, Cyrillic letters and digits, so a family that covers just
    // one of them shows it here.
    p.drawText(QRectF(left, top + labelMetrics.height() + 2, room, sampleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               sampleMetrics.elidedText(QStringLiteral("Salom! Привет! 123"), Qt::ElideRight, room));
  }
  // The hover tint in paintEvent depends on underMouse(), so entering and leaving both have to ask
  // for a repaint.
  void enterEvent(QEnterEvent* event) override {
    update();
    QAbstractButton::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    update();
    QAbstractButton::leaveEvent(event);
  }

 private:
  QFont choiceFont(double size, int weight) const {
    return NorvelSettingsScreen::fontOfFamily(family_, size, weight, themeOf(this).textScale);
  }

  QString family_;
  QString label_;
};

// Takes the account by value: the coroutine's copy keeps it alive while the request is under way.
// Without an account it does nothing, and a failure goes to the debug log instead of the caller,
// so reset() can still finish with its toast.
QCoro::Task<void> sendOnline(std::shared_ptr<TelegramAccount> account, bool online) {
  if (!account) co_return;
  try {
    auto sending = account->setOnline(online);
    co_await sending;
  } catch (...) {
    debugLog("set online failed: " + failureText(std::current_exception()));
  }
}

}  // namespace

// The font row: the label of the current family on the right, in the primary colour and in
// that family.
class NorvelSettingsScreen::FontRow final : public SettingsRow {
 public:
  // Asks the base row for no subtitle and no trailing element, because paintEvent puts the label
  // at that end.
  FontRow(const QString& title, QWidget* parent = nullptr) : SettingsRow(title, QString(), Trailing::None, parent) {}
  void setFamily(const QString& family, const QString& label) {
    family_ = family;
    label_ = label;
    update();
  }
  const QString& label() const { return label_; }

 protected:
  // The base row paints first and the label goes on top, kept to the right half less the inset: in
  // a row 400 wide it spans 200 to 384. A longer label is elided rather than run into the left
  // half.
  void paintEvent(QPaintEvent* event) override {
    SettingsRow::paintEvent(event);
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = fontOfFamily(family_, kFontRowLabelSize, 400, theme.textScale);
    const QFontMetricsF metrics(font);
    const double room = std::max(0.0, width() / 2.0 - kInset);
    p.setFont(font);
    p.setPen(isEnabled() ? theme.scheme.primary : withOpacity(theme.scheme.primary, 0.38));
    p.drawText(QRectF(width() / 2.0, 0, room, height()), Qt::AlignRight | Qt::AlignVCenter,
               metrics.elidedText(label_, Qt::ElideRight, room));
  }

 private:
  QString family_;
  QString label_;
};

// A family's position is also the id of its radio button in _pickFont, while the settings store
// the name. Reordering therefore changes the dialog but not what a stored choice means. The static
// list lets callers keep the reference.
const QStringList& NorvelSettingsScreen::fontFamilies() {
  static const QStringList families = {QString(),
                                       QStringLiteral("sans-serif-light"),
                                       QStringLiteral("sans-serif-medium"),
                                       QStringLiteral("sans-serif-condensed"),
                                       QStringLiteral("serif"),
                                       QStringLiteral("monospace"),
                                       QStringLiteral("casual"),
                                       QStringLiteral("cursive")};
  return families;
}

QString NorvelSettingsScreen::_fontLabel(const QString& family, const Strings& strings) {
  if (family.isEmpty()) return strings.t(u"font_default");
  // Works on a copy, since replace() edits in place: "sans-serif-light" becomes the key
  // "font_sans_serif_light". A family added to the list needs a text under such a key.
  const QString key = QStringLiteral("font_") + QString(family).replace(u'-', u'_');
  return strings.t(key);
}

QFont NorvelSettingsScreen::fontOfFamily(const QString& family, double size, int weight, double textScale) {
  // The platform's font, not the program's: the default choice shows the default font whatever
  // is chosen now.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // At text scale 1 a size of 17 gives 12.75 points. The floor of 1 is there because QFont accepts
  // only sizes above zero.
  font.setPointSizeF(std::max(1.0, size * textScale * kPointsPerPixel));
  font.setWeight(static_cast<QFont::Weight>(weight));
  // Comes last, so the family's look is applied to a font that already has its size and weight.
  applyFontChoice(font, family);
  return font;
}

// `current` is taken by value, as a coroutine may outlive its caller's string. Past the wait only
// the answer and the static family list are used, so `context` may be gone by then.
QCoro::Task<std::optional<QString>> NorvelSettingsScreen::_pickFont(const QWidget* context, QString current) {
  const Strings strings = stringsOf(context);
  auto* rows = new QWidget;
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* group = new QButtonGroup(rows);
  auto* card = new DialogCard(context, strings.t(u"font"), {}, rows);
  const QStringList& families = fontFamilies();
  for (int i = 0; i < families.size(); ++i) {
    auto* row = new FontChoiceRow(families[i], _fontLabel(families[i], strings), rows);
    row->setObjectName(QStringLiteral("font%1").arg(i));
    // A stored name that is not in the list leaves all rows unmarked.
    row->setChecked(families[i] == current);
    group->addButton(row, i);
    column->addWidget(row);
  }
  // idClicked reports clicks, not changes of the mark: setChecked above cannot close the dialog,
  // and a click on the row already marked closes it with the same choice.
  QObject::connect(group, &QButtonGroup::idClicked, card, [card](int id) { Navigator::close(card, id); });
  auto shown = showDialog<int>(context, card);
  const std::optional<int> chosen = co_await shown;
  // Nothing comes back when the dialog is dismissed; the range check keeps the index valid for the
  // lookup below.
  if (!chosen || *chosen < 0 || *chosen >= families.size()) co_return std::nullopt;
  co_return families[*chosen];
}

NorvelSettingsScreen::NorvelSettingsScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"norvel_settings", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.norvelSettings"));
  QWidget* column = body()->parentWidget();
  // The running index puts the groups in the order of the calls, ahead of anything the page's
  // layout already holds.
  int at = 0;
  auto add = [&](QWidget* w) { body()->insertWidget(at++, w); };
  using Setter = void (SettingsNotifier::*)(bool);
  // One table line per switch. `read` serves twice, to show the option and to find the value to
  // flip; the lambdas in the tables capture nothing, so they convert to plain function pointers.
  struct Entry {
    const char16_t* title;
    const char16_t* hint;
    bool (*read)(const AppSettings&);
    Setter set;
  };
  auto switchRow = [this](const Entry& e) {
    auto* row = new SettingsRow(strings_, e.title, e.hint, SettingsRow::Trailing::Switch);
    row->setObjectName(QString::fromUtf16(e.title));
    // Copies the two pointers out of the entry, because the tables are locals of the constructor
    // and gone by the time of a tap.
    row->setHandler([this, read = e.read, set = e.set] {
      // The record as stored now, not as the row last showed it.
      SettingsNotifier& notifier = container_.notifier(settingsProvider);
      (notifier.*set)(!read(container_.read(settingsProvider)));
    });
    // Registration is what makes the switch follow the record: showSettings sets only the rows
    // listed here.
    switches_.push_back({row, e.read});
    return row;
  };

  hidden_ = new SettingsRow(strings_, u"hidden_chats", nullptr, SettingsRow::Trailing::Chevron);
  hidden_->setObjectName(QStringLiteral("hidden_chats"));
  hidden_->setHandler([this] { spawn(openHiddenChats(), "norvel settings hidden chats"); });
  // Made by hand rather than by switchRow: setGhostMode is a task that takes the container, not a
  // setter of SettingsNotifier. So it also has to be put into switches_ by hand.
  auto* ghost = new SettingsRow(strings_, u"ghost_mode", u"ghost_mode_hint", SettingsRow::Trailing::Switch);
  ghost->setObjectName(QStringLiteral("ghost_mode"));
  ghost->setHandler([this] { spawn(setGhostMode(container_, !container_.read(settingsProvider).ghostMode), "ghost mode"); });
  switches_.push_back({ghost, [](const AppSettings& s) { return s.ghostMode; }});
  add(new SettingsGroup(strings_, u"privacy", {hidden_, ghost}, column));

  const Entry confirmations[] = {
      {u"confirm_sticker", nullptr, [](const AppSettings& s) { return s.confirmSticker; },
       &SettingsNotifier::setConfirmSticker},
      {u"confirm_voice", nullptr, [](const AppSettings& s) { return s.confirmVoice; },
       &SettingsNotifier::setConfirmVoice},
      {u"confirm_gif", nullptr, [](const AppSettings& s) { return s.confirmGif; }, &SettingsNotifier::setConfirmGif},
  };
  std::vector<QWidget*> rows;
  for (const Entry& e : confirmations) rows.push_back(switchRow(e));
  add(new SettingsGroup(strings_, u"confirmations", std::move(rows), column));
  add(new GroupHint(strings_, u"confirmations_hint", column));

  font_ = new FontRow(strings_.t(u"font"));
  font_->setObjectName(QStringLiteral("font"));
  font_->setHandler([this] { spawn(chooseFont(), "norvel settings font"); });
  // `rows` was moved into the group above; assigning a new list makes it usable again.
  rows = {font_};
  const Entry others[] = {
      {u"show_ghost_button", nullptr, [](const AppSettings& s) { return s.showGhostButton; },
       &SettingsNotifier::setShowGhostButton},
      {u"keep_edits", u"keep_edits_hint", [](const AppSettings& s) { return s.keepEditHistory; },
       &SettingsNotifier::setKeepEditHistory},
      {u"keep_deleted", u"keep_deleted_hint", [](const AppSettings& s) { return s.keepDeleted; },
       &SettingsNotifier::setKeepDeleted},
      {u"avatar_opens_profile", nullptr, [](const AppSettings& s) { return s.avatarOpensProfile; },
       &SettingsNotifier::setAvatarOpensProfile},
      {u"chat_type_tabs", u"chat_type_tabs_hint", [](const AppSettings& s) { return s.chatTypeTabs; },
       &SettingsNotifier::setChatTypeTabs},
      {u"send_by_enter", nullptr, [](const AppSettings& s) { return s.sendByEnter; },
       &SettingsNotifier::setSendByEnter},
  };
  for (const Entry& e : others) rows.push_back(switchRow(e));
  add(new SettingsGroup(strings_, u"other_settings", std::move(rows), column));

  auto* resetRow = new SettingsRow(strings_, u"reset_norvel", u"reset_norvel_hint", SettingsRow::Trailing::None);
  resetRow->setObjectName(QStringLiteral("reset_norvel"));
  resetRow->setTitleTone(SettingsRow::Tone::Error);
  resetRow->setHandler([this] { spawn(reset(), "norvel settings reset"); });
  add(new SettingsGroup(strings_, u"reset_title", {resetRow}, column));

  // Made last, since showSettings uses hidden_, font_ and switches_, which must be filled before
  // the callback runs.
  new ViewWatch(this, container_, [this](ViewWatch& w) { showSettings(w.watch(settingsProvider)); });
}

SettingsRow* NorvelSettingsScreen::row(const QString& key) const { return widgetOfType<SettingsRow>(this, key); }

// Updates the existing rows in place. Safe to repeat with the same record, as it only sets values
// and never writes settings.
void NorvelSettingsScreen::showSettings(const AppSettings& settings) {
  for (const Switch& s : switches_) s.row->setOn(s.read(settings));
  hidden_->setSubtitle(
      strings_.t(u"hidden_chats_count", {{QStringLiteral("n"), QString::number(settings.hiddenChatIds.size())}}));
  font_->setFamily(settings.fontFamily, _fontLabel(settings.fontFamily, strings_));
}

// The pointer to the container is copied first because members may not be touched after the wait
// until `self` is known to be shown. A refused unlock, a closed page or a missing navigator ends
// it without opening anything.
QCoro::Task<void> NorvelSettingsScreen::openHiddenChats() {
  QPointer<QWidget> self(this);
  ProviderContainer* container = &container_;
  auto unlocking = unlockHiddenChats(this, container_);
  const bool open = co_await unlocking;
  if (!open || !isStillShown(self)) co_return;
  if (Navigator* navigator = Navigator::of(self)) {
    auto pushing = navigator->push(new HiddenChatsScreen(*container));
    co_await pushing;
  }
}

// Needs no check that the page is still there: the choice is written through the copied container
// pointer and counts even if the page has closed. The optional separates a dismissed dialog from
// the default font, whose name is empty.
QCoro::Task<void> NorvelSettingsScreen::chooseFont() {
  ProviderContainer* container = &container_;
  auto picking = _pickFont(this, container_.read(settingsProvider).fontFamily);
  const std::optional<QString> family = co_await picking;
  if (!family) co_return;
  container->notifier(settingsProvider).setFontFamily(*family);
}

// The toast's text is fetched before the first wait, as strings_ belongs to the page. Once
// confirmed, the reset runs to its end even if the page closes; just the toast depends on the
// page.
QCoro::Task<void> NorvelSettingsScreen::reset() {
  QPointer<QWidget> self(this);
  ProviderContainer* container = &container_;
  const QString done = strings_.t(u"reset_done");
  auto asking =
      confirm(this, strings_.t(u"reset_norvel"),
              ConfirmOptions{.message = strings_.t(u"reset_norvel_hint"), .confirmLabel = {}, .destructive = true});
  if (!co_await asking) co_return;
  auto resetting = container->notifier(settingsProvider).resetNorvelSettings();
  co_await resetting;
  // Follows the finished reset, so the account reports itself online after the options, ghost mode
  // among them, are back at their defaults.
  co_await sendOnline(readyAccountOf(*container), true);
  if (isStillShown(self)) showToast(self, done);
}

}  // namespace norvel
