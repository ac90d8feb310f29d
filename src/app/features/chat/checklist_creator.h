#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace norvel {

class AppBar;
class SettingsRow;

// `text` cut to at most `limit` UTF-16 units (TDLib's measure) as a length-limited field cuts
// what was typed or pasted: the units just before `cursor` go, and a surrogate pair is never
// cut in two. Gives the new text and where the cursor stands in it.
struct LimitedText {
  QString text;
  int cursor = 0;
};
LimitedText limitUtf16(const QString& text, int cursor, int limit);

// The page on which a checklist is written: its title, up to 30 tasks and the two permissions
// of the chat's other members. Opened with a message's checklist it edits it ("save"), without
// one it starts a new one ("send"). It sends nothing: it closes with a
// std::shared_ptr<const td_api::InputChecklist> of plain texts (tasks that came with the
// checklist keep their ids, new ones are numbered after the highest id this page has seen,
// removed rows included), or with nothing when the user leaves it. A title or a set of tasks
// without text is refused with a toast and the page stays. Pushed on the chat's navigator by
// the message tool that edits a checklist; UI thread.
class ChecklistCreatorScreen final : public QWidget {
 public:
  static constexpr int kTitleLimit = 255;
  static constexpr int kTaskLimit = 100;
  static constexpr int kMaxTasks = 30;

  explicit ChecklistCreatorScreen(std::shared_ptr<const td_api::Checklist> checklist, QWidget* parent = nullptr);
  ~ChecklistCreatorScreen() override;

  AppBar* appBar() const { return bar_; }
  QPushButton* submitButton() const { return submit_; }
  QLineEdit* titleField() const { return title_; }
  QLabel* titleCounter() const { return counter_; }
  // The task fields in row order.
  std::vector<QLineEdit*> taskFields() const;
  // The remove button of the row at `index`, or null.
  QToolButton* removeButton(int index) const;
  QPushButton* addButton() const { return add_; }
  SettingsRow* othersAddRow() const { return othersAddRow_; }
  SettingsRow* othersMarkRow() const { return othersMarkRow_; }

  // Closes the page with the checklist, or shows why it cannot.
  void submit();
  // Appends an empty task and focuses it, while there are fewer than kMaxTasks.
  void addTask(const QString& text = {}, std::int64_t id = 0);
  void removeTask(int index);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // One task row; `key` names it for the life of the page (a removed row's field goes, its key
  // and id stay in ids_).
  struct TaskRow {
    int key = 0;
    QWidget* row = nullptr;
    QLineEdit* field = nullptr;
    QToolButton* remove = nullptr;
  };

  void refreshRows();
  void refreshTexts();
  int indexOfField(const QLineEdit* field) const;

  bool editing_ = false;
  AppBar* bar_ = nullptr;
  QPushButton* submit_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLabel* counter_ = nullptr;
  QVBoxLayout* taskColumn_ = nullptr;
  std::vector<TaskRow> tasks_;
  int nextKey_ = 1;
  // Row key -> id of every task that came with the checklist, removed rows included.
  std::map<int, std::int64_t> ids_;
  QPushButton* add_ = nullptr;
  SettingsRow* othersAddRow_ = nullptr;
  SettingsRow* othersMarkRow_ = nullptr;
  bool othersCanAdd_ = true;
  bool othersCanMark_ = true;
  bool focused_ = false;
};

}  // namespace norvel
