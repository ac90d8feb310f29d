/*
 * Builds the form that creates, edits or deletes one product and runs its uploads and server calls
 * as coroutines on the UI thread. The gallery's state is one ordered vector of slots: adding,
 * moving, dropping or finishing media changes that vector, and the row of tiles is then rebuilt
 * from it. Running coroutines refer to a slot by its key, since its position can change while they
 * wait. After a wait on a picker, dialog, upload or server call, the code checks that the page is
 * still shown before touching its members. Saving takes a snapshot of the form with the uploaded
 * media in gallery order.
 */
#include "app/features/market/product_edit_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/business/business_widgets.h"
#include "app/features/market/owner_widgets.h"
#include "app/features/market/upload_check.h"
#include "app/state/api/velq_api_provider.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/widget_search.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

namespace glyph {
constexpr Icon photo = Icon::AddPhoto, video = Icon::Videocam, star = Icon::StarFilled, remove = Icon::Delete;
}  // namespace glyph

// Side of both kinds of tile, in pixels. The gallery's height (96 + 14 = 110) and the cover
// strip's place (y = 96 - 22 = 74) derive from it, so they follow a change here, while the offsets
// of glyph and text inside the add tile are fixed numbers and do not.
constexpr int kTile = 96;

// One of the two add tiles: an icon over a short text, on a dashed box.
class AddTile final : public QAbstractButton {
 public:
  AddTile(const QString& name, Icon glyph) : glyph_(glyph) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kTile, kTile);
  }

 protected:
  // With a side of 96 the glyph spans x 34 to 62 and y 18 to 46, and the text starts below it at y
  // 52 and may wrap down to y 92. The box is inset by 1 so the 1.2 wide dashed line is not cut off
  // at the widget's edge.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const QColor ink = isEnabled() ? readableAccent(theme, groupCardColor(this)) : theme.hint;
    QColor fill = ink;
    fill.setAlphaF(underMouse() && isEnabled() ? 0.14 : 0.08);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    p.fillPath(box, fill);
    p.setPen(QPen(ink, 1.2, Qt::DashLine));
    p.drawPath(box);
    paintGlyph(p, glyph_, QRectF(width() / 2.0 - 14, 18, 28, 28), ink);
    p.setFont(theme.font(11.5, QFont::DemiBold));
    p.setPen(ink);
    p.drawText(QRectF(4, 52, width() - 8, height() - 56), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
  }
  // The fill's strength depends on underMouse(), so entering and leaving must each ask for a
  // repaint; otherwise the hover tint would lag behind the pointer.
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  Icon glyph_;
};

// A place of the gallery: the finished media's preview (with the cover strip on the first
// place when it is a photo), or a faint box with the upload's ring.
class SlotTile final : public QAbstractButton {
 public:
  SlotTile(const ProductEditScreen::Slot& slot, bool cover, QString coverText)
      : slot_(slot), cover_(cover), coverText_(std::move(coverText)) {
    setObjectName(QStringLiteral("slot"));
    setFixedSize(kTile, kTile);
    // A filled slot stays clickable: the preview lets the mouse through, so the tap reaches this
    // button and opens the menu. The mask is what rounds the corners, because the preview is a
    // child widget that paints its whole rectangle over anything drawn here. An empty slot is
    // disabled, so no menu opens while its media goes up.
    if (slot.item) {
      setCursor(Qt::PointingHandCursor);
      preview_ = new AdMediaPreview(slot.item->url, slot.item->isVideo, this);
      preview_->setGeometry(rect());
      preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
      QPainterPath clip;
      clip.addRoundedRect(QRectF(rect()), 14, 14);
      setMask(QRegion(clip.toFillPolygon().toPolygon()));
    } else {
      setEnabled(false);
    }
  }
  bool showsCover() const { return cover_; }
  const ProductEditScreen::Slot& slot() const { return slot_; }

