/*
 * Builds the app's modal dialogs, pickers and floating panels as widgets shown through coroutines.
 * A typical function reads strings and theme from the caller's context, fills a DialogCard, hooks
 * its buttons or rows to Navigator::close with a value, and awaits showDialog, which hands that
 * value back. An empty optional means the route closed without a choice. The context is used only
 * before the coroutine first suspends. The day pickers share one calendar builder and one card
 * builder, while panels skip the card and put a whole screen, with a navigator of its own, on the
 * root navigator.
 */
#include "app/widgets/dialogs.h"

#include "app/core/async/clock.h"
#include "app/core/async/unhandled.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/label.h"
#include "app/widgets/password_prompt.h"
#include "app/widgets/theme_style.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace norvel {

// The scope's root navigator wins; without one, the loop climbs from navigator to navigator and
// keeps the last one found. It ends because Navigator::of is expected to look above the navigator
// it is given. The result is null when there is no navigator above the context, and callers must
// handle that.
Navigator* rootNavigatorOf(const QWidget* context) {
  if (const AppScope* scope = AppScope::of(context)) {
    if (Navigator* root = scope->rootNavigator()) return root;
  }
  Navigator* outermost = nullptr;
  for (Navigator* n = Navigator::of(context); n != nullptr; n = Navigator::of(n)) outermost = n;
  return outermost;
}

namespace {

// Keeps a dialog's buttons in one row while the row fits the card, and stacks them, each at the
// right edge, when it would not: three long labels of a narrow window are not cut.
class ButtonStack final : public QObject {
 public:
  // The card is the parent, so this helper lives exactly as long as the card and needs no other
  // owner.
  ButtonStack(QWidget* card, QBoxLayout* buttons) : QObject(card), card_(card), buttons_(buttons) {
    card->installEventFilter(this);
  }

  // Returning false lets the card handle the event as usual; the filter only takes the occasion to
  // measure. Show matters as well as Resize, because buttons that have not been shown yet count as
  // hidden and are skipped by the measuring.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == card_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) arrange();
    return false;
  }

 private:
  // Compares the width the row would need with the width inside the card's margins. Size hints are
  // used, not current widths, so the answer is the same whether the buttons are stacked now or
  // not, and a widened card returns to a row. Example: three buttons of 120 with spacing 12 want
  // 384; a card of 400 with side margins of 24 offers 352, so they stack.
  void arrange() {
    std::vector<QWidget*> widgets;
    int wanted = 0;
    for (int i = 0; i < buttons_->count(); ++i) {
      QWidget* button = buttons_->itemAt(i)->widget();
      // The leading stretch is a layout item without a widget, so it must be skipped here.
      if (button == nullptr || button->isHidden()) continue;
      widgets.push_back(button);
      wanted += button->sizeHint().width();
    }
    if (widgets.empty()) return;
    // One gap fewer than there are buttons. Qt may report a spacing of -1 for "not set", which
    // must not shrink the sum.
    wanted += static_cast<int>(widgets.size() - 1) * std::max(0, buttons_->spacing());
    const QMargins margins = card_->layout() ? card_->layout()->contentsMargins() : QMargins();
    // A single button stays in the row however narrow the card is, since stacking would gain
    // nothing.
    const bool stack = widgets.size() > 1 && wanted > card_->width() - margins.left() - margins.right();
    const QBoxLayout::Direction direction = stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Changing the direction invalidates the layout and can cause another resize, so an unchanged
    // result must stop here.
    if (buttons_->direction() == direction) return;
    buttons_->setDirection(direction);
    // An empty alignment undoes the right alignment when the buttons go back into a row.
    for (QWidget* button : widgets) buttons_->setAlignment(button, stack ? Qt::AlignRight : Qt::Alignment());
  }

  QWidget* card_;
  QBoxLayout* buttons_;
};

}  // namespace

