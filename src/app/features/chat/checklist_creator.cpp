/*
 * Builds the page on which a checklist is written and turns what was typed into the InputChecklist
 * it closes with. The constructor lays out the widgets and fills them from the given checklist
 * through addTask. The row list is the shared state: addTask and removeTask change it, then call
 * refreshRows and refreshTexts to bring the buttons and numbered hints in line. Row keys tie rows
 * to the ids they came with, and submit uses both to number the tasks. The text fields are held to
 * their length by limitField, which cuts with limitUtf16.
 */
#include "app/features/chat/checklist_creator.h"

#include "app/features/composer/composer_glyphs.h"
#include "app/features/messages/content_text.h"
#include "app/state/actions/text_conversion.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {
namespace {

constexpr int kChecklistCreatorSide = 16;
constexpr int kTop = 8;
constexpr int kBottom = 24;
constexpr int kBoxGap = 10;
constexpr int kBoxSize = 24;
constexpr int kDividerHeight = 24;
constexpr Icon kEmptyCheckBox = Icon::CheckBoxBlank;

// The empty check box in front of a task: a still glyph in the hint colour.
class CheckBoxGlyph final : public QWidget {
 public:
  explicit CheckBoxGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(kBoxSize, kBoxSize); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    glyphs::paint(p, kEmptyCheckBox, QRectF(rect()), themeOf(this).hint);
  }
};

// The remove button at the end of a task row: a cross in the hint colour.
class RemoveTaskButton final : public QToolButton {
 public:
  explicit RemoveTaskButton(QWidget* parent) : QToolButton(parent) {
    setFixedSize(36, 36);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QPointF c = QRectF(rect()).center();
    // The round backdrop is drawn first so that the cross lies on top; radius 17 leaves 1 unit
    // free on each side of the 36 wide button.
    if (underMouse() || hasFocus()) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(themeOf(this).hint, 0.14));
      p.drawEllipse(c, 17, 17);
    }
    paintIcon(p, Icon::Close, QRectF(c.x() - 10, c.y() - 10, 20, 20), themeOf(this).hint);
  }
};

// A divider line in the middle of a strip kDividerHeight high.
class DividerStrip final : public QWidget {
 public:
  explicit DividerStrip(QWidget* parent) : QWidget(parent) { setFixedHeight(kDividerHeight); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const Theme& theme = themeOf(this);
    const double thickness = std::max(1.0, theme.divider.thickness);
    p.fillRect(QRectF(0, (height() - thickness) / 2.0, width(), thickness), theme.divider.color);
  }
};

// Keeps `field` within `limit` UTF-16 units and, when given, writes "n/limit" into `counter`.
void limitField(QLineEdit* field, int limit, QLabel* counter) {
  const auto count = [field, limit, counter] {
    if (counter != nullptr) counter->setText(QStringLiteral("%1/%2").arg(field->text().size()).arg(limit));
  };
  QObject::connect(field, &QLineEdit::textChanged, field, [field, limit, count](const QString& text) {
    if (text.size() > limit) {
      const LimitedText cut = limitUtf16(text, field->cursorPosition(), limit);
      // Without the blocker setText would raise textChanged again from inside this handler. It
      // also leaves the cursor at the end, so the cursor is put back afterwards.
      const QSignalBlocker quiet(field);
      field->setText(cut.text);
      field->setCursorPosition(cut.cursor);
    }
    // Runs after the cut, because the blocked signal brings no second call that would show the
    // shortened length.
    count();
  });
  count();
}

std::string trimmedUtf8(const QLineEdit* field) { return field->text().trimmed().toStdString(); }

}  // namespace