 protected:
  // Paints just the pending state; for a finished slot the preview child covers the tile and there
  // is nothing to draw.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    if (!slot_.item) {
      QColor faint = theme.hint;
      faint.setAlphaF(0.12);
      QPainterPath box;
      box.addRoundedRect(QRectF(rect()), 14, 14);
      p.fillPath(box, faint);
      const QRectF ring(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28);
      QColor track = theme.accent;
      track.setAlphaF(0.25);
      p.setPen(QPen(track, 3));
      p.drawEllipse(ring);
      p.setPen(QPen(theme.accent, 3, Qt::SolidLine, Qt::RoundCap));
      // Not yet reported: a quarter arc stands for "under way".
      const double shown = slot_.progress > 0 ? std::min(slot_.progress, 1.0) : 0.25;
      // Qt counts arcs in sixteenths of a degree: 90 * 16 starts at twelve o'clock and a negative
      // span runs clockwise. A progress of 0.5 gives -2880, half the ring; a progress of 0 is
      // shown as 0.25, which gives -1440.
      p.drawArc(ring, 90 * 16, -static_cast<int>(360 * 16 * shown));
      return;
    }
  }

 private:
  // A copy, not a reference: the tile is deleted later than it is taken out of the row, and by
  // then the page's vector may have moved or dropped the slot. New progress therefore shows
  // through a new tile, not through this one.
  ProductEditScreen::Slot slot_;
  bool cover_;
  QString coverText_;
  AdMediaPreview* preview_ = nullptr;
};