// Stacks title, optional body, optional content and the button row from top to bottom. The theme
// comes from the context because the card has no parent yet. Adding the content to the layout
// makes it a child of the card, so the card then owns it.
DialogCard::DialogCard(const QWidget* context, const QString& title, const QString& body, QWidget* content) {
  const Theme& theme = themeOf(context);
  setObjectName(QStringLiteral("norvel.dialogCard"));
  auto* layout = new QVBoxLayout(this);
  const int padding = theme.dialog.padding;
  // The bottom margin is half the padding, by integer division: 24 on three sides gives 12 below
  // the buttons.
  layout->setContentsMargins(padding, padding, padding, padding / 2);
  layout->setSpacing(12);
  // Titles and bodies carry names and titles chosen by other people: never read as markup.
  auto* titleLabel = new Label(title, this);
  titleLabel->setObjectName(QStringLiteral("title"));
  titleLabel->setTextFormat(Qt::PlainText);
  titleLabel->setWordWrap(true);
  titleLabel->setFont(theme.font(theme.dialog.title));
  setInk(titleLabel, Ink::DialogTitle);
  layout->addWidget(titleLabel);
  if (!body.isEmpty()) {
    auto* bodyLabel = new Label(body, this);
    bodyLabel->setObjectName(QStringLiteral("body"));
    bodyLabel->setTextFormat(Qt::PlainText);
    bodyLabel->setWordWrap(true);
    bodyLabel->setFont(theme.font(theme.typography.bodyMedium));
    setInk(bodyLabel, Ink::Secondary);
    layout->addWidget(bodyLabel);
  }
  if (content != nullptr) layout->addWidget(content);
  auto* buttons = new QHBoxLayout;
  // addButton finds the row by this name, so the two strings must stay equal.
  buttons->setObjectName(QStringLiteral("buttons"));
  // The stretch comes first and takes the free width, which pushes later buttons to the right
  // edge.
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // Needs the card's layout and the row to exist already; the card owns the object, so the pointer
  // is not kept.
  new ButtonStack(this, buttons);
}

// Buttons appear in the order of the calls. The button does not close the dialog by itself: the
// callback has to call Navigator::close. The destructive flag changes only the look.
QPushButton* DialogCard::addButton(const QString& text, std::function<void()> onClick, bool destructive) {
  const Theme& theme = themeOf(this);
  auto* button = new QPushButton(text, this);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(theme.controlHeight);
  button->setFont(theme.font(theme.textButton.label));
  setLook(button, destructive ? Look::DestructiveButton : Look::DialogButton);
  auto* buttons = findChild<QHBoxLayout*>(QStringLiteral("buttons"));
  buttons->addWidget(button);
  // The card is the receiver, so the connection ends with it. The callback runs inside catchAll
  // because Qt does not support exceptions leaving a slot.
  QObject::connect(button, &QPushButton::clicked, this,
                   [onClick = std::move(onClick)] { catchAll("dialog button", onClick); });
  return button;
}

// Cancel closes with false and the confirm button with true. A tap outside or Escape yields no
// value, which also counts as false.
QCoro::Task<bool> confirm(const QWidget* context, QString title, ConfirmOptions options) {
  const Strings strings = stringsOf(context);
  auto* card = new DialogCard(context, title, options.message);
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card, false); });
  auto* ok = card->addButton(
      options.confirmLabel.isEmpty() ? strings.t(u"ok") : options.confirmLabel,
      [card] { Navigator::close(card, true); }, options.destructive);
  ok->setObjectName(QStringLiteral("confirm"));
  ok->setDefault(true);
  // The card belongs to the navigator from here on and must not be touched after the await.
  const std::optional<bool> answer = co_await showDialog<bool>(context, card);
  co_return answer.value_or(false);
}