// Removes the excess just before the cursor and joins the rest. With "abcdef", cursor 4 and limit
// 4 the excess is 2, so units 2 and 3 go, leaving "abef" with the cursor at 2. With the cursor at
// 1 too little stands before it: the cut starts at 0, takes "ab" and leaves "cdef". A negative
// limit counts as 0, and a cursor outside the text moves to the nearest end.
LimitedText limitUtf16(const QString& text, int cursor, int limit) {
  limit = std::max(0, limit);
  const int size = static_cast<int>(text.size());
  cursor = std::clamp(cursor, 0, size);
  const int excess = size - limit;
  if (excess <= 0) return {text, cursor};
  // What was typed or pasted ends at the cursor, so that is what goes; a text set whole loses
  // its end (its cursor stands there).
  int start = std::max(0, cursor - excess);
  // Worked out before start may step back, so that a step widens the cut instead of shifting it.
  // The result can then be shorter than the limit: "a", a two-unit emoji, "b" and "c" with cursor
  // 4 and limit 3 would be cut from 2 to 4, but start moves to 1 and "ac" remains.
  int end = start + excess;
  // A pair on either edge of the cut goes whole rather than leave half of it behind.
  if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate()) --start;
  if (end < size && text.at(end).isLowSurrogate() && text.at(end - 1).isHighSurrogate()) ++end;
  return {text.left(start) + text.mid(end), start};
}

