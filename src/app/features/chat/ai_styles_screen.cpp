/*
 * Shows the account's AI text styles as a list and runs the requests that change them. When the
 * account's revision moves, stylesProvider hands the new vector to the ViewWatch, and the model
 * turns it into rows that the delegate measures and paints. A tap goes from the list view through
 * onTap to a coroutine, which opens a dialog or sends a request through guard. No coroutine edits
 * the model: the rows change when the account's styles do. A coroutine that still needs the page
 * after a wait checks isStillShown first, since the page may have closed meanwhile.
 */
#include "app/features/chat/ai_styles_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/composer/composer_glyphs.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace norvel {
namespace {

// The create button is 56 high and sits 16 above the bottom edge, so it covers 72; 88 leaves 16
// more between it and the last row. A change to the button's height or margin has to be followed
// here.
constexpr int kFreeBelow = 88;
// This limit and the next are enforced inside styleDialog while the user types, and the header
// promises the same two numbers to callers. Both count UTF-16 units, as QString does, so an emoji
// can use up two.
constexpr int kTitleLimit = 32;
constexpr int kPromptLimit = 1024;
// The outer padding of a row and also the gap between its icon and its text. The menu button uses
// half of it at the right edge, because its box of 40 already leaves 8 around the icon of 24.
constexpr int kSide = 16;
constexpr int kIconBox = 24;
constexpr int kMenuBox = 40;

using StylePtr = AiStylesScreen::StylePtr;

// The account's styles, following TDLib's updates.
const Provider<std::vector<StylePtr>> stylesProvider("aiStylesProvider", [](Ref& ref) {
  auto account = ref.watch(accountProvider);
  // The account object stays the same when its styles change, so watching accountProvider alone
  // would miss a change; the revision is what makes this run again.
  watchListenable(ref, account->textStylesRevision);
  return account->textCompositionStyles;
});

// Two rows are equal when they hold the same style object, not when the contents match. A new
// object under an old id therefore counts as a changed row, even if its title and prompt are the
// same.
struct StyleRow {
  std::int64_t id = 0;
  StylePtr style;
  friend bool operator==(const StyleRow& a, const StyleRow& b) { return a.id == b.id && a.style == b.style; }
};

// Rows need an integer id while a style is known by a string name, so the name is hashed. A style
// keeps its id when its title or prompt changes, but std::hash promises the same number only
// within one run, so the id must not be stored.
std::int64_t idOf(const std::string& name) { return static_cast<std::int64_t>(std::hash<std::string>{}(name)); }

// What a style's row says under its title: the prompt of a custom style, else how many use it.
QString subtitleOf(const td_api::TextCompositionStyle& style, const Strings& strings) {
  // simplified() turns line breaks and runs of spaces into single spaces: "Be brief.\n\nNo jokes."
  // becomes "Be brief. No jokes.", which subtitleLines can lay out as one paragraph. A custom
  // style with an empty prompt falls through to the count.
  if (style.isCustom && !style.prompt.empty()) return QString::fromStdString(style.prompt).simplified();
  // A count of 0 gives an empty subtitle, and the row then holds the title alone.
  if (style.installCount >= 1) return strings.count(u"ai_style_users", style.installCount);
  return {};
}

}  // namespace

// Keeps the styles as they came in styles_ and derives the rows from them in rebuild(), so the
// rows can be made again without a new call of setStyles.
class AiStyleListModel final : public RowListModel<StyleRow> {
 public:
  AiStyleListModel(Clock& clock, QObject* parent) : RowListModel<StyleRow>(clock, parent) {}

  void setStyles(std::vector<StylePtr> styles) {
    styles_ = std::move(styles);
    rebuild();
  }
  StylePtr styleAt(int row) const {
    // The delegate and the tap handler pass on whatever row an index carries. An invalid
    // QModelIndex has row -1 and gets nullptr here, so callers have to test the result.
    if (row < 0 || row >= rowCount()) return nullptr;
    return rowAt(row).style;
  }