namespace {

// promptText's dialog; with `asTyped` the text is given as typed, not trimmed.
QCoro::Task<std::optional<QString>> promptField(const QWidget* context, QString label, QString title,
                                                PromptOptions options, bool asTyped) {
  // Taken as a copy before the dialog opens, so the labels do not depend on the context later.
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  auto* field = new QWidget;
  auto* fieldLayout = new QVBoxLayout(field);
  fieldLayout->setContentsMargins(0, 0, 0, 0);
  fieldLayout->setSpacing(4);
  // The field is focused from the start, so its label sits in its floating place above it.
  auto* floating = new Label(label, field);
  floating->setFont(theme.font(theme.typography.bodySmall));
  setInk(floating, Ink::Accent);
  fieldLayout->addWidget(floating);
  auto* card = new DialogCard(context, title, {}, field);
  // The buttons close with an optional string, the same type showDialog is called with below; a
  // plain QString would be a different result type.
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card, std::optional<QString>()); });
  // This branch trims in every case and does not read keyboard, obscure or asTyped. promptPassword
  // leaves multiline off, so passwords take the other branch.
  if (options.multiline) {
    auto* edit = new QPlainTextEdit(options.initial, field);
    edit->setObjectName(QStringLiteral("field"));
    edit->setFont(theme.font(theme.typography.bodyLarge));
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Four lines, then it scrolls.
    const int line = QFontMetrics(edit->font()).lineSpacing();
    // With a line spacing of 20 and an input padding of 16 this gives 80 + 32 + 12 = 124.
    edit->setFixedHeight(4 * line + 2 * theme.input.padding + 12);
    // Typing then continues after the initial text instead of before it.
    edit->moveCursor(QTextCursor::End);
    fieldLayout->addWidget(edit);
    card->addButton(strings.t(u"ok"),
                    [card, edit] { Navigator::close(card, std::optional<QString>(edit->toPlainText().trimmed())); });
    edit->setFocus(Qt::OtherFocusReason);
  } else {
    auto* edit = new QLineEdit(options.initial, field);
    edit->setObjectName(QStringLiteral("field"));
    edit->setMinimumHeight(theme.controlHeight);
    edit->setFont(theme.font(theme.typography.bodyLarge));
    setLook(edit, Look::DialogField);
    // The hints guide on-screen keyboards and input methods; they do not validate, so a caller
    // that needs a number still has to check the returned text.
    switch (options.keyboard) {
      case KeyboardKind::Text:
        break;
      case KeyboardKind::Number:
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        break;
      case KeyboardKind::Phone:
        edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        break;
      case KeyboardKind::Email:
        edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        break;
      case KeyboardKind::Url:
        edit->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        break;
      case KeyboardKind::VisiblePassword:
        edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        break;
    }
    if (options.obscure) {
      edit->setEchoMode(QLineEdit::Password);
      // Each case above replaces the hints, so this step comes after the switch and adds its flag
      // to what is already set.
      edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhHiddenText);
    }
    fieldLayout->addWidget(edit);
    card->addButton(strings.t(u"ok"), [card, edit, obscure = options.obscure, asTyped] {
      // The text has to be read before the field is cleared below, or the answer would be empty.
      QString text = asTyped ? edit->text() : edit->text().trimmed();
      // A hidden text (a password) goes with the answer alone: the field keeps no copy of it.
      if (obscure) edit->clear();
      Navigator::close(card, std::optional<QString>(std::move(text)));
    });
    // The field has no submit action of its own: Enter does not close the dialog.
    edit->setFocus(Qt::OtherFocusReason);
    // Again once the dialog is on screen: a widget not shown yet does not keep the focus.
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(Qt::OtherFocusReason); });
  }
  // The result is an optional inside an optional: the outer one is empty when the dialog was
  // dismissed, the inner one when Cancel was pressed. Both become nullopt, while a blank field
  // confirmed with "ok" gives an empty string.
  const auto answer = co_await showDialog<std::optional<QString>>(context, card);
  co_return answer ? *answer : std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<QString>> promptText(const QWidget* context, QString label, QString title,
                                               PromptOptions options) {
  // The task is kept in a local and awaited in a separate statement, for the reason given in
  // pickOption; keep the two steps apart.
  auto asking = promptField(context, std::move(label), std::move(title), std::move(options), false);
  co_return co_await asking;
}

// Asks for the text as typed, because spaces can be part of a password: " ab " comes back whole,
// where promptText would give "ab".
QCoro::Task<std::optional<QString>> promptPassword(const QWidget* context, QString label, QString title) {
  PromptOptions options;
  options.keyboard = KeyboardKind::VisiblePassword;
  options.obscure = true;
  auto asking = promptField(context, std::move(label), std::move(title), std::move(options), true);
  co_return co_await asking;
}

