/*
 * Builds the page of one place in the constructor, from the Place it takes over, and paints its
 * smaller pieces by hand. The constructor works down the page: title and share button, a head with
 * the banner and quick actions, the information rows, then the description and the hints. Optional
 * parts without data are left out. Taps lead to callPlace(), openMap(), share() or openLink(), fed
 * from place_ or from values copied into the handlers. The painted widgets measure and draw with
 * the same fixed distances, so these must change together.
 */
#include "app/features/hub/place_detail_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/network_links.h"
#include "app/core/theme.h"
#include "app/features/hub/hub_catalog.h"
#include "app/features/hub/hub_paint.h"
#include "app/features/hub/place_actions.h"
#include "app/features/links/link_router.h"
#include "app/features/links/link_services.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/widget_search.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace norvel {

namespace {

// The banner: the category's glyph at 72 on its colour at 10 %.
class CategoryBanner final : public QWidget {
 public:
  // Keeps a reference to the item, which must therefore outlive the banner. Only the height is
  // fixed; the width comes from the column.
  CategoryBanner(const HubItem& item, QWidget* parent) : QWidget(parent), item_(item) { setFixedHeight(150); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor colour = QColor::fromRgba(item_.color);
    hub_paint::iconTile(p, QRectF(rect()), 24, withOpacity(colour, 0.10), item_.glyph, 72, colour);
  }