 protected:
  void rebuild() override {
    std::vector<StyleRow> rows;
    rows.reserve(styles_.size());
    std::unordered_set<std::int64_t> seen;
    for (const StylePtr& style : styles_) {
      // Null entries are dropped here, which is what lets rowData read row.style without a test.
      if (!style) continue;
      const std::int64_t id = idOf(style->name);
      // Row ids have to be unique, so of two entries with one id the first in the account's order
      // stays and the later one is left out.
      if (!seen.insert(id).second) continue;
      rows.push_back({id, style});
    }
    apply(std::move(rows));
  }
  QVariant rowData(const StyleRow& row, int role) const override {
    // The delegate paints from styleAt and not from these roles; the title is given here for
    // whatever reads the model by role, such as a screen reader.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return QString::fromStdString(row.style->title);
    return {};
  }

 private:
  std::vector<StylePtr> styles_;
};

namespace {

// Paints and measures a row. paintRow and measureRow both go through textBox and subtitleLines and
// have to keep doing so: if they broke the prompt at different widths, the painted lines would no
// longer fit the height the row was given.
class StyleDelegate final : public PaintedDelegate {
 public:
  StyleDelegate(const AiStyleListModel* model, QObject* parent) : PaintedDelegate(parent), model_(model) {}

  // The place of a row's menu button.
  static QRect menuBox(const QRect& row) {
    // For a row of 400 by 56 at the origin, right() is 399, so the box starts at x = 399 - 8 - 40
    // = 351 and y = (56 - 40) / 2 = 8. The list view tests taps against this same box, which keeps
    // the painted icon and the active area together.
    return QRect(row.right() - kSide / 2 - kMenuBox, row.top() + (row.height() - kMenuBox) / 2, kMenuBox, kMenuBox);
  }