namespace {

// The scope's clock decides what today is, read in the local time zone; the system date serves
// only when there is no scope.
QDate todayOf(const QWidget* context) {
  if (const AppScope* scope = AppScope::of(context))
    return QDateTime::fromMSecsSinceEpoch(scope->clock().wallMs()).date();
  return QDate::currentDate();
}

// The month calendar of the day pickers, in the interface's language and its first weekday.
QCalendarWidget* dayCalendar(const QWidget* context, DatePickOptions& options) {
  // Invalid last and initial days are filled in on the caller's own options, which are passed by
  // reference.
  const QDate today = todayOf(context);
  if (!options.last.isValid()) options.last = today;
  if (!options.initial.isValid()) options.initial = today;
  const QLocale locale(stringsOf(context).languageCode());
  auto* calendar = new QCalendarWidget;
  calendar->setObjectName(QStringLiteral("date_calendar"));
  calendar->setLocale(locale);
  calendar->setFirstDayOfWeek(locale.firstDayOfWeek());
  calendar->setDateRange(options.first, options.last);
  // std::clamp is undefined when its lower bound exceeds the upper one, hence the inner max. If
  // first is 1 August and last is 1 July, both bounds become 1 August and that day is selected. An
  // initial day before first moves up to first.
  calendar->setSelectedDate(std::clamp(options.initial, options.first, std::max(options.first, options.last)));
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar->setGridVisible(false);
  calendar->setFont(themeOf(context).font(themeOf(context).typography.bodyMedium));
  return calendar;
}

// Shared frame of both day pickers. The value callback runs when the confirm button is clicked,
// not when the card is built, so it sees the latest selection. T must be the type the caller
// passes to showDialog.
template <typename T>
DialogCard* pickerCard(const QWidget* context, const DatePickOptions& options, QWidget* content,
                       std::function<std::optional<T>()> value) {
  const Strings strings = stringsOf(context);
  auto* card = new DialogCard(context, options.title, {}, content);
  // Closes without a value, so the caller receives an empty optional, as after a dismissal.
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card); })->setObjectName(QStringLiteral("cancel"));
  auto* ok = card->addButton(options.confirmLabel.isEmpty() ? strings.t(u"ok") : options.confirmLabel, [card, value] {
    const std::optional<T> chosen = value();
    // With no valid choice the click does nothing and the dialog stays open.
    if (chosen) Navigator::close(card, *chosen);
  });
  ok->setObjectName(QStringLiteral("confirm"));
  ok->setDefault(true);
  return card;
}

// The range being picked on a calendar: its marks (in the selection colours of the item views)
// and the line under it follow every click.
class RangeMarks final : public QObject {
 public:
  // Starts with the calendar's selected day as a range of one day, so confirming without a click
  // already gives a result. The calendar owns this object. The label must exist by now, because
  // show() writes to it at once.
  RangeMarks(QCalendarWidget* calendar, QLabel* line, const Theme& theme)
      : QObject(calendar), calendar_(calendar), line_(line) {
    // The colours of the day the calendar itself marks as selected, so the range reads as one.
    marked_.setBackground(theme.selection.selection);
    marked_.setForeground(theme.text);
    QObject::connect(calendar, &QCalendarWidget::clicked, this,
                     [this](QDate day) { catchAll("date range", [&] { click(day); }); });
    first_ = last_ = calendar->selectedDate();
    show();
  }
  std::optional<std::pair<QDate, QDate>> range() const {
    if (!first_.isValid() || !last_.isValid()) return std::nullopt;
    return std::pair{first_, last_};
  }
  // Alternates between starting and extending a range. Clicks on 10, 5 and 20 give 10 to 10, then
  // 5 to 10, then 20 to 20. Clicking the same day twice ends with a range of that single day. Days
  // outside the calendar's limits are ignored and leave the state alone.
  void click(QDate day) {
    if (!day.isValid() || day < calendar_->minimumDate() || day > calendar_->maximumDate()) return;
    if (extending_) {
      if (day < first_) {
        // The old first day must move to the end before it is overwritten.
        last_ = first_;
        first_ = day;
      } else {
        last_ = day;
      }
      extending_ = false;
    } else {
      first_ = last_ = day;
      extending_ = true;
    }
    show();
  }

 private:
  // Redraws everything from first_ and last_, so it must run after each change to them. Old marks
  // go first, otherwise days of the previous range would stay coloured.
  void show() {
    calendar_->setDateTextFormat(QDate(), QTextCharFormat());  // clears every mark
    // Both ends are included, and an invalid first day ends the loop at once.
    for (QDate day = first_; day.isValid() && day <= last_; day = day.addDays(1))
      calendar_->setDateTextFormat(day, marked_);
    const QLocale locale = calendar_->locale();
    const QString first = locale.toString(first_, QLocale::ShortFormat);
    line_->setText(first_ == last_ ? first
                                   : first + QStringLiteral(" – ") + locale.toString(last_, QLocale::ShortFormat));
  }