// The strip at the foot of the cover's tile, above its preview.
class CoverStrip final : public QWidget {
 public:
  // Made as a child of the tile after the preview, which puts it on top of it. It lets the mouse
  // through so that a tap on the strip still counts as a tap on the tile.
  CoverStrip(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setObjectName(QStringLiteral("cover_strip"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 150));
    p.setPen(Qt::white);
    p.setFont(themeOf(this).font(11, QFont::DemiBold));
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

// Makes the label without text or font; retext() sets both, so a caption added with this helper
// needs its own lines there.
QLabel* captionLabel(const QString& name) {
  auto* label = new Label;
  label->setObjectName(name);
  setInk(label, Ink::Secondary);
  return label;
}

}  // namespace

// The order here is the order in the drop-down, where entry i sits at index i + 1 because index 0
// is "none". Each id is also the end of a text key, such as "cat_phones", so a new id needs a
// matching text.
const QStringList& ProductEditScreen::categoryIds() {
  static const QStringList ids = {QStringLiteral("electronics"), QStringLiteral("phones"), QStringLiteral("clothes"),
                                  QStringLiteral("shoes"),       QStringLiteral("beauty"), QStringLiteral("home"),
                                  QStringLiteral("kitchen"),     QStringLiteral("kids"),   QStringLiteral("food"),
                                  QStringLiteral("flowers"),     QStringLiteral("sport"),  QStringLiteral("auto"),
                                  QStringLiteral("books"),       QStringLiteral("health"), QStringLiteral("other")};
  return ids;
}

ProductEditScreen::ProductEditScreen(ProviderContainer& container, const QWidget* context, QString shopId,
                                     std::optional<Product> product)
    : SettingsPage(product ? u"product_edit" : u"product_new", context),
      container_(container),
      shopId_(std::move(shopId)),
      product_(std::move(product)) {
  setObjectName(QStringLiteral("ProductEditScreen"));
  // Media the product already has enters as finished slots with keys of their own, so they can be
  // moved, removed and counted against the limit just like new uploads. The delete button exists
  // only when editing, which is why other methods test delete_ for null.
  if (product_) {
    category_ = product_->category;
    for (const MediaItem& item : product_->media) slots_.push_back(Slot{nextKey_++, item, item.isVideo, 1.0});
    delete_ = new QToolButton;
    delete_->setObjectName(QStringLiteral("delete"));
    delete_->setAutoRaise(true);
    delete_->setCursor(Qt::PointingHandCursor);
    appBar()->addAction(delete_);
    QObject::connect(delete_, &QToolButton::clicked, this, [this] { spawn(remove(), "product delete"); });
  }

  // The gallery.
  auto* media = new QWidget;
  auto* mediaColumn = new QVBoxLayout(media);
  mediaColumn->setContentsMargins(16, 4, 16, 14);
  mediaColumn->setSpacing(8);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("gallery"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedHeight(kTile + 14);
  galleryRow_ = new QWidget;
  galleryRow_->setAutoFillBackground(false);
  galleryLayout_ = new QHBoxLayout(galleryRow_);
  galleryLayout_->setContentsMargins(0, 0, 0, 0);
  galleryLayout_->setSpacing(10);
  scroll->setWidget(galleryRow_);
  scroll->viewport()->setAutoFillBackground(false);
  mediaColumn->addWidget(scroll);
  counter_ = new Label;
  counter_->setObjectName(QStringLiteral("media_counter"));
  setInk(counter_, Ink::Hint);
  mediaColumn->addWidget(counter_);
  mediaError_ = new Label;
  mediaError_->setObjectName(QStringLiteral("media_error"));
  mediaError_->setWordWrap(true);
  setInk(mediaError_, Ink::Error);
  mediaError_->setVisible(false);
  mediaColumn->addWidget(mediaError_);
  auto* mediaGroup = new SettingsGroup(QString(), {media});
  mediaGroup->setObjectName(QStringLiteral("media_group"));
  // The three insertions at 0, 1 and 2 fix the order on the page: gallery, form, then the error
  // label with the save button.
  body()->insertWidget(0, mediaGroup);

  // The fields.
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("form"));
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(14);
  title_ = new FormField(QStringLiteral("title"), {.maxLength = 120});
  column->addWidget(title_);
  auto* categoryField = new QWidget;
  auto* categoryColumn = new QVBoxLayout(categoryField);
  categoryColumn->setContentsMargins(0, 0, 0, 0);
  categoryColumn->setSpacing(4);
  categoryCaption_ = captionLabel(QStringLiteral("category_caption"));
  categoryColumn->addWidget(categoryCaption_);
  categoryBox_ = new QComboBox;
  categoryBox_->setObjectName(QStringLiteral("category"));
  // The entries start with empty texts and carry the id as data; retext() fills in the texts. The
  // chosen category is read from the data, so a change of texts does not affect it.
  categoryBox_->addItem(QString(), QString());
  for (const QString& id : categoryIds()) categoryBox_->addItem(QString(), id);
  categoryColumn->addWidget(categoryBox_);
  column->addWidget(categoryField);
  // A category the list does not know stays as it is, and no entry shows as chosen.
  const int known = categoryBox_->findData(category_);
  categoryBox_->setCurrentIndex(known);
  // activated fires on the user's choice and not on setCurrentIndex, so category_ keeps an
  // unlisted id until the user picks something, and draft() sends it back unchanged.
  QObject::connect(categoryBox_, &QComboBox::activated, this,
                   [this](int index) { category_ = categoryBox_->itemData(index).toString(); });
  auto* prices = new QHBoxLayout;
  prices->setSpacing(12);
  // Eleven digits go up to 99999999999, more than 32 bits hold, so amounts must stay 64-bit on
  // their way through draft().
  price_ = new FormField(QStringLiteral("price"), {.maxLength = 11, .digitsOnly = true});
  oldPrice_ = new FormField(QStringLiteral("old_price"), {.maxLength = 11, .digitsOnly = true});
  prices->addWidget(price_, 1, Qt::AlignTop);
  prices->addWidget(oldPrice_, 1, Qt::AlignTop);
  column->addLayout(prices);
  // An existing product shows its stock as plain text that cannot be edited here, and a new one
  // gets a field that starts at 0. Exactly one of stockBox_ and initialStock_ is set, and later
  // code tests the pointer to tell the two cases apart.
  if (product_) {
    stockBox_ = new QWidget;
    stockBox_->setObjectName(QStringLiteral("stock_box"));
    auto* stockColumn = new QVBoxLayout(stockBox_);
    stockColumn->setContentsMargins(0, 0, 0, 0);
    stockColumn->setSpacing(2);
    stockColumn->addWidget(captionLabel(QStringLiteral("stock_caption")));
    auto* stock = new Label;
    stock->setObjectName(QStringLiteral("stock"));
    setInk(stock, Ink::Text);
    stockColumn->addWidget(stock);
    auto* history = new Label;
    history->setObjectName(QStringLiteral("stock_history"));
    setInk(history, Ink::Hint);
    stockColumn->addWidget(history);
    column->addWidget(stockBox_);
  } else {
    initialStock_ = new FormField(QStringLiteral("initial_stock"), {.maxLength = 11, .digitsOnly = true});
    initialStock_->setText(QStringLiteral("0"));
    column->addWidget(initialStock_);
  }
  sku_ = new FormField(QStringLiteral("sku"), {.maxLength = 40});
  column->addWidget(sku_);
  description_ = new FormField(QStringLiteral("description"), {.maxLength = 2000, .lines = 4, .maxLines = 10});
  column->addWidget(description_);
  // Amounts are written as bare digits, the form the digits-only fields take and draft() reads
  // back. A missing old price leaves its field empty instead of showing 0.
  if (product_) {
    title_->setText(product_->title);
    price_->setText(QString::number(product_->priceUzs));
    if (product_->oldPriceUzs) oldPrice_->setText(QString::number(*product_->oldPriceUzs));
    sku_->setText(product_->sku);
    description_->setText(product_->description);
  }
  active_ = new SettingsRow(QString(), QString(), SettingsRow::Trailing::Switch);
  active_->setObjectName(QStringLiteral("active"));
  active_->setOn(product_ ? product_->active : true);
  // The handler turns the switch itself; the new state stays in the row and reaches the server
  // through draft() on the next save.
  active_->setHandler([this] { active_->setOn(!active_->isOn()); });
  auto* formGroup = new SettingsGroup(QString(), {form, active_});
  body()->insertWidget(1, formGroup);

  auto* bottom = new QWidget;
  auto* bottomColumn = new QVBoxLayout(bottom);
  bottomColumn->setContentsMargins(16, 8, 16, 24);
  bottomColumn->setSpacing(8);
  saveError_ = new Label;
  saveError_->setObjectName(QStringLiteral("save_error"));
  saveError_->setWordWrap(true);
  setInk(saveError_, Ink::Error);
  saveError_->setVisible(false);
  bottomColumn->addWidget(saveError_);
  save_ = new BusyButton;
  save_->setObjectName(QStringLiteral("save"));
  save_->setMinimumHeight(50);
  save_->setCursor(Qt::PointingHandCursor);
  bottomColumn->addWidget(save_);
  body()->insertWidget(2, bottom);
  QObject::connect(save_, &QPushButton::clicked, this, [this] { spawn(save(), "product save"); });

  // This stays at the end of the constructor: retext() and rebuildGallery() use widgets created
  // above without testing them for null, apart from those that depend on new or edit.
  followTexts(this, [this] { retext(); });
  rebuildGallery();
}

// Gives null when there is no such field, for example "initial_stock" while an existing product is
// edited.
FormField* ProductEditScreen::field(const QString& name) const {
  // FormField has no meta-object of its own: findChild alone would match any widget of the name.
  for (QWidget* child : findChildren<QWidget*>(name)) {
    if (auto* field = dynamic_cast<FormField*>(child)) return field;
  }
  return nullptr;
}

// A slot without media is the one sign of a running upload. It is added before a picture is
// prepared, so the preparation counts as uploading too.
bool ProductEditScreen::uploading() const {
  return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.item; });
}