// A null checklist gives a page with one empty row and both permissions on; editing_ only picks
// the wording of the submit button.
ChecklistCreatorScreen::ChecklistCreatorScreen(std::shared_ptr<const td_api::Checklist> checklist, QWidget* parent)
    : QWidget(parent), editing_(checklist != nullptr) {
  setObjectName(QStringLiteral("checklist_creator"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  submit_ = new QPushButton(bar_);
  submit_->setObjectName(QStringLiteral("submit"));
  setLook(submit_, Look::TextButton);
  submit_->setCursor(Qt::PointingHandCursor);
  connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
  bar_->addAction(submit_);
  column->addWidget(bar_);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("checklist_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(kChecklistCreatorSide, kTop, kChecklistCreatorSide, kBottom);
  body->setSpacing(4);

  titleLabel_ = new Label(content);
  setInk(titleLabel_, Ink::Accent);
  title_ = new QLineEdit(content);
  title_->setObjectName(QStringLiteral("title"));
  setLook(title_, Look::DialogField);
  counter_ = new Label(content);
  counter_->setObjectName(QStringLiteral("title_counter"));
  counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setInk(counter_, Ink::Hint);
  {
    // Set before the first polish as well: under the application style sheet a font set only
    // later may not reach the field.
    const Theme& theme = themeOf(this);
    titleLabel_->setFont(theme.font(theme.typography.bodySmall));
    title_->setFont(theme.font(theme.typography.bodyLarge));
    title_->setMinimumHeight(theme.controlHeight);
    counter_->setFont(theme.font(theme.typography.bodySmall));
  }
  body->addWidget(titleLabel_);
  body->addWidget(title_);
  body->addWidget(counter_);
  // Connected before the given title is set further down, so that text is cut and counted as well.
  limitField(title_, kTitleLimit, counter_);

  // A layout of its own inside the body, so that rows appended later still land above the add
  // button.
  taskColumn_ = new QVBoxLayout;
  taskColumn_->setContentsMargins(0, 4, 0, 0);
  taskColumn_->setSpacing(6);
  body->addLayout(taskColumn_);

  add_ = new QPushButton(content);
  add_->setObjectName(QStringLiteral("add_task"));
  setLook(add_, Look::TextButton);
  add_->setCursor(Qt::PointingHandCursor);
  connect(add_, &QPushButton::clicked, this, [this] { addTask(); });
  auto* addRow = new QHBoxLayout;
  addRow->setContentsMargins(0, 4, 0, 0);
  addRow->addWidget(add_);
  addRow->addStretch(1);
  body->addLayout(addRow);
  body->addWidget(new DividerStrip(content));

  othersAddRow_ = new SettingsRow(QString(), QString(), SettingsRow::Trailing::Switch, content);
  othersAddRow_->setObjectName(QStringLiteral("others_add"));
  othersMarkRow_ = new SettingsRow(QString(), QString(), SettingsRow::Trailing::Switch, content);
  othersMarkRow_->setObjectName(QStringLiteral("others_mark"));
  // The handler flips the member and then shows it on the switch; submit reads the members, not
  // the switches.
  othersAddRow_->setHandler([this] {
    othersCanAdd_ = !othersCanAdd_;
    othersAddRow_->setOn(othersCanAdd_);
  });
  othersMarkRow_->setHandler([this] {
    othersCanMark_ = !othersCanMark_;
    othersMarkRow_->setOn(othersCanMark_);
  });
  body->addWidget(othersAddRow_);
  body->addWidget(othersMarkRow_);
  body->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);

  // The widgets above must exist by now, because addTask runs refreshRows and refreshTexts, which
  // touch the bar, the buttons and both switch rows.
  if (checklist) {
    title_->setText(plainText(checklist->title.get()));
    for (const auto& task : checklist->tasks) {
      if (task == nullptr) continue;
      addTask(plainText(task->text.get()), task->id);
    }
    othersCanAdd_ = checklist->othersCanAddTasks;
    othersCanMark_ = checklist->othersCanMarkTasksAsDone;
  }
  // Together with removeTask, which refuses the last row, this keeps tasks_ from being empty once
  // the page is built.
  if (tasks_.empty()) addTask();
  othersAddRow_->setOn(othersCanAdd_);
  othersMarkRow_->setOn(othersCanMark_);
  refreshRows();

  followTexts(this, [this] { refreshTexts(); });
  followTheme(this, [this](const Theme& theme) {
    titleLabel_->setFont(theme.font(theme.typography.bodySmall));
    counter_->setFont(theme.font(theme.typography.bodySmall));
    title_->setFont(theme.font(theme.typography.bodyLarge));
    title_->setMinimumHeight(theme.controlHeight);
    for (const TaskRow& row : tasks_) {
      row.field->setFont(theme.font(theme.typography.bodyLarge));
      row.field->setMinimumHeight(theme.controlHeight);
    }
    add_->setIcon(glyphs::icon(glyphs::kAdd, readableAccent(theme, theme.page), 20));
  });
}

ChecklistCreatorScreen::~ChecklistCreatorScreen() = default;

std::vector<QLineEdit*> ChecklistCreatorScreen::taskFields() const {
  std::vector<QLineEdit*> fields;
  fields.reserve(tasks_.size());
  for (const TaskRow& row : tasks_) fields.push_back(row.field);
  return fields;
}

QToolButton* ChecklistCreatorScreen::removeButton(int index) const {
  if (index < 0 || index >= static_cast<int>(tasks_.size())) return nullptr;
  return tasks_[static_cast<std::size_t>(index)].remove;
}

// Rows are looked up by field because their index shifts when an earlier row is removed. The -1
// for an unknown field is turned away by removeTask.
int ChecklistCreatorScreen::indexOfField(const QLineEdit* field) const {
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    if (tasks_[i].field == field) return static_cast<int>(i);
  }
  return -1;
}

// Does nothing once kMaxTasks rows are there. An id of 0 means a new task; any other is remembered
// under the row's key for submit.
void ChecklistCreatorScreen::addTask(const QString& text, std::int64_t id) {
  if (static_cast<int>(tasks_.size()) >= kMaxTasks) return;
  TaskRow task;
  // Keys only count up and are not reused after a removal, so an entry in ids_ cannot pass to
  // another row.
  task.key = nextKey_++;
  task.row = new QWidget;
  auto* line = new QHBoxLayout(task.row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);
  line->addWidget(new CheckBoxGlyph(task.row), 0, Qt::AlignVCenter);
  line->addSpacing(kBoxGap);
  task.field = new QLineEdit(text, task.row);
  task.field->setObjectName(QStringLiteral("task"));
  setLook(task.field, Look::DialogField);
  const Theme& theme = themeOf(this);
  task.field->setFont(theme.font(theme.typography.bodyLarge));
  task.field->setMinimumHeight(theme.controlHeight);
  limitField(task.field, kTaskLimit, nullptr);
  line->addWidget(task.field, 1);
  task.remove = new RemoveTaskButton(task.row);
  task.remove->setObjectName(QStringLiteral("remove_task"));
  line->addWidget(task.remove, 0, Qt::AlignVCenter);
  QLineEdit* field = task.field;
  connect(field, &QLineEdit::returnPressed, this, [this, field] {
    if (indexOfField(field) == static_cast<int>(tasks_.size()) - 1) addTask();
  });
  connect(task.remove, &QToolButton::clicked, this, [this, field] { removeTask(indexOfField(field)); });
  if (id != 0) ids_[task.key] = id;
  taskColumn_->addWidget(task.row);
  // focused_ is false until the page is first shown, so rows built by the constructor leave the
  // focus to the title.
  const bool fromUser = focused_;
  tasks_.push_back(task);
  refreshRows();
  refreshTexts();
  if (fromUser) field->setFocus();
}

void ChecklistCreatorScreen::removeTask(int index) {
  if (index < 0 || index >= static_cast<int>(tasks_.size()) || tasks_.size() < 2) return;
  const TaskRow task = tasks_[static_cast<std::size_t>(index)];
  tasks_.erase(tasks_.begin() + index);
  // Asked before the row is hidden, since hiding it would move the focus away.
  const bool hadFocus = task.row->isAncestorOf(focusWidget());
  task.row->hide();
  // Deletion is deferred because this call can come from the clicked signal of the button inside
  // the row.
  task.row->deleteLater();
  refreshRows();
  refreshTexts();
  // The row that moved up takes the focus, or the last one if the end was removed: taking index 2
  // of three rows leaves two, and min(2, 1) gives 1.
  if (hadFocus)
    tasks_[static_cast<std::size_t>(std::min(index, static_cast<int>(tasks_.size()) - 1))].field->setFocus();
}

void ChecklistCreatorScreen::refreshRows() {
  const bool removable = tasks_.size() >= 2;
  for (const TaskRow& row : tasks_) row.remove->setVisible(removable);
  add_->setVisible(static_cast<int>(tasks_.size()) < kMaxTasks);
}

// Also needed after a row comes or goes, since the hints are numbered by position: removing the
// second of three rows turns the third's number into 2.
void ChecklistCreatorScreen::refreshTexts() {
  const Strings strings = stringsOf(this);
  bar_->setTitle(strings.t(u"checklist"));
  submit_->setText(strings.t(editing_ ? u"save" : u"send"));
  titleLabel_->setText(strings.t(u"checklist_title"));
  title_->setPlaceholderText(strings.t(u"checklist_title"));
  const QString hint = strings.t(u"checklist_task");
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    tasks_[i].field->setPlaceholderText(hint + QLatin1Char(' ') + QString::number(i + 1));
    tasks_[i].remove->setToolTip(plainToolTip(strings.t(u"delete")));
  }
  add_->setText(strings.t(u"checklist_add_task"));
  othersAddRow_->setTitle(strings.t(u"checklist_others_add"));
  othersMarkRow_->setTitle(strings.t(u"checklist_others_mark"));
}