  QCalendarWidget* calendar_;
  QLabel* line_;
  QTextCharFormat marked_;
  // While both days are valid, first_ is never after last_; click() swaps the ends to keep this,
  // and the marking loop and the returned pair rely on it.
  QDate first_;
  QDate last_;
  bool extending_ = false;  // the next click extends the range picked so far
};

}  // namespace

QCoro::Task<std::optional<QDate>> pickDate(const QWidget* context, DatePickOptions options) {
  QCalendarWidget* calendar = dayCalendar(context, options);
  auto* card = pickerCard<QDate>(context, options, calendar, [calendar]() -> std::optional<QDate> {
    // Read at confirm time, so moving the selection around beforehand costs nothing.
    const QDate day = calendar->selectedDate();
    if (!day.isValid()) return std::nullopt;
    return day;
  });
  // A double click chooses the day at once.
  QObject::connect(calendar, &QCalendarWidget::activated, card, [card](QDate day) {
    // Qt also emits this signal when Enter is pressed in the calendar, so the keyboard can finish
    // the dialog too.
    if (day.isValid()) Navigator::close(card, day);
  });
  auto shown = showDialog<QDate>(context, card);
  co_return co_await shown;
}

QCoro::Task<std::optional<std::pair<QDate, QDate>>> pickDateRange(const QWidget* context, DatePickOptions options) {
  const Theme& theme = themeOf(context);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  QCalendarWidget* calendar = dayCalendar(context, options);
  calendar->setParent(content);
  column->addWidget(calendar);
  auto* line = new Label(content);
  line->setObjectName(QStringLiteral("date_range"));
  line->setFont(theme.font(theme.typography.bodyMedium));
  line->setAlignment(Qt::AlignCenter);
  setInk(line, Ink::Secondary);
  column->addWidget(line);
  // Created after the label it fills. As a child of the calendar it lives as long as the card, so
  // the confirm callback can hold the bare pointer.
  auto* marks = new RangeMarks(calendar, line, theme);
  using Range = std::pair<QDate, QDate>;
  auto* card = pickerCard<Range>(context, options, content, [marks] { return marks->range(); });
  auto shown = showDialog<Range>(context, card);
  co_return co_await shown;
}