// The pointer goes into the vector, so adding, removing or moving a slot makes it stale. Use it at
// once and look the key up again after a co_await.
ProductEditScreen::Slot* ProductEditScreen::slot(int key) {
  const auto it = std::find_if(slots_.begin(), slots_.end(), [key](const Slot& s) { return s.key == key; });
  return it == slots_.end() ? nullptr : &*it;
}

// Sets the texts and the fonts and sizes taken from the theme, and may run repeatedly: it changes
// widgets in place and leaves typed values alone. The tiles get their texts when they are made,
// hence the gallery rebuild at the end.
void ProductEditScreen::retext() {
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  setTitle(product_ ? u"product_edit" : u"product_new");
  widgetOfType<SettingsGroup>(this, QStringLiteral("media_group"))->setTitle(strings.t(u"product_media"));
  title_->setCaption(strings.t(u"product_title"));
  categoryCaption_->setText(strings.t(u"product_category"));
  categoryCaption_->setFont(theme.font(theme.typography.bodySmall));
  categoryBox_->setAccessibleName(strings.t(u"product_category"));
  categoryBox_->setMinimumHeight(theme.controlHeight);
  categoryBox_->setItemText(0, strings.t(u"cat_none"));
  // Index 0 holds "none", so id 0, "electronics", belongs to item 1. The loop relies on the box
  // having been filled from the same list in the same order.
  for (int i = 0; i < categoryIds().size(); ++i) {
    categoryBox_->setItemText(i + 1, strings.t(QString(QStringLiteral("cat_") + categoryIds()[i])));
  }
  price_->setCaption(strings.t(u"product_price"));
  oldPrice_->setCaption(strings.t(u"product_old_price"));
  if (initialStock_) initialStock_->setCaption(strings.t(u"stock_initial"));
  if (stockBox_) {
    auto* caption = stockBox_->findChild<QLabel*>(QStringLiteral("stock_caption"));
    caption->setText(strings.t(u"warehouse"));
    caption->setFont(theme.font(theme.typography.bodySmall));
    auto* stock = stockBox_->findChild<QLabel*>(QStringLiteral("stock"));
    // Reading product_ without a test holds here because stockBox_ is created only when there is a
    // product.
    stock->setText(strings.t(u"in_stock", {{QStringLiteral("n"), QString::number(product_->stock)}}));
    stock->setFont(theme.font(16, QFont::DemiBold));
    auto* history = stockBox_->findChild<QLabel*>(QStringLiteral("stock_history"));
    history->setText(strings.t(u"warehouse_history"));
    history->setFont(theme.font(12.5));
  }
  sku_->setCaption(strings.t(u"product_sku"));
  description_->setCaption(strings.t(u"product_description"));
  active_->setTitle(strings.t(u"product_active"));
  counter_->setFont(theme.font(12.5));
  mediaError_->setFont(theme.font(13));
  saveError_->setFont(theme.font(13));
  if (delete_) {
    delete_->setToolTip(plainToolTip(strings.t(u"product_delete")));
    delete_->setIcon(ownerGlyphIcon(glyph::remove, onAppBarOf(this)));
    delete_->setIconSize(QSize(24, 24));
  }
  rebuildGallery();
}

