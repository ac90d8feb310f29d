/*
 * Builds the form that creates a shop or edits the one passed in, and sends it to the server. The
 * text fields keep what is typed, while region_ and logo_ are members: the combo box writes the
 * first, a finished upload the second, and draft() joins them all into what save() sends. saving_
 * and uploadProgress_ are the shared state: save() and pickLogo() change them and then call
 * refresh(), which turns them into enabled buttons, the busy look and the progress. Both
 * coroutines check after each wait that the page is still shown before they touch it again.
 */
#include "app/features/market/shop_edit_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/network_links.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/hub_region.h"
#include "app/features/business/net_image.h"
#include "app/features/market/market_views.h"
#include "app/features/market/owner_widgets.h"
#include "app/features/market/upload_check.h"
#include "app/state/api/velq_api_provider.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/picture_picker.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

namespace glyph {
constexpr Icon camera = Icon::CameraAlt, location = Icon::LocationOn, phone = Icon::Phone, send = Icon::Send;
}  // namespace glyph

}  // namespace

// The shop's logo as a large rounded square with a camera badge; while an upload runs, a ring
// of its progress over the picture.
class LogoButton final : public QAbstractButton {
 public:
  // The picture takes 104 of the 112 pixels, which leaves 8 on the right and at the bottom for the
  // badge, whose circle reaches to 76 + 34 = 110.
  LogoButton() {
    setObjectName(QStringLiteral("logo"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(112, 112);
    image_ = new NetImage(QString(), NetImage::Fit::Cover, market_glyph::storefront, this);
    image_->setGeometry(0, 0, 104, 104);
    image_->setRadius(24);
    image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Called by refresh() for each progress report, so the picture gets its address only when that
  // has changed; the progress is replaced and repainted on each call. An empty progress means that
  // no upload runs.
  void set(const QString& url, std::optional<double> progress) {
    if (url != url_) {
      url_ = url;
      image_->setUrl(url);
    }
    progress_ = progress;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    if (progress_) {
      QPainterPath box;
      box.addRoundedRect(QRectF(0, 0, 104, 104), 24, 24);
      p.fillPath(box, QColor(0, 0, 0, 90));
      const QRectF ring(32, 32, 40, 40);
      p.setPen(QPen(QColor(255, 255, 255, 90), 4));
      p.drawEllipse(ring);
      p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
      // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: 90 * 16 starts
      // at the top and the negative span runs clockwise. A progress of 0.5 gives -2880, half a
      // turn. The lower bound of 0.02 gives a span of -115, about seven degrees, even at 0.0.
      p.drawArc(ring, 90 * 16, -static_cast<int>(360 * 16 * std::clamp(*progress_, 0.02, 1.0)));
    }
    const QRectF badge(76, 76, 34, 34);
    p.setPen(QPen(theme.page, 3));
    p.setBrush(theme.accent);
    p.drawEllipse(badge);
    paintGlyph(p, glyph::camera, badge.adjusted(8, 8, -8, -8), theme.onAccent);
  }

 private:
  NetImage* image_;
  QString url_;
  std::optional<double> progress_;
};

// The base class is initialised before the members, so it tests shop before that is moved into
// shop_; from there on only shop_ may be read. The container is held by reference and has to
// outlive the page.
ShopEditScreen::ShopEditScreen(ProviderContainer& container, const QWidget* context, std::optional<Shop> shop)
    : SettingsPage(shop ? u"biz_edit_shop" : u"biz_open_shop", context), container_(container), shop_(std::move(shop)) {
  setObjectName(QStringLiteral("ShopEditScreen"));
  logo_ = shop_ ? shop_->logoUrl : QString();
  region_ = shop_ ? shop_->region : container_.read(hubRegionProvider);

  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("form"));
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(14);
  logoButton_ = new LogoButton;
  column->addWidget(logoButton_, 0, Qt::AlignHCenter);
  QObject::connect(logoButton_, &QAbstractButton::clicked, this, [this] { spawn(pickLogo(), "shop logo"); });
  pick_ = new QPushButton;
  pick_->setObjectName(QStringLiteral("pick_logo"));
  pick_->setCursor(Qt::PointingHandCursor);
  setLook(pick_, Look::TextButton);
  column->addWidget(pick_, 0, Qt::AlignHCenter);
  QObject::connect(pick_, &QPushButton::clicked, this, [this] { spawn(pickLogo(), "shop logo"); });

  name_ = new FormField(QStringLiteral("name"), {.maxLength = 80, .counter = true, .glyph = market_glyph::storefront});
  description_ = new FormField(QStringLiteral("description"), {.maxLength = 1000, .lines = 3, .maxLines = 6});
  auto* regionField = new QWidget;
  auto* regionColumn = new QVBoxLayout(regionField);
  regionColumn->setContentsMargins(0, 0, 0, 0);
  regionColumn->setSpacing(4);
  regionCaption_ = new Label;
  setInk(regionCaption_, Ink::Secondary);
  regionColumn->addWidget(regionCaption_);
  regionBox_ = new QComboBox;
  regionBox_->setObjectName(QStringLiteral("region"));
  // A stored region outside the list stays as it is unless the user picks another one.
  if (!hubRegions().contains(region_)) regionBox_->addItem(region_);
  regionBox_->addItems(hubRegions());
  regionBox_->setCurrentText(region_);
  regionColumn->addWidget(regionBox_);
  // Connected only after the box is filled. The first item added to an empty combo box becomes the
  // current one and emits this signal, which would have overwritten region_ before it was selected
  // above.
  QObject::connect(regionBox_, &QComboBox::currentTextChanged, this, [this](const QString& text) { region_ = text; });
  phone_ = new FormField(QStringLiteral("phone"),
                         {.placeholder = QStringLiteral("+998 90 123 45 67"), .glyph = glyph::phone});
  // The hint steers an on-screen keyboard and is no check of the number: draft() merely trims what
  // the field holds.
  phone_->line()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  telegram_ =
      new FormField(QStringLiteral("telegram"), {.placeholder = QStringLiteral("my_shop"), .glyph = glyph::send});
  for (QWidget* field : std::initializer_list<QWidget*>{name_, description_, regionField, phone_, telegram_}) {
    column->addWidget(field);
  }
  if (shop_) {
    name_->setText(shop_->name);
    description_->setText(shop_->description);
    phone_->setText(shop_->phone);
    telegram_->setText(shop_->telegram);
  }
  note_ = new Label;
  note_->setObjectName(QStringLiteral("review_note"));
  note_->setWordWrap(true);
  setInk(note_, Ink::Hint);
  column->addWidget(note_);
  saveError_ = new Label;
  saveError_->setObjectName(QStringLiteral("save_error"));
  saveError_->setWordWrap(true);
  setInk(saveError_, Ink::Error);
  saveError_->setVisible(false);
  column->addWidget(saveError_);
  save_ = new BusyButton;
  save_->setObjectName(QStringLiteral("save"));
  save_->setMinimumHeight(50);
  save_->setCursor(Qt::PointingHandCursor);
  column->addWidget(save_);
  QObject::connect(save_, &QPushButton::clicked, this, [this] { spawn(save(), "shop save"); });
  body()->insertWidget(0, new SettingsGroup(QString(), {form}));
  // Registered after the widgets are built, because retext() uses the labels, fields and buttons
  // made above without testing for null.
  followTexts(this, [this] { retext(); });
  refresh();
}

// Sets captions, fonts and the title again without touching what the fields contain, so a change
// of language or theme loses nothing typed. It ends in refresh() because the text of the save
// button is set there.
void ShopEditScreen::retext() {
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  setTitle(shop_ ? u"biz_edit_shop" : u"biz_open_shop");
  pick_->setText(strings.t(u"shop_logo_pick"));
  name_->setCaption(strings.t(u"shop_name"));
  description_->setCaption(strings.t(u"shop_description"));
  regionCaption_->setText(strings.t(u"shop_region"));
  regionCaption_->setFont(theme.font(theme.typography.bodySmall));
  regionBox_->setAccessibleName(strings.t(u"shop_region"));
  regionBox_->setMinimumHeight(theme.controlHeight);
  regionBox_->setItemIcon(0, QIcon());
  phone_->setCaption(strings.t(u"shop_phone"));
  telegram_->setCaption(strings.t(u"shop_telegram"));
  note_->setText(strings.t(u"shop_review_note"));
  note_->setFont(theme.font(13));
  saveError_->setFont(theme.font(13));
  refresh();
}

// Derives the look of the buttons from logo_, saving_ and uploadProgress_, so it has to follow
// each change of them. Saving needs both to be idle, while the logo buttons depend on the upload
// alone.
void ShopEditScreen::refresh() {
  const Strings strings = stringsOf(this);
  logoButton_->set(logo_, uploadProgress_);
  const bool uploading = uploadProgress_.has_value();
  logoButton_->setEnabled(!uploading);
  pick_->setEnabled(!uploading);
  save_->setEnabled(!saving_ && !uploading);
  save_->setBusy(saving_);
  save_->setText(strings.t(u"shop_save"));
}

// Reads the fields without changing anything, so it can be called at any time. While an upload
// runs, logoUrl is still the earlier logo, as logo_ changes only once the upload has given an
// item.
ShopDraft ShopEditScreen::draft() const {
  ShopDraft draft;
  draft.name = name_->text().trimmed();
  draft.description = description_->text().trimmed();
  draft.region = region_;
  draft.phone = phone_->text().trimmed();
  // Checked by save: empty, or a name that keeps the network's rules.
  draft.telegram = publicUsernameIn(telegram_->text());
  draft.logoUrl = logo_;
  return draft;
}

QCoro::Task<void> ShopEditScreen::save() {
  // One save at a time, and none while the logo goes up.
  if (saving_ || uploadProgress_) co_return;
  // The page can be deleted during the request. The pointer then turns null, and the check after
  // the wait ends the coroutine before it reaches a member.
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  const std::optional<QString> refused = validateRequired(strings, name_->text());
  // Set whether or not the name is refused, so that an error from an earlier try does not stay
  // over a name that is now good.
  name_->setError(refused);
  if (refused) {
    name_->editor()->setFocus();
    co_return;
  }
  // A name the network refuses would never become a link to the shop's chat.
  const QString typedName = telegram_->text().trimmed();
  // The username is optional: an empty field, or one with only spaces, passes. Refused is text
  // from which publicUsernameIn() gets nothing, since draft() would otherwise send it as an empty
  // name without a word.
  const bool nameRefused = !typedName.isEmpty() && publicUsernameIn(typedName).isEmpty();
  telegram_->setError(nameRefused ? std::optional<QString>(strings.t(u"shop_telegram_invalid")) : std::nullopt);
  if (nameRefused) {
    telegram_->editor()->setFocus();
    co_return;
  }
  // Set before the first wait, so that a second press during the request meets the test at the
  // top.
  saving_ = true;
  saveError_->setVisible(false);
  refresh();
  // The draft is taken once, so typing during the request does not change what is sent. The lambda
  // below refers to these locals, which live in the coroutine's frame until the request has ended.
  const ShopDraft sent = draft();
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  const std::optional<QString> id = shop_ ? std::optional<QString>(shop_->id) : std::nullopt;
  auto saving = attempt(this, "shop save", [&]() -> QCoro::Task<Shop> {
    if (id) return api->updateShop(*id, sent);
    return api->createShop(sent);
  });
  const Attempt<Shop> outcome = co_await saving;
  if (!isStillShown(self)) co_return;
  // Cleared before the outcome is looked at, so the button can be pressed again after a failure
  // too.
  saving_ = false;
  refresh();
  if (!outcome) {
    // Everything typed stays; the reason stays in sight after the toast is gone.
    saveError_->setText(outcome.text);
    saveError_->setVisible(true);
    co_return;
  }
  // The page hands back the shop as the server returned it, not the draft.
  Navigator::close(this, *outcome.value);
}

// Waits twice, first for the user's choice of a picture and then for its upload. Cancelling the
// choice leaves everything as it was.
QCoro::Task<void> ShopEditScreen::pickLogo() {
  if (uploadProgress_) co_return;
  QPointer<ShopEditScreen> self(this);
  auto picking = pickGalleryImage(this, 90, 800);
  const std::optional<QString> path = co_await picking;
  if (!path || !isStillShown(self.data())) co_return;
  // Tested again because uploadProgress_ is still empty while the picker is open, so a second call
  // can get past the first test. The one that returns first uploads, the other stops here.
  if (uploadProgress_) co_return;
  if (const auto refused = imageUploadRefusal(*path)) {
    showToast(this, stringsOf(this).t(*refused));
    co_return;
  }
  // The presence of a value marks a running upload, not its size, so 0.0 already disables saving
  // before the first report arrives.
  uploadProgress_ = 0.0;
  refresh();
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  auto uploading = ownerGuard(this, "shop logo upload", [&] {
    // The report can come after the page has gone or the upload has ended. Without the second test
    // a late one would fill uploadProgress_ again and leave the save button disabled.
    return api->uploadMedia(*path, [self](double fraction) {
      if (!isStillShown(self.data()) || !self->uploadProgress_) return;
      self->uploadProgress_ = fraction;
      self->refresh();
    });
  });
  const std::optional<MediaItem> item = co_await uploading;
  if (!isStillShown(self.data())) co_return;
  // Cleared with or without an item, so that saving is possible again; without one the earlier
  // logo stays.
  uploadProgress_.reset();
  if (item) logo_ = item->url;
  refresh();
}

}  // namespace norvel