 protected:
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const StylePtr style = model_->styleAt(index.row());
    if (!style) return;
    paintRowBackground(p, option, theme);
    const QRect row = option.rect;
    const Strings strings = stringsOf(option.widget);
    glyphs::paint(*p, glyphs::kAutoAwesome,
                  QRectF(row.left() + kSide, row.top() + (row.height() - kIconBox) / 2.0, kIconBox, kIconBox),
                  readableAccent(theme, theme.page));
    const QRect text = textBox(row, style->isCustom);
    const QFont titleFont = theme.font(theme.typography.bodyLarge);
    const QFontMetrics titleMetrics(titleFont);
    const QString subtitle = subtitleOf(*style, strings);
    const QStringList lines = subtitleLines(subtitle, theme, text.width(), style->isCustom);
    const QFontMetrics subMetrics(theme.font(theme.typography.bodyMedium));
    // Title and subtitle are centred as one block. A title of 20 with two lines of 18 is 20 + 2 +
    // 36 = 58 high, so in the row of 78 that measureRow asks for it starts 10 below the top.
    const int height = titleMetrics.height() + (lines.isEmpty() ? 0 : 2 + subMetrics.lineSpacing() * lines.size());
    int y = row.top() + (row.height() - height) / 2;
    p->setFont(titleFont);
    p->setPen(theme.text);
    p->drawText(QRect(text.left(), y, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(QString::fromStdString(style->title), Qt::ElideRight, text.width()));
    y += titleMetrics.height() + 2;
    p->setFont(theme.font(theme.typography.bodyMedium));
    p->setPen(theme.hint);
    for (const QString& line : lines) {
      p->drawText(QRect(text.left(), y, text.width(), subMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                  line);
      y += subMetrics.lineSpacing();
    }
    // The condition matches the one in onTap: without a menu icon, a tap in this corner opens the
    // example like a tap elsewhere on the row.
    if (style->isCustom) {
      const QRect menu = menuBox(row);
      paintIcon(*p, Icon::MoreVert, QRectF(menu.center().x() - 12, menu.center().y() - 12, 24, 24), theme.hint);
    }
  }

  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override {
    const StylePtr style = model_->styleAt(index.row());
    if (!style) return {width, 56};
    // The width of the text box is all that is used here, so the rectangle's origin and its height
    // of 56 have no effect on the result.
    const QRect text = textBox(QRect(0, 0, width, 56), style->isCustom);
    const Strings strings = stringsOf(option.widget);
    const QStringList lines = subtitleLines(subtitleOf(*style, strings), theme, text.width(), style->isCustom);
    const int title = QFontMetrics(theme.font(theme.typography.bodyLarge)).height();
    const int sub = QFontMetrics(theme.font(theme.typography.bodyMedium)).lineSpacing();
    // The last 20 is the room above and below the text together. A title of 20 without a subtitle
    // gives 40 and is raised to 56; one line of 18 gives 20 + 2 + 18 + 20 = 60, and two lines give
    // 78.
    return {width, std::max(56, title + (lines.isEmpty() ? 0 : 2 + sub * static_cast<int>(lines.size())) + 20)};
  }

 private:
  static QRect textBox(const QRect& row, bool custom) {
    // In a row 400 wide the text starts at 16 + 24 + 16 = 56. It ends at 399 - 16 = 383, or at 343
    // when the menu button takes its 40, which leaves 327 or 287 for the text. The floor of 40
    // keeps the width positive in a very narrow list.
    const int left = row.left() + kSide + kIconBox + kSide;
    const int right = row.right() - kSide - (custom ? kMenuBox : 0);
    return QRect(left, row.top(), std::max(40, right - left), row.height());
  }

  // A custom style's prompt on at most two lines, the second cut with an ellipsis; a count on one.
  static QStringList subtitleLines(const QString& text, const Theme& theme, int width, bool custom) {
    if (text.isEmpty()) return {};
    const QFont font = theme.font(theme.typography.bodyMedium);
    const QFontMetrics metrics(font);
    // A count, or a prompt that fits, needs no layout. elidedText returns a fitting text
    // unchanged, so the same call serves both cases.
    if (!custom || metrics.horizontalAdvance(text) <= width) return {metrics.elidedText(text, Qt::ElideRight, width)};
    QTextLayout layout(text, font);
    QTextOption wrap;
    // Breaks between words where it can and inside a word where it must, so a single long word
    // fills the first line instead of running past the width.
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    // The layout is asked for the first line alone; whatever follows it becomes the second line by
    // elision. If "Write like " fits out of "Write like a pirate", the result is "Write like" and
    // "a pirate", both trimmed of the space at the break.
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const QString top = text.left(first.textLength()).trimmed();
    const QString rest = metrics.elidedText(text.mid(first.textLength()).trimmed(), Qt::ElideRight, width);
    return {top, rest};
  }

  // Borrowed. The screen is the model's parent and, by way of the list, the delegate's, so neither
  // is deleted on its own while the page lives.
  const AiStyleListModel* model_;
};

// The list: a tap on a row, or on its menu button.
class StyleListView final : public QListView {
 public:
  // The flag is true when the tap fell inside the menu box. It is worked out for built-in styles
  // too, so the receiver has to check whether the style has a menu at all.
  std::function<void(const QModelIndex&, bool menu)> onTap;

  explicit StyleListView(QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setViewportMargins(0, 0, 0, 0);
  }

  // Room below the last row, so that the floating button never covers it.
  void setFreeBelow(int free) { setViewportMargins(0, 0, 0, free); }