// Throws the whole row away and builds it anew from slots_, so call it after a change to the
// vector or to a slot in it. It ends in refresh(), which lets the save button follow the uploads
// without a call of its own.
void ProductEditScreen::rebuildGallery() {
  const Strings strings = stringsOf(this);
  while (QLayoutItem* item = galleryLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // A tile may be the one whose tap is being handled: it goes once that is over.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt() hands the layout item over to the caller, so it is deleted here; the widget inside
    // is a separate object. The stretch at the end of the row has an item but no widget.
    delete item;
  }
  // Slots still going up count as taken, so both add tiles switch off at ten places even if some
  // uploads have not finished.
  const bool room = static_cast<int>(slots_.size()) < kMaxMedia;
  auto* addPhoto = new AddTile(QStringLiteral("add_photo"), glyph::photo);
  addPhoto->setText(strings.t(u"product_add_photo"));
  addPhoto->setEnabled(room);
  QObject::connect(addPhoto, &QAbstractButton::clicked, this, [this] { spawn(addPhotos(), "product photos"); });
  auto* addVideoTile = new AddTile(QStringLiteral("add_video"), glyph::video);
  addVideoTile->setText(strings.t(u"product_add_video"));
  addVideoTile->setEnabled(room);
  QObject::connect(addVideoTile, &QAbstractButton::clicked, this, [this] { spawn(addVideo(), "product video"); });
  galleryLayout_->addWidget(addPhoto);
  galleryLayout_->addWidget(addVideoTile);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    // The strip goes on the first place only, and there only on a finished photo. If a video or a
    // pending upload comes first, no tile carries it; a photo further back does not take it over.
    const bool cover = i == 0 && !s.isVideo && s.item.has_value();
    auto* tile = new SlotTile(s, cover, strings.t(u"media_cover"));
    if (cover) {
      auto* strip = new CoverStrip(strings.t(u"media_cover"), tile);
      strip->setGeometry(0, kTile - 22, kTile, 22);
    }
    // The handler captures the key rather than the index or a reference to the slot, since both
    // could point at something else by the time of the tap.
    const int key = s.key;
    QObject::connect(tile, &QAbstractButton::clicked, this, [this, key] { spawn(openSlotMenu(key), "media menu"); });
    galleryLayout_->addWidget(tile);
  }
  galleryLayout_->addStretch(1);
  counter_->setText(strings.t(u"product_media_hint") + QStringLiteral("  ") + QString::number(slots_.size()) +
                    QStringLiteral("/") + QString::number(kMaxMedia));
  refresh();
}

