#include "app/widgets/painted_delegate.h"

#include "app/core/async/clock.h"
#include "app/state/holder_container.h"
#include "app/state/shell_inputs.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/list_model_base.h"

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace norvel::painted_delegate_test {
namespace {

struct Row {
  std::int64_t id = 0;
  int lines = 1;
  bool operator==(const Row&) const = default;
};

class Rows final : public RowListModel<Row> {
 public:
  explicit Rows(Clock& clock) : RowListModel<Row>(clock) {}

 protected:
  QVariant rowData(const Row& row, int role) const override {
    return role == Qt::UserRole + 1 ? QVariant(row.lines) : QVariant();
  }
  void rebuild() override {}
};

// Rows as tall as their lines at the text scale, filled with the page colour.
class LinesDelegate final : public PaintedDelegate {
 public:
  using PaintedDelegate::PaintedDelegate;
  mutable std::map<std::int64_t, int> measuredAtWidth;

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex&,
                const Theme& theme) const override {
    painter->fillRect(option.rect, theme.page);
  }
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                   const Theme& theme) const override {
    measuredAtWidth[index.data(ListModelBase::IdRole).toLongLong()] = width;
    return {width, static_cast<int>(std::lround(20 * theme.textScale * index.data(Qt::UserRole + 1).toInt()))};
  }
};

struct Window {
  ManualClock clock;
  ProviderContainer container;
  QWidget window;
  AppScope* scope = new AppScope(&window, container, clock);
  QListView* view = new QListView(&window);
  Rows model{clock};
  LinesDelegate* delegate = new LinesDelegate(view);

  Window() {
    model.apply({{1, 1}, {2, 2}, {3, 3}});
    view->setModel(&model);
    // The view only lends its viewport's width: the test alone asks for sizes.
    window.resize(600, 400);
    view->resize(300, 200);
    window.show();
  }
  QStyleOptionViewItem option() const {
    QStyleOptionViewItem option;
    option.widget = view;
    option.rect = QRect(0, 0, 10, 10);  // what a view passes before layout; the viewport wins
    return option;
  }
  QSize hint(std::int64_t id) const { return delegate->sizeHint(option(), model.index(model.rowOf(id))); }
  void setScale(double scale) {
    Theme theme = scope->theme();
    theme.textScale = scale;
    scope->setTheme(theme);
  }
};

// Each step asks for all three rows again; only what the step changed is measured again. Sizes
// are kept for the last two widths a row was measured at.
TEST(PaintedDelegate, MeasuresAgainOnlyAtANewWidthOrTextScale) {
  struct Step {
    const char* name;
    std::function<void(Window&)> change;
    std::uint64_t measurements;  // new ones in this step
    int heightOfRowTwo;
  };
  const std::vector<Step> steps = {
      {"first layout", [](Window&) {}, 3, 40},
      {"nothing changed", [](Window&) {}, 0, 40},
      {"a taller view", [](Window& w) { w.view->resize(300, 320); }, 0, 40},
      {"a wider view", [](Window& w) { w.view->resize(420, 200); }, 3, 40},
      {"the same width again", [](Window& w) { w.view->resize(420, 260); }, 0, 40},
      {"the first width again", [](Window& w) { w.view->resize(300, 260); }, 0, 40},
      {"a third width", [](Window& w) { w.view->resize(500, 260); }, 3, 40},
      {"the oldest of three widths", [](Window& w) { w.view->resize(300, 260); }, 3, 40},
      {"a larger text scale", [](Window& w) { w.setScale(1.5); }, 3, 60},
      {"a theme change that keeps the scale",
       [](Window& w) {
         Theme dark = buildTheme(Brightness::Dark, ShellSettings{}.accent, QString(), false);
         dark.textScale = 1.5;
         w.scope->setTheme(dark);
       },
       0, 60},
      {"one row forgotten after its content changed",
       [](Window& w) {
         w.model.replace({2, 3});
         w.delegate->forget(2);
       },
       1, 90},
  };
  Window w;
  for (const auto& step : steps) {
    step.change(w);
    const std::uint64_t before = w.delegate->measurements();
    for (std::int64_t id : {1, 2, 3}) w.hint(id);
    EXPECT_EQ(w.delegate->measurements() - before, step.measurements) << step.name;
    EXPECT_EQ(w.hint(2).height(), step.heightOfRowTwo) << step.name;
    if (step.measurements > 0) {
      EXPECT_EQ(w.delegate->measuredAtWidth[1], w.view->viewport()->width()) << step.name;
    }
  }
}

// Colours are read when the row is painted: after a theme switch the next paint shows the new
// theme with nothing rebuilt.
// The colour the first row is painted in (the page colour of the theme the delegate found).
QColor firstRowPainted(const Window& w) {
  QImage image(50, 20, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QStyleOptionViewItem option = w.option();
  option.rect = image.rect();
  w.delegate->paint(&painter, option, w.model.index(0));
  painter.end();
  return image.pixelColor(25, 10);
}

TEST(PaintedDelegate, PaintsWithTheThemeInForceAtPaintTime) {
  Window w;
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark, Brightness::Light}) {
    const Theme theme = buildTheme(brightness, ShellSettings{}.accent, QString(), false);
    w.scope->setTheme(theme);
    EXPECT_EQ(firstRowPainted(w), theme.page) << static_cast<int>(brightness);
  }
}

// The theme comes from the app scope of the window the view is in now: a view moved into
// another window (a page torn off, a preview) paints with that window's theme.
TEST(PaintedDelegate, AViewMovedIntoAnotherWindowPaintsWithItsTheme) {
  Window w;
  Window other;
  const Theme dark = buildTheme(Brightness::Dark, ShellSettings{}.accent, QString(), false);
  other.scope->setTheme(dark);
  EXPECT_EQ(firstRowPainted(w), w.scope->theme().page);
  w.view->setParent(&other.window);
  EXPECT_EQ(firstRowPainted(w), dark.page);
  w.view->setParent(&w.window);
  EXPECT_EQ(firstRowPainted(w), w.scope->theme().page);
}

}  // namespace
}  // namespace norvel::painted_delegate_test