void ChecklistCreatorScreen::submit() {
  const std::string title = trimmedUtf8(title_);
  // Pointers into tasks_, valid because nothing below changes that vector. Rows with only blanks
  // are dropped, and the others keep their order.
  std::vector<const TaskRow*> kept;
  for (const TaskRow& row : tasks_) {
    if (!row.field->text().trimmed().isEmpty()) kept.push_back(&row);
  }
  if (title.empty() || kept.empty()) {
    showToast(this, stringsOf(this).t(u"checklist_invalid"));
    return;
  }
  // ids_ still holds removed rows, so new tasks do not take over their ids. With ids 1, 2 and 5,
  // where the row of 5 was removed, the first new task gets 6. For a new checklist ids_ is empty
  // and numbering starts at 1.
  std::int64_t highest = 0;
  for (const auto& [key, id] : ids_) highest = std::max(highest, id);
  std::vector<std::shared_ptr<const td_api::InputChecklistTask>> tasks;
  tasks.reserve(kept.size());
  for (const TaskRow* row : kept) {
    const auto known = ids_.find(row->key);
    const std::int64_t id = known != ids_.end() ? known->second : ++highest;
    tasks.push_back(std::make_shared<const td_api::InputChecklistTask>(id, plainText(trimmedUtf8(row->field))));
  }
  auto result =
      std::make_shared<const td_api::InputChecklist>(plainText(title), std::move(tasks), othersCanAdd_, othersCanMark_);
  Navigator::close(this, std::shared_ptr<const td_api::InputChecklist>(std::move(result)));
}

void ChecklistCreatorScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A later show leaves the focus where it was. Raising the flag also lets addTask focus the rows
  // added from now on.
  if (focused_) return;
  focused_ = true;
  title_->setFocus();
}

void ChecklistCreatorScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

}  // namespace norvel