// Derives the buttons' state from saving_, deleting_ and the slots, so it has to run after each
// change of these. A pending upload blocks saving but not deleting.
void ProductEditScreen::refresh() {
  const Strings strings = stringsOf(this);
  const bool busy = uploading();
  save_->setText(strings.t(busy ? u"uploading" : u"done"));
  save_->setBusy(saving_);
  save_->setEnabled(!saving_ && !busy);
  if (delete_) delete_->setEnabled(!deleting_ && !saving_);
}

// Reads the form without checking it: an empty price becomes 0, which save() prevents by asking
// for a price first. An old price of 0 is sent as none, the same as an empty field. Slots still
// going up are skipped, and the rest keep the gallery's order, which carries the choice of cover.
ProductDraft ProductEditScreen::draft() const {
  ProductDraft draft;
  draft.title = title_->text().trimmed();
  draft.description = description_->text().trimmed();
  draft.category = category_;
  draft.sku = sku_->text().trimmed();
  draft.priceUzs = typedWholeNumber(price_->text()).value_or(0);
  const std::optional<std::int64_t> old = typedWholeNumber(oldPrice_->text());
  draft.oldPriceUzs = old && *old != 0 ? old : std::nullopt;
  for (const Slot& s : slots_) {
    if (s.item) draft.media.push_back(*s.item);
  }
  draft.active = active_->isOn();
  draft.initialStock = initialStock_ ? typedWholeNumber(initialStock_->text()).value_or(0) : 0;
  return draft;
}

QCoro::Task<void> ProductEditScreen::save() {
  // A second press while a save runs sends nothing more.
  if (saving_ || deleting_) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  // Both fields are checked before either result is acted on, so two empty fields show two errors
  // at once; the focus goes to the title first. Setting the results also clears the error of a
  // field that has since been filled in.
  const std::optional<QString> titleRefused = validateRequired(strings, title_->text());
  const std::optional<QString> priceRefused = validateRequired(strings, price_->text());
  title_->setError(titleRefused);
  price_->setError(priceRefused);
  if (titleRefused || priceRefused) {
    (titleRefused ? title_ : price_)->editor()->setFocus();
    co_return;
  }
  if (uploading()) co_return;
  // There is no co_await between the test at the top and this line, so a second press cannot slip
  // in between. The flag must be set before refresh(), which reads it to disable the buttons.
  saving_ = true;
  saveError_->setVisible(false);
  mediaError_->setVisible(false);
  refresh();
  // The draft, the id and the shop's id are copied into locals that live as long as this
  // coroutine. The lambda below refers to them, so what is sent does not change if the user goes
  // on typing.
  const ProductDraft sent = draft();
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  const std::optional<QString> id = product_ ? std::optional<QString>(product_->id) : std::nullopt;
  const QString shopId = shopId_;
  auto saving = attempt(this, "product save", [&]() -> QCoro::Task<Product> {
    // Having an id decides between the two calls: with one the product is updated, without one it
    // is added to the shop.
    if (id) return api->updateProduct(*id, sent);
    return api->addProduct(shopId, sent);
  });
  const Attempt<Product> outcome = co_await saving;
  if (!isStillShown(self)) co_return;
  saving_ = false;
  refresh();
  if (outcome) {
    Navigator::close(this);
    co_return;
  }
  // The form keeps everything; the reason stays by what it concerns.
  const QString code = outcome.code.value_or(QString());
  QLabel* where = code == u"MEDIA_NOT_FOUND" || code == u"MEDIA_TYPE_NOT_SUPPORTED" || code == u"FILE_TOO_LARGE"
                      ? mediaError_
                      : saveError_;
  where->setText(outcome.text);
  where->setVisible(true);
}

