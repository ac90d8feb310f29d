/*
 * Shows commands as painted rows and reports the one picked. CommandList hands the commands to its
 * CommandListModel, and CommandDelegate reads them straight from that model by row number to
 * measure and paint them. A new list and a new theme take the same path: the delegate forgets its
 * measured sizes, then fit() fixes the widget's height to what sizeHint() adds up from the rows. A
 * click or an activation ends in choose(), which passes a shared pointer to the command on to
 * onChosen_.
 */
#include "app/features/composer/command_list.h"

#include "app/widgets/painted_delegate.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractListModel>
#include <QPainter>

namespace norvel {

// One row per command; replaced as a whole when the typed word changes.
class CommandListModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void setCommands(std::vector<CommandList::CommandPtr> commands) {
    beginResetModel();
    commands_ = std::move(commands);
    endResetModel();
  }
  const std::vector<CommandList::CommandPtr>& commands() const { return commands_; }
  // Null for a row outside the list; data(), paintRow() and measureRow() test for it. The pointer
  // is borrowed and can be relied on only until the next setCommands().
  const td_api::BotCommand* at(int row) const {
    if (row < 0 || row >= static_cast<int>(commands_.size())) return nullptr;
    return commands_[static_cast<std::size_t>(row)].get();
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(commands_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const td_api::BotCommand* command = at(index.row());
    if (command == nullptr) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
      return QString(QStringLiteral("/") + QString::fromStdString(command->command));
    }
    // Rows are measured by their place: a new list measures again.
    if (role == Qt::UserRole) return QVariant::fromValue<qint64>(index.row());
    return {};
  }

 private:
  std::vector<CommandList::CommandPtr> commands_;
};

namespace {

constexpr int kSidePadding = 16;
constexpr int kVerticalPadding = 8;
constexpr int kLineGap = 2;

class CommandDelegate final : public PaintedDelegate {
 public:
  CommandDelegate(const CommandListModel* model, QObject* parent) : PaintedDelegate(parent), model_(model) {}

 protected:
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const td_api::BotCommand* command = model_->at(index.row());
    if (command == nullptr) return;
    paintRowBackground(p, option, theme);
    const QRect box = option.rect.adjusted(kSidePadding, kVerticalPadding, -kSidePadding, -kVerticalPadding);
    const QFont name = theme.font(theme.typography.bodyLarge.size, QFont::DemiBold);
    const QFontMetrics nameMetrics(name);
    p->setFont(name);
    p->setPen(readableAccent(theme, theme.raised));
    const QString title = QStringLiteral("/") + QString::fromStdString(command->command);
    p->drawText(QRect(box.left(), box.top(), box.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(title, Qt::ElideRight, box.width()));
    if (command->description.empty()) return;
    const QFont body = theme.font(theme.typography.bodyMedium);
    const QFontMetrics bodyMetrics(body);
    p->setFont(body);
    p->setPen(theme.hint);
    const QString description = QString::fromStdString(command->description).simplified();
    p->drawText(QRect(box.left(), box.top() + nameMetrics.height() + kLineGap, box.width(), bodyMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, bodyMetrics.elidedText(description, Qt::ElideRight, box.width()));
  }

  // Has to add up the same fonts, gap and padding that paintRow() draws with, or the text would
  // not fit its row. With a name line of 20 and a description line of 17 a row is 20 + 2 + 17 + 2
  // * 8 = 55 high; without a description it is 36.
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                   const Theme& theme) const override {
    const td_api::BotCommand* command = model_->at(index.row());
    int height = QFontMetrics(theme.font(theme.typography.bodyLarge.size, QFont::DemiBold)).height();
    if (command != nullptr && !command->description.empty()) {
      height += kLineGap + QFontMetrics(theme.font(theme.typography.bodyMedium)).height();
    }
    return {width, height + 2 * kVerticalPadding};
  }

  // The key is the row number alone, so after a change of list the same key stands for another
  // command. That is why setCommands() has the delegate forget its sizes.
  std::uint64_t sizeKey(const QModelIndex& index) const override { return static_cast<std::uint64_t>(index.row()); }

 private:
  const CommandListModel* model_;
};

}  // namespace

CommandList::CommandList(int maxHeight, QWidget* parent) : QListView(parent), maxHeight_(maxHeight) {
  setObjectName(QStringLiteral("command_list"));
  model_ = new CommandListModel(this);
  auto* delegate = new CommandDelegate(model_, this);
  setModel(model_);
  setItemDelegate(delegate);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Rows differ in height: one without a description is a line shorter.
  setUniformItemSizes(false);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setSelectionMode(QAbstractItemView::NoSelection);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index); });
  connect(this, &QListView::activated, this, [this](const QModelIndex& index) { choose(index); });
  followTheme(this, [this, delegate](const Theme&) {
    delegate->forgetAll();
    fit();
  });
}

void CommandList::setCommands(std::vector<CommandPtr> commands) {
  // The cast holds because the constructor installs a CommandDelegate. Sizes go before the model
  // resets, so that a view measuring during the reset finds no height of the old rows.
  static_cast<CommandDelegate*>(itemDelegate())->forgetAll();
  model_->setCommands(std::move(commands));
  fit();
}

const std::vector<CommandList::CommandPtr>& CommandList::commands() const { return model_->commands(); }

void CommandList::choose(const QModelIndex& index) {
  const auto& list = model_->commands();
  if (!index.isValid() || index.row() >= static_cast<int>(list.size()) || !onChosen_) return;
  // A copy: the callback may replace the list.
  const CommandPtr command = list[static_cast<std::size_t>(index.row())];
  onChosen_(command);
}

// Adds up row heights until the limit is reached, then cuts to it. With rows of 55 and a limit of
// 120 the sum runs 55, 110, 165, stops after the third row and becomes 120. An empty list gives
// only the frame.
QSize CommandList::sizeHint() const {
  int height = 0;
  const int rows = model_->rowCount();
  // Rows past the limit need no measuring: the list stops growing there.
  for (int row = 0; row < rows && (maxHeight_ <= 0 || height < maxHeight_); ++row) {
    height += sizeHintForRow(row);
  }
  if (maxHeight_ > 0) height = std::min(height, maxHeight_);
  return {QListView::sizeHint().width(), height + 2 * frameWidth()};
}

// The vertical policy is fixed, so the height has to be set again after each change of rows or
// fonts.
void CommandList::fit() {
  setFixedHeight(sizeHint().height());
  updateGeometry();
}

}  // namespace norvel