 protected:
  // Row heights follow the width (a prompt wraps onto a second line or not): laid out anew.
  void resizeEvent(QResizeEvent* event) override {
    // True for a narrower view as well as a wider one. A change of height alone keeps the rows as
    // they are, since their heights depend on the width and not on the view's height.
    const bool wider = event->oldSize().width() != event->size().width();
    QListView::resizeEvent(event);
    if (wider) scheduleDelayedItemsLayout();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // An item view gets its mouse events in viewport coordinates, the same ones indexAt and
    // visualRect use, so the position needs no mapping. The row is looked up before the base class
    // handles the release.
    const QModelIndex index = indexAt(event->position().toPoint());
    QListView::mouseReleaseEvent(event);
    if (!index.isValid() || event->button() != Qt::LeftButton || !onTap) return;
    const bool menu = StyleDelegate::menuBox(visualRect(index)).contains(event->position().toPoint());
    catchAll("ai style tap", [&] { onTap(index, menu); });
  }
};

// The wide floating button: a plus and a label on the accent colour.
class CreateButton final : public QAbstractButton {
 public:
  explicit CreateButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("ai_style_create"));
    followTheme(this, [this](const Theme&) {
      updateGeometry();
      update();
    });
  }
  QSize sizeHint() const override {
    const Theme& theme = themeOf(this);
    const QFontMetrics metrics(theme.font(theme.typography.labelLarge.size + 1, QFont::DemiBold));
    // Left padding 20, icon 24, gap 10, the label, then 24: a label 100 wide gives 178. paintEvent
    // keeps 20 free on the right, so at this size the label has 178 - 54 - 20 = 104 and is not
    // cut.
    return {20 + 24 + 10 + metrics.horizontalAdvance(text()) + 24, 56};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.scheme.shadow, 0.18));
    p.drawRoundedRect(box.translated(0, 2), 18, 18);
    p.setBrush(isDown() ? theme.accent.darker(112) : theme.accent);
    p.drawRoundedRect(box, 18, 18);
    glyphs::paint(p, glyphs::kAdd, QRectF(20, (height() - 24) / 2.0, 24, 24), theme.onAccent);
    const QFont font = theme.font(theme.typography.labelLarge.size + 1, QFont::DemiBold);
    p.setFont(font);
    p.setPen(theme.onAccent);
    // placeCreateButton may grant less than sizeHint asks for in a narrow window; the label then
    // shrinks and is elided, while the icon keeps its place.
    const QRect label(20 + 24 + 10, 0, width() - (20 + 24 + 10) - 20, height());
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(text(), Qt::ElideRight, label.width()));
  }
};

QLabel* caption(const QString& text, const Theme& theme, QWidget* parent) {
  auto* label = new Label(text, parent);
  label->setFont(theme.font(12.5));
  setInk(label, Ink::Hint);
  return label;
}

QLabel* selectable(const QString& text, const Theme& theme, QWidget* parent) {
  auto* label = new Label(text, parent);
  label->setWordWrap(true);
  // The texts come from the server. With a QLabel's default detection, an example containing "<b>"
  // could be read as markup instead of being shown as written.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setFont(theme.font(theme.typography.bodyLarge));
  setInk(label, Ink::Text);
  return label;
}

}  // namespace

// The order of the steps matters. The model has to exist before the ViewWatch that fills it, and
// the bar, the delegate and create_ before followTexts, whose callback sets their texts and places
// the button.
AiStylesScreen::AiStylesScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("ai_styles_screen"));
  account_ = container_.read(accountProvider);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  column->addWidget(bar_);
  find_ = new QToolButton(bar_);
  find_->setObjectName(QStringLiteral("ai_style_find"));
  find_->setAutoRaise(true);
  find_->setIconSize(QSize(24, 24));
  find_->setCursor(Qt::PointingHandCursor);
  connect(find_, &QToolButton::clicked, this, [this] { spawn(findByName(), "find ai style"); });
  bar_->addAction(find_);

  auto* list = new StyleListView(this);
  list->setObjectName(QStringLiteral("ai_styles"));
  list->setFreeBelow(kFreeBelow);
  list_ = list;
  model_ = new AiStyleListModel(account_->clock(), this);
  list_->setModel(model_);
  list_->setItemDelegate(new StyleDelegate(model_, list_));
  list->onTap = [this](const QModelIndex& index, bool menu) {
    const StylePtr style = model_->styleAt(index.row());
    if (!style) return;
    if (menu && style->isCustom) {
      QMenu* popup = menuFor(style);
      // The menu is a child of the page, so without this attribute a closed menu would stay in
      // memory until the page itself goes.
      popup->setAttribute(Qt::WA_DeleteOnClose);
      popup->popup(list_->viewport()->mapToGlobal(StyleDelegate::menuBox(list_->visualRect(index)).bottomLeft()));
      return;
    }
    spawn(example(style), "ai style example");
  };
  column->addWidget(list_, 1);

  create_ = new CreateButton(this);
  connect(create_, &QAbstractButton::clicked, this, [this] { spawn(create(), "create ai style"); });

  new ViewWatch(this, container_, [this](ViewWatch& w) { model_->setStyles(w.watch(stylesProvider)); });
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    bar_->setTitle(strings.t(u"ai_styles"));
    find_->setToolTip(plainToolTip(strings.t(u"ai_style_find")));
    create_->setText(strings.t(u"ai_style_create"));
    // The subtitles of built-in styles are made from Strings, so a new language changes what the
    // rows show. The create button is placed again below because its width follows its label.
    static_cast<StyleDelegate*>(list_->itemDelegate())->forgetAll();
    list_->viewport()->update();
    placeCreateButton();
  });
  followTheme(this, [this](const Theme& theme) {
    find_->setIcon(icon(Icon::Search, onAppBarOf(this), 24));
    static_cast<StyleDelegate*>(list_->itemDelegate())->forgetAll();
    update();
  });
}