QCoro::Task<void> ProductEditScreen::addPhotos() {
  // Counted before the picker opens. With 8 places taken 2 remain, and of 5 photos picked the
  // first 2 go up. Places may fill up while the picker is open, so uploadOne() tests the limit
  // again.
  const int remaining = kMaxMedia - static_cast<int>(slots_.size());
  if (remaining <= 0) co_return;
  QPointer<ProductEditScreen> self(this);
  // The picker takes no more than the free places (one place: a single choice).
  auto picking = pickPictureFiles(this, remaining);
  const QStringList picked = (co_await picking).value_or(QStringList());
  if (!isStillShown(self.data())) co_return;
  QStringList photos;
  for (const QString& path : picked) {
    if (isPicture(path)) photos.append(path);
  }
  // The message appears only if none of the chosen files is a picture. In a mixed choice the
  // others are dropped silently, and a cancelled picker gives an empty list and no message.
  if (photos.isEmpty() && !picked.isEmpty()) {
    showToast(this, stringsOf(this).t(u"api_MEDIA_TYPE_NOT_SUPPORTED"));
    co_return;
  }
  // What was picked beyond the room there was is left out, in the picker's order.
  photos = photos.mid(0, remaining);
  // The photos go up one after another, so they take their places in the picker's order, and one
  // that is refused or fails does not stop the next.
  for (const QString& path : photos) {
    if (!isStillShown(self.data())) co_return;
    auto one = uploadOne(path, false);
    co_await one;
  }
}

QCoro::Task<void> ProductEditScreen::addVideo() {
  if (static_cast<int>(slots_.size()) >= kMaxMedia) co_return;
  QPointer<ProductEditScreen> self(this);
  auto picking = pickVideoFile(this, {QStringLiteral("video/mp4")});
  const std::optional<QString> picked = co_await picking;
  if (!isStillShown(self.data()) || !picked) co_return;
  auto one = uploadOne(*picked, true);
  co_await one;
}

// Takes one file from check to finished slot: check it, take a place, prepare it if it is a photo,
// upload it, then fill the place or free it again. The steps after the place is taken find it by
// key.
QCoro::Task<void> ProductEditScreen::uploadOne(QString path, bool isVideo) {
  QPointer<ProductEditScreen> self(this);
  // Checked on this machine first: what is no picture, too large, or a video longer than 60 s
  // never goes up.
  std::optional<QString> refused =
      isVideo ? videoUploadRefusal(path) : imageUploadRefusal(path, UploadLimits{.maxBytes = 64LL * 1024 * 1024});
  if (!refused && isVideo) {
    auto measuring = videoLengthRefusal(path);
    refused = co_await measuring;
    if (!isStillShown(self.data())) co_return;
  }
  if (refused) {
    showToast(this, stringsOf(this).t(*refused));
    co_return;
  }
  // The place is taken at once, so the counter and the limit count it while it goes up.
  if (static_cast<int>(slots_.size()) >= kMaxMedia) co_return;
  // The limit is tested again just above because measuring a video waits, and another upload may
  // have taken the last place meanwhile. Nothing waits between that test and the push, so the
  // gallery cannot exceed kMaxMedia.
  const int key = nextKey_++;
  slots_.push_back(Slot{key, std::nullopt, isVideo, 0});
  mediaError_->setVisible(false);
  rebuildGallery();
  // A video goes up from its own path, marked as not temporary so that the user's file is never
  // deleted. For a photo this is replaced by the prepared file.
  PreparedPicture file{path, false};
  if (!isVideo) {
    auto preparing = preparePicture(path, 85, 1600);
    const std::optional<PreparedPicture> prepared = co_await preparing;
    // A temporary file made by the preparation belongs to this coroutine, so each way out from
    // here on has to delete it, also when the page has gone.
    if (!isStillShown(self.data())) {
      if (prepared && prepared->temporary) QFile::remove(prepared->path);
      co_return;
    }
    std::optional<QString> tooLarge;
    // The first check allowed the original up to 64 * 1024 * 1024 = 67108864 bytes; the prepared
    // file is what goes up, so it is checked again, this time with the default limits.
    if (prepared) tooLarge = imageUploadRefusal(prepared->path);
    if (!prepared || tooLarge) {
      if (prepared && prepared->temporary) QFile::remove(prepared->path);
      showToast(this, stringsOf(this).t(tooLarge.value_or(QStringLiteral("api_MEDIA_TYPE_NOT_SUPPORTED"))));
      removeSlot(key);
      co_return;
    }
    file = *prepared;
  }
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  auto uploading = ownerGuard(this, "product media upload", [&] {
    // The callback may run when the page is gone or the slot removed, so it holds a guarded
    // pointer and the key and looks both up on each report. A report that comes after the media
    // has been set is ignored.
    return api->uploadMedia(file.path, [self, key](double fraction) {
      if (!isStillShown(self.data())) return;
      if (Slot* s = self->slot(key); s && !s->item) {
        s->progress = fraction;
        self->rebuildGallery();
      }
    });
  });
  const std::optional<MediaItem> item = co_await uploading;
  // Deleted before the test below, so the file also goes when the upload failed or the page was
  // closed meanwhile.
  if (file.temporary) QFile::remove(file.path);
  if (!isStillShown(self.data())) co_return;
  // Looked up afresh because the vector may have changed during the upload. If the slot has been
  // removed, the finished media is simply not used.
  Slot* s = slot(key);
  if (!s) co_return;
  if (!item) {
    removeSlot(key);
    co_return;
  }
  s->item = *item;
  // The kind the server reports replaces the one assumed from the picker; it decides whether the
  // slot may be the cover.
  s->isVideo = item->isVideo;
  rebuildGallery();
}

