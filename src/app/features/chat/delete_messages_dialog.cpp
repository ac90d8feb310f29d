/*
 * Asks whether messages should be deleted and, where there is a choice, whether for the others
 * too. ask makes the card, shows it and waits; the buttons close it with an optional bool, which
 * ask hands on. A value means delete, with true for everyone and false for the user alone, and an
 * empty result means nothing is to be deleted.
 */
#include "app/features/chat/delete_messages_dialog.h"

#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace norvel {

namespace {

// The label of a check box that wraps; a click on it toggles the box.
class BoxLabel final : public Label {
 public:
  BoxLabel(const QString& text, QCheckBox* box, QWidget* parent) : Label(text, parent), box_(box) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setInk(this, Ink::Text);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    // Only a release inside the label counts, so dragging off it before letting go leaves the box
    // alone.
    if (box_ != nullptr && rect().contains(event->position().toPoint())) box_->toggle();
  }

 private:
  QPointer<QCheckBox> box_;
};

}  // namespace

DeleteMessagesDialog::DeleteMessagesDialog(const QWidget* context, const Options& options)
    : DialogCard(context, stringsOf(context).count(u"delete_messages", options.count),
                 stringsOf(context).t(u"delete_messages_confirm")),
      options_(options) {
  setObjectName(QStringLiteral("delete_messages"));
  const Strings strings = stringsOf(context);
  // Without a choice box_ and label_ stay null, which revoke and alsoForOthersText both check for.
  if (offersChoice(options.canForAll, options.onlyForSelf)) {
    const QString label = options.otherName && !options.otherName->isEmpty()
                              ? strings.t(u"delete_also_for", {{QStringLiteral("name"), *options.otherName}})
                              : strings.t(u"delete_for_everyone");
    // The box and its label apart, so that a long name wraps instead of being cut off.
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    box_ = new QCheckBox(row);
    box_->setObjectName(QStringLiteral("delete_for_all"));
    box_->setChecked(false);
    // The box carries no text of its own, so assistive tools get the label's wording from here.
    box_->setAccessibleName(label);
    line->addWidget(box_, 0, Qt::AlignTop);
    label_ = new BoxLabel(label, box_, row);
    label_->setObjectName(QStringLiteral("delete_for_all_label"));
    line->addWidget(label_, 1);
    // Above the button row: the card's layout ends with it.
    if (auto* column = qobject_cast<QBoxLayout*>(layout())) column->insertWidget(column->count() - 1, row);
  }
  addButton(strings.t(u"cancel"), [this] { Navigator::close(this, std::optional<bool>()); });
  QPushButton* remove = addButton(
      strings.t(u"delete"), [this] { Navigator::close(this, std::optional<bool>(revoke())); }, true);
  remove->setObjectName(QStringLiteral("confirm"));
  remove->setDefault(true);
}

QString DeleteMessagesDialog::alsoForOthersText() const { return label_ != nullptr ? label_->text() : QString(); }

// The user's tick decides when there is a box; otherwise the answer follows from the options
// alone.
bool DeleteMessagesDialog::revoke() const {
  if (box_ != nullptr) return box_->isChecked();
  return initialRevoke(options_.canForAll, options_.onlyForSelf);
}

QCoro::Task<std::optional<bool>> DeleteMessagesDialog::ask(const QWidget* context, Options options) {
  auto* card = new DeleteMessagesDialog(context, options);
  auto shown = showDialog<std::optional<bool>>(context, card);
  const std::optional<std::optional<bool>> answer = co_await shown;
  // There are two layers: the outer optional is empty when the dialog gave no answer, the inner
  // one when Cancel was pressed. Callers see the same empty result for both.
  if (!answer) co_return std::nullopt;
  co_return *answer;
}

}  // namespace norvel