AiStylesScreen::~AiStylesScreen() = default;

void AiStylesScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

void AiStylesScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCreateButton();
}

void AiStylesScreen::placeCreateButton() {
  const QSize size = create_->sizeHint();
  // A page 360 wide puts a button of 178 at x = 360 - 16 - 178 = 166. At 200 wide the width is cut
  // to 200 - 32 = 168, so 16 stay free on both sides.
  const int width = std::min(size.width(), this->width() - 32);
  create_->setGeometry(this->width() - 16 - width, height() - 16 - size.height(), width, size.height());
  // The button and the list are siblings that overlap, so it has to be lifted above the list to be
  // seen and clicked.
  create_->raise();
}

QMenu* AiStylesScreen::menuFor(const StylePtr& style) {
  if (!style || !style->isCustom) return nullptr;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("ai_style_menu"));
  const Strings strings = stringsOf(this);
  // The code is the action's object name and also what onMenu compares, so it stays the same in
  // any language while the label is translated. The lambda holds the style by shared pointer: it
  // outlives a list update that arrives while the menu is open.
  auto add = [&](const char16_t* key, const QString& code) {
    QAction* action = menu->addAction(strings.t(key));
    action->setObjectName(code);
    connect(action, &QAction::triggered, this, [this, style, code] { spawn(onMenu(style, code), "ai style menu"); });
  };
  if (style->isCreator) add(u"edit", QStringLiteral("edit"));
  add(u"ai_style_remove", QStringLiteral("remove"));
  if (style->isCreator) add(u"delete", QStringLiteral("delete"));
  return menu;
}

// Fetches a sample for the style and shows the text before and after in a dialog. The task ends
// when the dialog closes, or without one when the request gives nothing or the page has gone.
QCoro::Task<void> AiStylesScreen::example(StylePtr style) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::string name = style->name;
  auto asking = guard(this, [&] { return account->send(td_api::GetTextCompositionStyleExample(name, 0)); });
  const auto found = co_await asking;
  // The result is an optional around a pointer, so a request without a result and an empty reply
  // are two cases, and both are tested before the double dereference below.
  if (!found || !*found || !isStillShown(self)) co_return;
  const auto& sample = **found;
  const Theme& theme = themeOf(this);
  const Strings strings = stringsOf(this);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("ai_style_example"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(caption(strings.t(u"ai_style_before"), theme, content));
  // Either text may be null in the reply; it is then shown as an empty string so that both
  // captions keep their place.
  auto* before =
      selectable(QString::fromStdString(sample.sourceText ? sample.sourceText->text : std::string()), theme, content);
  before->setObjectName(QStringLiteral("before"));
  column->addWidget(before);
  column->addSpacing(12);
  column->addWidget(caption(strings.t(u"ai_style_after"), theme, content));
  auto* after =
      selectable(QString::fromStdString(sample.resultText ? sample.resultText->text : std::string()), theme, content);
  after->setObjectName(QStringLiteral("after"));
  column->addWidget(after);
  column->addStretch(1);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  // As high as the texts, up to what the window leaves; longer examples scroll.
  const int room = std::max(160, window()->height() - 260);
  // In a window 900 high the room is 900 - 260 = 640: texts of 300 give a minimum of 300, texts of
  // 1000 one of 640 and a scroll bar. A window of 300 still gets the floor of 160.
  scroll->setMinimumHeight(std::min(room, content->sizeHint().height()));
  scroll->setMaximumHeight(room);
  auto* card = new DialogCard(this, QString::fromStdString(style->title), {}, scroll);
  card->addButton(strings.t(u"ok"), [card] { Navigator::close(card, 0); });
  auto showing = showDialog<int>(this, card);
  co_await showing;
}