QCoro::Task<void> ProductEditScreen::openSlotMenu(int key) {
  QPointer<ProductEditScreen> self(this);
  // This pointer is used only until the sheet opens. After the choice the code goes by key alone,
  // and both actions cope with a slot that no longer exists.
  const Slot* s = slot(key);
  if (!s || !s->item) co_return;
  const Strings strings = stringsOf(this);
  auto* sheet = new SheetOptions(QStringLiteral("media_menu"));
  if (!s->isVideo) sheet->add(glyph::star, strings.t(u"media_cover"), QStringLiteral("cover"));
  sheet->add(glyph::remove, strings.t(u"delete"), QStringLiteral("delete"), true);
  auto choosing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await choosing;
  if (!chosen || !isStillShown(self.data())) co_return;
  if (*chosen == u"cover")
    makeCover(key);
  else if (*chosen == u"delete")
    removeSlot(key);
}

void ProductEditScreen::makeCover(int key) {
  const auto it = std::find_if(slots_.begin(), slots_.end(), [key](const Slot& s) { return s.key == key; });
  if (it == slots_.end() || it->isVideo) return;
  // Moves the chosen slot to the front and shifts those before it by one, keeping their order:
  // from A B C D, choosing C gives C A B D. For the slot that is already first this changes
  // nothing.
  std::rotate(slots_.begin(), it, it + 1);
  rebuildGallery();
}

// Changes the form alone; the server learns of it with the next save, whose draft lacks the media.
// An unknown key removes nothing.
void ProductEditScreen::removeSlot(int key) {
  std::erase_if(slots_, [key](const Slot& s) { return s.key == key; });
  rebuildGallery();
}

QCoro::Task<void> ProductEditScreen::remove() {
  if (!product_ || deleting_ || saving_) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  auto asking = confirm(
      this, strings.t(u"product_delete"),
      ConfirmOptions{
          .message = strings.t(u"product_delete_confirm"), .confirmLabel = strings.t(u"delete"), .destructive = true});
  const bool agreed = co_await asking;
  // deleting_ is not yet set while the question is open, so a save or another delete may have
  // started meanwhile; the flags are therefore tested a second time.
  if (!agreed || !isStillShown(self) || deleting_ || saving_) co_return;
  deleting_ = true;
  refresh();
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  const QString id = product_->id;
  auto deleting = ownerGuard(this, "product delete", [&] { return api->deleteProduct(id); });
  const std::optional<std::monostate> done = co_await deleting;
  if (!isStillShown(self)) co_return;
  // The flag is cleared on failure as well, so the page stays open with its delete button usable
  // again; only a delete that succeeded closes it.
  deleting_ = false;
  refresh();
  if (done) Navigator::close(this);
}

}  // namespace norvel