namespace {

// A radio row that answers a click anywhere on the row, not only on its mark and text.
class OptionRow final : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace

// The card gets no buttons: clicking a row is the answer. The row's position serves as its button
// id and as the returned index, so the order of labels must match the caller's list.
QCoro::Task<std::optional<int>> pickOptionIndex(const QWidget* context, QString title, QStringList labels,
                                                std::optional<int> current) {
  const Theme& theme = themeOf(context);
  auto* rows = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(0);
  auto* group = new QButtonGroup(rows);
  auto* card = new DialogCard(context, title, {}, rows);
  for (int i = 0; i < labels.size(); ++i) {
    auto* row = new OptionRow(labels[i], rows);
    row->setObjectName(QStringLiteral("option%1").arg(i));
    row->setMinimumHeight(theme.controlHeight);
    row->setFont(theme.font(theme.typography.bodyLarge));
    setInk(row, Ink::Text);
    // Marking the current row does not close the dialog, since idClicked reports clicks and not
    // checked changes. An index outside the list marks no row. Clicking the marked row still
    // answers with it.
    row->setChecked(current && *current == i);
    group->addButton(row, i);
    rowsLayout->addWidget(row);
  }
  QObject::connect(group, &QButtonGroup::idClicked, card, [card](int id) { Navigator::close(card, id); });
  co_return co_await showDialog<int>(context, card);
}

// With the sizes named in the header, a window of 1000 by 700 gives a panel of 500 by 652 at x
// 250, y 24. A window narrower than both margins, say 40, would give -8, which the outer max turns
// into 0.
QRect panelRect(QSize window, const Theme& theme) {
  const int width = std::max(0, std::min(theme.panelWidth, window.width() - 2 * theme.panelMargin));
  const int height = std::max(0, std::min(window.height() - 2 * theme.panelMargin, theme.panelMaxHeight));
  return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
}

// Measures the whole top-level window, not the context widget, and a width equal to the breakpoint
// already counts as wide.
bool opensAsPanel(const QWidget* context) {
  const QWidget* window = context->window();
  return window->width() >= themeOf(context).panelBreakpoint;
}

// Takes over the screen on every path: it goes to a navigator, or is deleted when none is found,
// and then the task completes at once. Callers must not use the pointer afterwards.
QCoro::Task<void> openPanel(const QWidget* context, QWidget* screen) {
  if (!opensAsPanel(context)) {
    Navigator* navigator = Navigator::of(context);
    if (navigator == nullptr) navigator = rootNavigatorOf(context);
    if (navigator == nullptr) {
      delete screen;
      co_return;
    }
    co_await navigator->push(screen);
    co_return;
  }
  Navigator* root = rootNavigatorOf(context);
  if (root == nullptr) {
    delete screen;
    co_return;
  }
  // A copy, because the rectangle callback below is kept with the route and must not hold a
  // reference to the context's theme.
  const Theme theme = themeOf(context);
  auto* panel = new Navigator;
  panel->setObjectName(QStringLiteral("norvel.panelNavigator"));
  // As the home of its own navigator, the screen can push further pages inside the panel instead
  // of over the whole window.
  panel->setHome(screen);
  OverlayOptions options;
  options.placement = OverlayOptions::Placement::Custom;
  // Works from the area passed in rather than a stored size, so the panel can be placed again for
  // another window size.
  options.customRect = [theme](QSize area) { return panelRect(area, theme); };
  options.radius = theme.dialog.radius;
  auto shown = root->pushModal(panel, std::move(options));
  co_await shown;
}

namespace {

// A child of the screen that watches it through an event filter and decides from the screen's
// place among the navigators whether to show itself.
class PanelCloseButton final : public QToolButton {
 public:
  explicit PanelCloseButton(QWidget* screen) : QToolButton(screen), screen_(screen) {
    const Theme& theme = themeOf(screen);
    QPixmap cross(24, 24);
    cross.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixmap is used as an icon.
      QPainter p(&cross);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(theme.secondaryText, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(7, 7), QPointF(17, 17));
      p.drawLine(QPointF(17, 7), QPointF(7, 17));
    }
    setIcon(QIcon(cross));
    setIconSize(cross.size());
    setAutoRaise(true);
    setToolTip(plainToolTip(stringsOf(screen).t(u"close")));
    QObject::connect(this, &QToolButton::clicked, this, [this] {
      catchAll("panel close", [this] {
        // Looked up at click time, since the screen may have had no navigator when the button was
        // made. The route is removed from the root navigator because the panel's own navigator
        // holds this screen as its home and has nothing to go back to.
        if (Navigator* root = rootNavigatorOf(this)) {
          if (root->canPop()) root->removeRoute(root->top());
        }
      });
    });
    // Where the screen sits is known once it is shown in a navigator.
    screen->installEventFilter(this);
    // A screen without a navigator yet leaves the button hidden until one of the watched events
    // decides again.
    decide();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == screen_ && (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)) decide();
    return QToolButton::eventFilter(watched, e);
  }

 private:
  // The screen may be the home page itself or sit inside it; both count as the first page. A page
  // pushed on a navigator fails that test, and the home page of the root navigator fails the
  // second one, so the button is hidden in both cases.
  void decide() {
    const Navigator* navigator = Navigator::of(screen_);
    // Only the first page of a navigator that is not the window's root, that is, the first page of a
    // floating panel, has no way back of its own.
    const bool first = navigator != nullptr && navigator->home() != nullptr &&
                       (navigator->home() == screen_ || navigator->home()->isAncestorOf(screen_));
    const bool visible = first && navigator != rootNavigatorOf(screen_);
    setVisible(visible);
  }
  // Becomes null once the screen is destroyed, so a late event cannot match a dangling pointer.
  QPointer<QWidget> screen_;
};

}  // namespace

// The screen owns the button, so callers place it but do not delete it.
QToolButton* panelCloseButton(QWidget* screen) { return new PanelCloseButton(screen); }

}  // namespace norvel