// Carries out the code of a menu action. Editing goes on in create(); removing sends its request
// at once; deleting asks first, and a code that is none of the three does nothing.
QCoro::Task<void> AiStylesScreen::onMenu(StylePtr style, QString code) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::string name = style->name;
  if (code == u"edit") {
    auto editing = create(style);
    co_await editing;
  } else if (code == u"remove") {
    auto removing = guard(this, [&] { return account->send(td_api::RemoveTextCompositionStyle(name)); });
    co_await removing;
  } else if (code == u"delete") {
    const Strings strings = stringsOf(this);
    auto asking =
        confirm(this, strings.t(u"delete"), {.message = QString::fromStdString(style->title), .destructive = true});
    const bool sure = co_await asking;
    if (!sure || !isStillShown(self)) co_return;
    auto deleting = guard(this, [&] { return account->send(td_api::DeleteTextCompositionStyle(name)); });
    co_await deleting;
  }
}

QCoro::Task<void> AiStylesScreen::create(StylePtr editing) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  auto asking = styleDialog(this, editing);
  const auto texts = co_await asking;
  // The dialog may stay open for long, so the page is checked again before guard is given it as
  // context.
  if (!texts || !isStillShown(self)) co_return;
  const std::string title = texts->first.toStdString();
  const std::string prompt = texts->second.toStdString();
  bool done = false;
  if (editing) {
    const std::string name = editing->name;
    // The dialog has no field for the emoji, so the style's present id is sent along with the
    // edited texts. A new style starts with 0.
    const std::int64_t emoji = editing->customEmojiId;
    auto saving =
        guard(this, [&] { return account->send(td_api::EditTextCompositionStyle(name, title, emoji, prompt, true)); });
    done = (co_await saving).has_value();
  } else {
    auto saving =
        guard(this, [&] { return account->send(td_api::CreateTextCompositionStyle(title, prompt, 0, true)); });
    done = (co_await saving).has_value();
  }
  // The toast appears only when the request gave a result, and only if the page is still there.
  // The new row does not come from here but from the account's update.
  if (done && isStillShown(self)) showToast(self, stringsOf(self).t(u"done"));
}

// Three steps with a wait in each: ask for a name, search for it, and show what was found for
// confirmation. Leaving at one step sends nothing further.
QCoro::Task<void> AiStylesScreen::findByName() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const Strings strings = stringsOf(this);
  auto asking = promptText(this, strings.t(u"ai_style_name"), strings.t(u"ai_style_find"));
  const std::optional<QString> typed = co_await asking;
  if (!typed || typed->trimmed().isEmpty() || !isStillShown(self)) co_return;
  const std::string name = typed->trimmed().toStdString();
  auto searching = guard(this, [&] { return account->send(td_api::SearchTextCompositionStyle(name)); });
  const auto found = co_await searching;
  if (!found || !*found || !isStillShown(self)) co_return;
  const StylePtr style = *found;
  auto confirming = confirm(this, QString::fromStdString(style->title),
                            {.message = QString::fromStdString(style->prompt), .confirmLabel = strings.t(u"add")});
  const bool add = co_await confirming;
  if (!add || !isStillShown(self)) co_return;
  // The request to add carries the name from the style that was found, not the text the user
  // typed.
  const std::string styleName = style->name;
  auto adding = guard(this, [&] { return account->send(td_api::AddTextCompositionStyle(styleName)); });
  co_await adding;
}