 private:
  const HubItem& item_;
};

// The subcategory's tag: the glyph at 15 and the text in bold, in the category's colour.
class SubcategoryTag final : public QWidget {
 public:
  SubcategoryTag(const HubItem& item, QString text, QWidget* parent)
      : QWidget(parent), item_(item), text_(std::move(text)) {
    setObjectName(QStringLiteral("subcategory"));
  }
  QSize sizeHint() const override {
    // Left margin, glyph, gap, text and right margin, measured in the font paintEvent() uses: a
    // text 60 wide gives 10 + 15 + 6 + 60 + 10 = 101.
    return {10 + 15 + 6 + QFontMetrics(themeOf(this).font(13, 700)).horizontalAdvance(text_) + 10, 28};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = QColor::fromRgba(item_.color);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(colour, 0.12));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    hub_paint::glyph(p, item_.glyph, QRectF(10, (height() - 15) / 2.0, 15, 15), colour);
    p.setFont(themeOf(this).font(13, 700));
    p.setPen(colour);
    // 31 is the 10 + 15 + 6 of sizeHint(). The box ends 5 before the right edge, so a tag 101 wide
    // has 65 for its text of 60.
    p.drawText(QRectF(31, 0, width() - 36, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
  }

 private:
  const HubItem& item_;
  QString text_;
};

// A quick action: a 52-unit tile of its colour at 13 % with its glyph, its label below.
class QuickAction final : public QAbstractButton {
 public:
  QuickAction(Icon glyph, QColor colour, const QString& label, QWidget* parent)
      : QAbstractButton(parent), glyph_(glyph), colour_(colour) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // The tile, a gap of 6 and one line of label, which is why the label is drawn from 58 down.
  QSize sizeHint() const override { return {64, 52 + 6 + QFontMetrics(themeOf(this).font(13, 600)).height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile((width() - 52) / 2.0, 0, 52, 52);
    QColor fill = withOpacity(colour_, underMouse() ? 0.2 : 0.13);
    hub_paint::iconTile(p, tile, 16, fill, glyph_, 26, colour_);
    p.setFont(theme.font(13, 600));
    p.setPen(theme.text);
    const QFontMetrics metrics(p.font());
    p.drawText(QRectF(0, 58, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
               metrics.elidedText(text(), Qt::ElideRight, width()));
  }
  // The fill depends on underMouse(), so entering and leaving both ask for a repaint.
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  Icon glyph_;
  QColor colour_;
};

QFont labelFont(const Theme& theme) { return theme.font(13); }
QFont valueFont(const Theme& theme) { return theme.font(16, 500); }

}  // namespace

PlaceInfoRow::PlaceInfoRow(Icon glyph, QColor colour, QString label, QString value, bool tappable, QWidget* parent)
    : QAbstractButton(parent),
      glyph_(glyph),
      colour_(colour),
      label_(std::move(label)),
      value_(std::move(value)),
      tappable_(tappable) {
  // Reads the members, because the label and value parameters have been moved from by now.
  setAccessibleName(label_);
  setAccessibleDescription(value_);
  if (tappable_) setCursor(Qt::PointingHandCursor);
  setEnabled(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Makes layouts ask heightForWidth(), so that a value that wraps gets the height its real width
  // needs.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QSize PlaceInfoRow::sizeHint() const { return {320, heightForWidth(320)}; }

int PlaceInfoRow::heightForWidth(int width) const {
  const Theme& theme = themeOf(this);
  // Takes off the left margin, the tile, the gap and the right side, which is wider when it holds
  // a chevron: at 320 a tappable row leaves 220 for the text and a plain one 234. The floor of 40
  // keeps the wrapping box from shrinking to nothing or below.
  const int textWidth = std::max(40, width - 16 - 40 - 14 - (tappable_ ? 30 : 16));
  const QRect value =
      QFontMetrics(valueFont(theme)).boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, value_);
  const int h = 12 + QFontMetrics(labelFont(theme)).height() + 2 + value.height() + 12;
  // 64 is the tile of 40 with 12 above and below. A label line of 16 and a value of 20 make 12 +
  // 16 + 2 + 20 + 12 = 62, which is raised to 64.
  return std::max(h, 64);
}

void PlaceInfoRow::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (tappable_ && underMouse()) p.fillRect(rect(), withOpacity(theme.text, 0.04));
  const QRectF tile(16, (height() - 40) / 2.0, 40, 40);
  hub_paint::iconTile(p, tile, 12, withOpacity(colour_, 0.12), glyph_, 21, colour_);
  // left and right repeat the distances of heightForWidth(). If they differed, the value would
  // wrap at other places than measured and might not fit the row.
  const double left = tile.right() + 14;
  const double right = width() - (tappable_ ? 30 : 16);
  const QFontMetrics labelMetrics(labelFont(theme));
  const QRect valueBox =
      QFontMetrics(valueFont(theme)).boundingRect(QRect(0, 0, int(right - left), 10000), Qt::TextWordWrap, value_);
  const double total = labelMetrics.height() + 2 + valueBox.height();
  // Centres label and value as one block: a total of 38 in a height of 64 starts at 13.
  double y = (height() - total) / 2;
  p.setFont(labelFont(theme));
  p.setPen(theme.hint);
  p.drawText(QRectF(left, y, right - left, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             labelMetrics.elidedText(label_, Qt::ElideRight, int(right - left)));
  y += labelMetrics.height() + 2;
  p.setFont(valueFont(theme));
  p.setPen(theme.text);
  p.drawText(QRectF(left, y, right - left, valueBox.height()), Qt::AlignLeft | Qt::TextWordWrap, value_);
  if (tappable_)
    hub_paint::glyph(p, hub_paint::g::chevronRight, QRectF(width() - 28, (height() - 20) / 2.0, 20, 20), theme.hint);
}

// The base gets an empty title because the category is read from place_, which is set only after
// the base is built; setTitle() fills it in below.
PlaceDetailScreen::PlaceDetailScreen(Place place, const QWidget* context)
    : SettingsPage(PageTitle(), context), place_(std::move(place)) {
  setObjectName(QStringLiteral("place_detail"));
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  const HubItem& item = placeCategoryItem(place_.category);
  const QColor colour = QColor::fromRgba(item.color);
  setTitle(item.labelKey);

  auto* shareButton = new QToolButton(this);
  shareButton->setObjectName(QStringLiteral("share"));
  shareButton->setToolTip(plainToolTip(strings.t(u"share")));
  shareButton->setAutoRaise(true);
  shareButton->setIconSize(QSize(24, 24));
  followTheme(shareButton,
              [shareButton](const Theme& t) { shareButton->setIcon(icon(Icon::Share, onAppBar(t), 24)); });
  connect(shareButton, &QToolButton::clicked, this, [this] { share(); });
  appBar()->addAction(shareButton);

  auto* head = new QWidget(this);
  auto* headColumn = new QVBoxLayout(head);
  headColumn->setContentsMargins(16, 12, 16, 4);
  headColumn->setSpacing(10);
  headColumn->addWidget(new CategoryBanner(item, head));
  if (!place_.subcategory.isEmpty())
    headColumn->addWidget(new SubcategoryTag(item, place_.subcategory, head), 0, Qt::AlignLeft);
  auto* name = new Label(place_.name, head);
  name->setObjectName(QStringLiteral("name"));
  // Plain text, so that markup in a name from the server shows as typed characters instead of
  // being rendered.
  name->setTextFormat(Qt::PlainText);
  name->setWordWrap(true);
  name->setFont(theme.font(26, 800));
  setInk(name, Ink::Title);
  headColumn->addWidget(name);
  if (place_.is24h) {
    // Created only for a place open all day; showsAllDay() answers from this pointer, which
    // otherwise stays null.
    allDay_ = new Label(QStringLiteral("● 24/7"), head);
    allDay_->setObjectName(QStringLiteral("all_day"));
    allDay_->setFont(theme.font(14, 700));
    QPalette palette = allDay_->palette();
    palette.setColor(QPalette::WindowText, hub_paint::allDayInk());
    allDay_->setPalette(palette);
    headColumn->addWidget(allDay_);
  }
  actions_ = new QWidget(head);
  auto* actionRow = new QHBoxLayout(actions_);
  actionRow->setContentsMargins(0, 6, 0, 6);
  actionRow->setSpacing(8);
  // Capturing by reference holds because the lambda is called only inside this constructor. The
  // handlers passed to it run later, so they must copy local values or go through this.
  const auto addAction = [&](const char* key, Icon glyph, QRgb tint, const QString& label, std::function<void()> run) {
    auto* action = new QuickAction(glyph, QColor::fromRgba(tint), label, actions_);
    action->setObjectName(QString::fromLatin1(key));
    connect(action, &QAbstractButton::clicked, this, std::move(run));
    actionRow->addWidget(action, 1);
  };
  if (!place_.phones.empty()) {
    // front() is read at the tap and is valid because the action is added only when there is a
    // number. Further numbers are reached through their rows.
    addAction("call", hub_paint::g::phone, 0xFF2EBD59, strings.t(u"call"),
              [this] { callPlace(this, place_.phones.front()); });
  }
  addAction("map", hub_paint::g::map, 0xFF3D8BFF, strings.t(u"places_map"), [this] { openMap(); });
  // A name the server sent that breaks the network's rules is offered to nobody.
  if (const QString username = publicUsernameIn(place_.telegram); !username.isEmpty()) {
    // username is copied because it ends with the if statement. openLink() gives a task that this
    // plain handler cannot await, so spawn() runs it.
    addAction("telegram", hub_paint::g::send, 0xFF2AABEE, strings.t(u"hub_messaging_account"), [this, username] {
      QUrl link;
      link.setScheme(QStringLiteral("https"));
      link.setHost(publicLinkHostOf(this));
      link.setPath(u'/' + username);
      spawn(openLink(this, link.toString(QUrl::FullyEncoded)), "place account");
    });
  }
  addAction("share_action", hub_paint::g::share, 0xFF8B6CFF, strings.t(u"share"), [this] { share(); });
  headColumn->addWidget(actions_);
  body()->addWidget(head);

  std::vector<QWidget*> rows;
  const auto addRow = [&](const char* key, Icon glyph, const QString& label, const QString& value,
                          std::function<void()> tap) {
    // bool(tap) is taken before tap is moved into the connection. An empty function gives a row
    // with neither chevron nor handler.
    auto* row = new PlaceInfoRow(glyph, colour, label, value, bool(tap));
    row->setObjectName(QString::fromLatin1(key));
    if (tap) connect(row, &QAbstractButton::clicked, this, std::move(tap));
    // The same rows go to the group through rows and to infoRows() through rows_.
    rows.push_back(row);
    rows_.push_back(row);
  };
  QStringList where;
  // District "A" in region "B" gives "A, B"; a missing or empty district leaves just "B".
  if (place_.district && !place_.district->isEmpty()) where.append(*place_.district);
  where.append(place_.region);
  const QString area = where.join(QStringLiteral(", "));
  // The address, when there is one, stands on a line above the area. This row has no condition, so
  // the group always has at least one row.
  addRow("address", hub_paint::g::locationOn, strings.t(u"places_address"),
         place_.address.isEmpty() ? area : place_.address + u'\n' + area, [this] { openMap(); });
  if (!place_.landmark.isEmpty())
    addRow("landmark", hub_paint::g::flag, strings.t(u"places_landmark"), place_.landmark, {});
  if (!place_.workingHours.isEmpty()) {
    // For a place open all day the row reads "24/7" in place of the hours sent.
    addRow("hours", hub_paint::g::schedule, strings.t(u"places_hours"),
           place_.is24h ? QStringLiteral("24/7") : place_.workingHours, {});
  }
  for (const QString& phone : place_.phones) {
    // The number is copied into the handler, since the loop's reference is gone when the tap
    // comes. Each row calls its own number.
    addRow("phone", hub_paint::g::phone, strings.t(u"phone"), phone, [this, phone] { callPlace(this, phone); });
  }
  if (!place_.website.isEmpty()) {
    addRow("website", hub_paint::g::globe, strings.t(u"places_website"), place_.website,
           [this] { spawn(openLink(this, place_.website), "place site"); });
  }
  if (!place_.instagram.isEmpty()) {
    // One leading "@" is taken off and put back only for display, so "@cafe" and "cafe" both show
    // as "@cafe" while the address gets "cafe".
    QString handle = place_.instagram.trimmed();
    if (handle.startsWith(u'@')) handle.remove(0, 1);
    addRow("instagram", hub_paint::g::camera, strings.t(u"hub_social_account"), u'@' + handle,
           [this, handle] { spawn(openLink(this, socialProfileAddress(handle)), "place profile"); });
  }
  body()->addWidget(new SettingsGroup(QString(), rows, this));
  if (!place_.description.isEmpty()) {
    auto* about = new Label(place_.description);
    about->setObjectName(QStringLiteral("description"));
    about->setTextFormat(Qt::PlainText);
    about->setWordWrap(true);
    about->setFont(theme.font(15.5));
    about->setContentsMargins(16, 4, 16, 14);
    setInk(about, Ink::Text);
    body()->addWidget(new SettingsGroup(strings, u"places_about", {about}, this));
  }
  if (place_.fromOsm) body()->addWidget(new GroupHint(strings, u"places_osm_credit", this));
  body()->addWidget(new GroupHint(strings, u"places_report_hint", this));
}

std::vector<QAbstractButton*> PlaceDetailScreen::quickActions() const {
  std::vector<QAbstractButton*> out;
  // The children include the row's layout, which the cast leaves out. Qt lists children in the
  // order they were added, so the buttons keep the order of the constructor.
  for (QObject* child : actions_->children()) {
    if (auto* button = qobject_cast<QAbstractButton*>(child)) out.push_back(button);
  }
  return out;
}

QStringList PlaceDetailScreen::hintTexts() const {
  QStringList out;
  for (GroupHint* hint : widgetsOfType<GroupHint>(this)) {
    for (QLabel* label : hint->findChildren<QLabel*>()) out.append(label->text());
  }
  return out;
}

bool PlaceDetailScreen::showsAllDay() const { return allDay_ != nullptr; }

// Serves both the quick action and the address row, so the two search for the same thing.
void PlaceDetailScreen::openMap() { openMapSearch(this, mapQueryOf(place_)); }

void PlaceDetailScreen::share() { shareText(this, shareTextOf(place_)); }

}  // namespace norvel