// Builds the form and waits for it. It takes all it needs as arguments and returns the texts
// without sending anything, so create() uses it for new and edited styles alike.
QCoro::Task<std::optional<std::pair<QString, QString>>> AiStylesScreen::styleDialog(const QWidget* context,
                                                                                    StylePtr editing) {
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* titleLabel = new Label(strings.t(u"ai_style_title"), content);
  titleLabel->setFont(theme.font(theme.typography.bodySmall));
  setInk(titleLabel, Ink::Accent);
  auto* title = new QLineEdit(editing ? QString::fromStdString(editing->title) : QString(), content);
  title->setObjectName(QStringLiteral("title"));
  title->setMaxLength(kTitleLimit);
  title->setMinimumHeight(theme.controlHeight);
  title->setFont(theme.font(theme.typography.bodyLarge));
  setLook(title, Look::DialogField);
  auto* promptLabel = new Label(strings.t(u"ai_style_prompt"), content);
  promptLabel->setFont(theme.font(theme.typography.bodySmall));
  setInk(promptLabel, Ink::Accent);
  auto* prompt = new QPlainTextEdit(editing ? QString::fromStdString(editing->prompt) : QString(), content);
  prompt->setObjectName(QStringLiteral("prompt"));
  prompt->setPlaceholderText(strings.t(u"ai_style_prompt_hint"));
  prompt->setFont(theme.font(theme.typography.bodyLarge));
  prompt->setTabChangesFocus(true);
  setLook(prompt, Look::DialogField);
  const int line = QFontMetrics(prompt->font()).lineSpacing();
  // The part of the field's height that is not text. With a document margin of 4, a frame of 1 and
  // lines of 20 it is 8 + 2 + 8 = 18, so the field grows from 3 lines, 78, to 6 lines, 138, and
  // scrolls after that.
  const int chrome = static_cast<int>(2 * prompt->document()->documentMargin()) + 2 * prompt->frameWidth() + 8;
  prompt->setMinimumHeight(3 * line + chrome);
  prompt->setMaximumHeight(6 * line + chrome);
  // At most kPromptLimit characters: what is typed or pasted beyond that is cut off.
  QObject::connect(prompt, &QPlainTextEdit::textChanged, prompt, [prompt] {
    const QString text = prompt->toPlainText();
    if (text.size() <= kPromptLimit) return;
    QTextCursor cursor = prompt->textCursor();
    // setPlainText puts the cursor back to the start, so its position is read first and restored
    // afterwards. After a paste that ends at 1030 it lands on 1024, the end of the shortened text.
    const int at = cursor.position();
    // setPlainText would emit textChanged again and call this lambda from within itself; the
    // blocker holds the signal back until the text and cursor are set.
    QSignalBlocker block(prompt);
    prompt->setPlainText(text.left(kPromptLimit));
    cursor = prompt->textCursor();
    cursor.setPosition(std::min(at, kPromptLimit));
    prompt->setTextCursor(cursor);
  });
  column->addWidget(titleLabel);
  column->addWidget(title);
  column->addSpacing(8);
  column->addWidget(promptLabel);
  column->addWidget(prompt);

  using Texts = std::pair<QString, QString>;
  auto* card = new DialogCard(context, strings.t(editing ? u"edit" : u"ai_style_create"), {}, content);
  card->setObjectName(QStringLiteral("ai_style_dialog"));
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card); });
  QPushButton* save = card->addButton(strings.t(u"save"), [card, title, prompt] {
    const QString t = title->text().trimmed();
    const QString p = prompt->toPlainText().trimmed();
    // With a blank title or prompt the click does nothing and the dialog stays open, which is how
    // callers can rely on both texts being non-empty.
    if (t.isEmpty() || p.isEmpty()) return;
    Navigator::close(card, Texts(t, p));
  });
  save->setObjectName(QStringLiteral("save"));
  title->setFocus();
  auto showing = showDialog<Texts>(context, card);
  co_return co_await showing;
}

}  // namespace norvel
