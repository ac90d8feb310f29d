#include "app/features/market/ad_create_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/business/business_widgets.h"
#include "app/features/business/hub_region.h"
#include "app/features/links/link_views.h"
#include "app/features/market/market_views.h"
#include "app/features/market/upload_check.h"
#include "app/routes/business.h"
#include "app/state/api/velq_api_provider.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/picture_picker.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/widget_search.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kTitleLength = 60;
constexpr int kTextLength = 160;
constexpr int kDaysBeforeConfig = 30;

// What the banner needs of its media, in a tinted box with a thin border.
class SpecsBox final : public QWidget {
 public:
  explicit SpecsBox(QLabel* text) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->addWidget(text);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    QColor fill = theme.accent;
    fill.setAlphaF(theme.isDark() ? 0.14 : 0.07);
    QColor border = theme.accent;
    border.setAlphaF(0.35);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
  }
};

// The upload's ring in its button once a part of the file has gone up: the part sent, over a
// faint track. Before the first report the button turns a BusySpinner instead.
class UploadRing final : public QWidget {
 public:
  explicit UploadRing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("upload_progress"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  double fraction() const { return fraction_; }
  void setFraction(double fraction) {
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor track = theme.accent;
    track.setAlphaF(0.25);
    p.setPen(QPen(track, 2.5));
    p.drawEllipse(ring);
    p.setPen(QPen(theme.accent, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, 90 * 16, -static_cast<int>(360 * 16 * fraction_));
  }

 private:
  double fraction_ = 0;
};

QLabel* label(const QString& name, Ink ink) {
  auto* out = new Label;
  out->setObjectName(name);
  out->setWordWrap(true);
  setInk(out, ink);
  return out;
}

// A caption, the field, and the error under it, inset like the rows of a group.
QWidget* fieldBox(QLabel* caption, QWidget* field, QLabel* error, QLabel* hint = nullptr) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(16, 10, 16, 6);
  column->setSpacing(4);
  column->addWidget(caption);
  column->addWidget(field);
  if (hint != nullptr) column->addWidget(hint);
  column->addWidget(error);
  error->hide();
  return box;
}

void showError(QLabel* error, const std::optional<QString>& text) {
  error->setText(text.value_or(QString()));
  error->setVisible(text.has_value());
}

}  // namespace

AdCreateScreen::AdCreateScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"ad_new", context), container_(container) {
  setObjectName(QStringLiteral("AdCreateScreen"));
  chosen_.insert(container_.read(hubRegionProvider));

  auto* previewBox = new QWidget;
  auto* previewColumn = new QVBoxLayout(previewBox);
  previewColumn->setContentsMargins(16, 12, 16, 8);
  previewColumn->setSpacing(8);
  auto* caption = label(QStringLiteral("preview_caption"), Ink::Accent);
  labels_.push_back(caption);
  previewColumn->addWidget(caption);
  preview_ = new BannerBox(previewAd());
  previewColumn->addWidget(preview_);
  body()->insertWidget(0, previewBox);

  // The form.
  title_ = new QLineEdit;
  title_->setObjectName(QStringLiteral("ad_title"));
  title_->setMaxLength(kTitleLength);
  title_->setMinimumHeight(44);
  setLook(title_, Look::CardField);
  titleError_ = label(QStringLiteral("title_error"), Ink::Error);
  text_ = new QPlainTextEdit;
  text_->setObjectName(QStringLiteral("ad_text"));
  text_->setFixedHeight(68);
  text_->setTabChangesFocus(true);
  setLook(text_, Look::CardField);
  auto* textError = label(QStringLiteral("text_error"), Ink::Error);

  image_ = new ChoiceChip(QString());
  image_->setObjectName(QStringLiteral("ad_image"));
  video_ = new ChoiceChip(QString());
  video_->setObjectName(QStringLiteral("ad_video"));
  auto* toggle = new QWidget;
  auto* toggleRow = new QHBoxLayout(toggle);
  toggleRow->setContentsMargins(16, 8, 16, 4);
  toggleRow->setSpacing(8);
  for (ChoiceChip* part : {image_, video_}) {
    part->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toggleRow->addWidget(part, 1);
  }
  QObject::connect(image_, &QAbstractButton::clicked, this, [this] { setVideo(false); });
  QObject::connect(video_, &QAbstractButton::clicked, this, [this] { setVideo(true); });

  specs_ = label(QStringLiteral("ad_specs"), Ink::Secondary);
  auto* specsRow = new QWidget;
  auto* specsColumn = new QVBoxLayout(specsRow);
  specsColumn->setContentsMargins(16, 4, 16, 4);
  specsColumn->addWidget(new SpecsBox(specs_));

  media_ = new QLineEdit;
  media_->setObjectName(QStringLiteral("ad_media_url"));
  media_->setMinimumHeight(44);
  media_->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  setLook(media_, Look::CardField);
  mediaError_ = label(QStringLiteral("media_error"), Ink::Error);
  auto* mediaHint = label(QStringLiteral("media_hint"), Ink::Hint);
  upload_ = new QPushButton;
  upload_->setObjectName(QStringLiteral("ad_upload"));
  upload_->setMinimumHeight(44);
  upload_->setIconSize(QSize(20, 20));
  setLook(upload_, Look::OutlinedButton);
  QObject::connect(upload_, &QPushButton::clicked, this, [this] { spawn(upload(), "ad media upload"); });
  auto* uploadRow = new QWidget;
  auto* uploadColumn = new QVBoxLayout(uploadRow);
  uploadColumn->setContentsMargins(16, 2, 16, 6);
  uploadColumn->addWidget(upload_);

  link_ = new QLineEdit;
  link_->setObjectName(QStringLiteral("ad_link"));
  link_->setMinimumHeight(44);
  link_->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  setLook(link_, Look::CardField);
  linkError_ = label(QStringLiteral("link_error"), Ink::Error);

  auto* titleCaption = label(QStringLiteral("title_caption"), Ink::Secondary);
  auto* textCaption = label(QStringLiteral("text_caption"), Ink::Secondary);
  auto* mediaCaption = label(QStringLiteral("media_caption"), Ink::Secondary);
  auto* linkCaption = label(QStringLiteral("link_caption"), Ink::Secondary);
  labels_.insert(labels_.end(), {titleCaption, textCaption, mediaCaption, linkCaption, mediaHint});
  auto* form = new SettingsGroup(
      QString(),
      {fieldBox(titleCaption, title_, titleError_), fieldBox(textCaption, text_, textError), toggle, specsRow,
       fieldBox(mediaCaption, media_, mediaError_, mediaHint), uploadRow, fieldBox(linkCaption, link_, linkError_)});
  form->setObjectName(QStringLiteral("ad_form"));
  body()->insertWidget(1, form);

  // The regions.
  auto* flow = new FlowButtons(8);
  all_ = new ChoiceChip(QString());
  all_->setObjectName(QStringLiteral("region_all"));
  flow->add(all_);
  QObject::connect(all_, &QAbstractButton::clicked, this,
                   [this] { setAllRegions(std::ssize(chosen_) != hubRegions().size()); });
  for (const QString& region : hubRegions()) {
    auto* chip = new ChoiceChip(region);
    chip->setObjectName(QStringLiteral("region_") + region);
    flow->add(chip);
    regionChips_.push_back(chip);
    QObject::connect(chip, &QAbstractButton::clicked, this, [this, region] { toggleRegion(region); });
  }
  auto* flowBox = new QWidget;
  auto* flowColumn = new QVBoxLayout(flowBox);
  flowColumn->setContentsMargins(16, 10, 16, 12);
  flowColumn->addWidget(flow);
  auto* regionsGroup = new SettingsGroup(QString(), {flowBox});
  regionsGroup->setObjectName(QStringLiteral("ad_regions"));
  body()->insertWidget(2, regionsGroup);

  // The price.
  daysLabel_ = label(QStringLiteral("ad_days"), Ink::Text);
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setObjectName(QStringLiteral("ad_days_slider"));
  slider_->setRange(1, kDaysBeforeConfig);
  slider_->setValue(days_);
  QObject::connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    days_ = value;
    refresh();
  });
  auto* totalCaption = label(QStringLiteral("total_caption"), Ink::Text);
  labels_.push_back(totalCaption);
  formula_ = label(QStringLiteral("ad_price_formula"), Ink::Hint);
  totalLabel_ = new Label;
  totalLabel_->setObjectName(QStringLiteral("ad_total"));
  setInk(totalLabel_, Ink::Accent);
  auto* priceBox = new QWidget;
  auto* priceColumn = new QVBoxLayout(priceBox);
  priceColumn->setContentsMargins(16, 12, 16, 12);
  priceColumn->setSpacing(8);
  priceColumn->addWidget(daysLabel_);
  priceColumn->addWidget(slider_);
  auto* totalRow = new QHBoxLayout;
  auto* totalText = new QVBoxLayout;
  totalText->setSpacing(2);
  totalText->addWidget(totalCaption);
  totalText->addWidget(formula_);
  totalRow->addLayout(totalText, 1);
  totalRow->addWidget(totalLabel_, 0, Qt::AlignVCenter);
  priceColumn->addLayout(totalRow);
  auto* priceGroup = new SettingsGroup(QString(), {priceBox});
  priceGroup->setObjectName(QStringLiteral("ad_price"));
  body()->insertWidget(3, priceGroup);

  submit_ = new QPushButton;
  submit_->setObjectName(QStringLiteral("ad_submit"));
  submit_->setMinimumHeight(48);
  submit_->setIconSize(QSize(20, 20));
  QObject::connect(submit_, &QPushButton::clicked, this, [this] { spawn(submit(), "ad send"); });
  auto* submitBox = new QWidget;
  auto* submitColumn = new QVBoxLayout(submitBox);
  submitColumn->setContentsMargins(16, 12, 16, 8);
  submitColumn->addWidget(submit_);
  body()->insertWidget(4, submitBox);

  auto previewFollows = [this] { preview_->setAd(previewAd()); };
  QObject::connect(title_, &QLineEdit::textChanged, this, previewFollows);
  QObject::connect(media_, &QLineEdit::textChanged, this, previewFollows);
  QObject::connect(text_, &QPlainTextEdit::textChanged, this, [this, previewFollows] {
    // At most two lines of 160 characters in all.
    QString value = text_->toPlainText();
    QString kept = value;
    const qsizetype second = kept.indexOf(u'\n');
    if (second >= 0) {
      const QString rest = kept.mid(second + 1);
      kept = kept.left(second + 1) + QString(rest).remove(u'\n');
    }
    kept.truncate(kTextLength);
    if (kept != value) {
      const QSignalBlocker blocker(text_);
      text_->setPlainText(kept);
      QTextCursor cursor = text_->textCursor();
      cursor.movePosition(QTextCursor::End);
      text_->setTextCursor(cursor);
    }
    previewFollows();
  });
  followTexts(this, [this] { retext(); });
  setVideo(false);
  spawn(loadConfig(), "ads config");
}

std::vector<QString> AdCreateScreen::regions() const {
  std::vector<QString> out;
  for (const QString& region : hubRegions()) {
    if (chosen_.count(region) != 0) out.push_back(region);
  }
  return out;
}

std::optional<std::int64_t> AdCreateScreen::total() const {
  if (!config_) return std::nullopt;
  return config_->pricePerRegionDayUzs * static_cast<std::int64_t>(chosen_.size()) * static_cast<std::int64_t>(days_);
}

QString AdCreateScreen::errorOf(const QString& field) const {
  const QLabel* error = field == u"title"   ? titleError_
                        : field == u"media" ? mediaError_
                        : field == u"link"  ? linkError_
                                            : nullptr;
  return error != nullptr && !error->isHidden() ? error->text() : QString();
}

Ad AdCreateScreen::previewAd() const {
  Ad ad;
  ad.id = QStringLiteral("preview");
  const QString title = title_ != nullptr ? title_->text().trimmed() : QString();
  ad.title = title.isEmpty() ? stringsOf(this).t(u"ad_title") : title;
  ad.text = text_ != nullptr ? text_->toPlainText().trimmed() : QString();
  ad.isVideo = isVideo_;
  ad.mediaUrl = media_ != nullptr ? media_->text().trimmed() : QString();
  ad.status = AdStatus::approved;
  return ad;
}

AdDraft AdCreateScreen::draft() const {
  AdDraft out;
  out.title = title_->text().trimmed();
  out.text = text_->toPlainText().trimmed();
  out.isVideo = isVideo_;
  out.mediaUrl = media_->text().trimmed();
  out.linkUrl = link_->text().trimmed();
  out.regions = regions();
  out.days = days_;
  return out;
}

void AdCreateScreen::setVideo(bool video) {
  isVideo_ = video;
  preview_->setAd(previewAd());
  refresh();
  retext();
}

void AdCreateScreen::toggleRegion(const QString& region) {
  if (!chosen_.erase(region)) chosen_.insert(region);
  refresh();
}

void AdCreateScreen::setAllRegions(bool all) {
  chosen_.clear();
  if (all) chosen_.insert(hubRegions().begin(), hubRegions().end());
  refresh();
}

QCoro::Task<void> AdCreateScreen::loadConfig() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  std::optional<AdsConfig> config;
  try {
    config = co_await api->adsConfig();
  } catch (const std::exception&) {
    // Without the settings the price keeps its ring; sending still works.
  }
  if (!isStillShown(self) || !config) co_return;
  config_ = config;
  const int most = static_cast<int>(std::max<std::int64_t>(1, config_->maxDays));
  // The days never exceed what the server sells; the price and the draft use the slider's days.
  days_ = std::min(days_, most);
  {
    const QSignalBlocker blocker(slider_);
    slider_->setRange(1, most);
    slider_->setValue(days_);
  }
  refresh();
}

void AdCreateScreen::refresh() {
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  image_->setChecked(!isVideo_);
  video_->setChecked(isVideo_);
  all_->setChecked(std::ssize(chosen_) == hubRegions().size());
  for (std::size_t i = 0; i < regionChips_.size(); ++i) {
    regionChips_[i]->setChecked(chosen_.count(hubRegions()[static_cast<int>(i)]) != 0);
  }
  daysLabel_->setText(strings.t(u"ad_days", {{QStringLiteral("n"), QString::number(days_)}}));
  formula_->setVisible(config_.has_value());
  if (config_) {
    formula_->setText(
        strings.t(u"ad_price_formula", {{QStringLiteral("regions"), QString::number(chosen_.size())},
                                        {QStringLiteral("days"), QString::number(days_)},
                                        {QStringLiteral("price"), formatUzs(strings, config_->pricePerRegionDayUzs)}}));
  }
  totalLabel_->setText(config_ ? formatUzs(strings, *total()) : QStringLiteral("…"));
  totalLabel_->setFont(theme.font(20, QFont::ExtraBold));

  for (QWidget* spinner : widgetsOfType<BusySpinner>(upload_)) delete spinner;
  for (QWidget* ring : widgetsOfType<UploadRing>(upload_)) delete ring;
  for (QWidget* spinner : widgetsOfType<BusySpinner>(submit_)) delete spinner;
  if (progress_) {
    upload_->setText(strings.t(u"uploading"));
    upload_->setIcon(QIcon());
    QWidget* ring = nullptr;
    if (*progress_ > 0) {
      auto* part = new UploadRing(upload_);
      part->setFraction(*progress_);
      ring = part;
    } else {
      ring = new BusySpinner(upload_);
    }
    ring->setFixedSize(20, 20);
    ring->move(14, (upload_->height() - 20) / 2);
    ring->show();
  } else {
    upload_->setText(strings.t(isVideo_ ? u"product_add_video" : u"product_add_photo"));
    upload_->setIcon(glyphIcon(isVideo_ ? market_glyph::videoLibrary : market_glyph::photoLibrary,
                               readableAccent(theme, theme.card.background)));
  }
  upload_->setEnabled(!progress_);
  submit_->setText(strings.t(u"ad_submit"));
  if (submitting_) {
    submit_->setIcon(QIcon());
    auto* spinner = new BusySpinner(submit_);
    spinner->setFixedSize(20, 20);
    spinner->move(14, (submit_->height() - 20) / 2);
    spinner->show();
  } else {
    submit_->setIcon(glyphIcon(market_glyph::payments, theme.onAccent));
  }
  submit_->setEnabled(!submitting_ && !chosen_.empty() && !progress_);
}

void AdCreateScreen::retext() {
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  setTitle(u"ad_new");
  const char16_t* keys[] = {u"ad_preview", u"ad_title",      u"ad_text",       u"ad_media_url",
                            u"ad_link",    u"ad_media_hint", u"ad_price_total"};
  for (std::size_t i = 0; i < labels_.size() && i < std::size(keys); ++i) {
    labels_[i]->setText(strings.t(keys[i]));
    labels_[i]->setFont(theme.font(i == 0   ? 14
                                   : i == 5 ? 12.5
                                            : 13.5,
                                   i == 0 || i == 6 ? QFont::DemiBold : QFont::Normal));
  }
  image_->setLabel(strings.t(u"ad_image"));
  video_->setLabel(strings.t(u"ad_video"));
  all_->setLabel(strings.t(u"ad_all_regions"));
  if (auto* regionsGroup = widgetOfType<SettingsGroup>(this, QStringLiteral("ad_regions")))
    regionsGroup->setTitle(strings.t(u"ad_regions"));
  QStringList lines{strings.t(isVideo_ ? u"ad_spec_video_title" : u"ad_spec_image_title")};
  const std::vector<const char16_t*> items =
      isVideo_ ? std::vector<const char16_t*>{u"ad_spec_size", u"ad_spec_video_format", u"ad_spec_video_limit",
                                              u"ad_spec_video_sound"}
               : std::vector<const char16_t*>{u"ad_spec_size", u"ad_spec_image_format", u"ad_spec_image_limit"};
  for (const char16_t* item : items) lines << QStringLiteral("• ") + strings.t(item);
  specs_->setText(lines.join(u'\n') + QStringLiteral("\n") + strings.t(u"ad_spec_safe_zone"));
  specs_->setFont(theme.font(13));
  for (QLineEdit* field : {title_, media_, link_}) field->setFont(theme.font(15));
  text_->setFont(theme.font(15));
  refresh();
}

bool AdCreateScreen::validate() {
  const Strings strings = stringsOf(this);
  const std::optional<QString> title = validateRequired(strings, title_->text());
  const std::optional<QString> media = validateMediaUrl(strings, media_->text());
  const std::optional<QString> link = validateOptionalUrl(strings, link_->text());
  showError(titleError_, title);
  showError(mediaError_, media);
  showError(linkError_, link);
  return !title && !media && !link;
}

std::optional<double> AdCreateScreen::shownProgress() const {
  const QList<UploadRing*> rings = widgetsOfType<UploadRing>(upload_);
  if (rings.empty()) return std::nullopt;
  return rings.front()->fraction();
}

void AdCreateScreen::showProgress(double fraction) {
  if (!progress_) return;
  const bool wasTurning = *progress_ <= 0;
  progress_ = fraction;
  const QList<UploadRing*> rings = widgetsOfType<UploadRing>(upload_);
  if (wasTurning || rings.empty()) {
    refresh();
  } else {
    rings.front()->setFraction(fraction);
  }
}

QCoro::Task<void> AdCreateScreen::upload() {
  if (progress_) co_return;
  QPointer<QWidget> self(this);
  std::optional<QString> path;
  if (isVideo_) {
    auto picking = pickVideoFile(this, {QStringLiteral("video/mp4")});
    path = co_await picking;
  } else {
    auto picking = pickGalleryImage(this, 88, 1600);
    path = co_await picking;
  }
  if (!path || !isStillShown(self)) co_return;
  // Checked here first, by the file's bytes and a video's length: what the server takes for a
  // banner is a JPEG, PNG or WebP picture or an MP4 video of at most 60 s; anything else never
  // leaves, and the address stays.
  std::optional<QString> refused = isVideo_ ? videoUploadRefusal(*path) : imageUploadRefusal(*path);
  if (!refused && isVideo_) {
    // Reading the length takes a moment: the page counts as uploading meanwhile.
    progress_ = 0.0;
    refresh();
    auto measuring = videoLengthRefusal(*path);
    refused = co_await measuring;
    if (!isStillShown(self)) co_return;
    progress_.reset();
    refresh();
  }
  if (refused) {
    const QString text = stringsOf(this).t(*refused);
    showError(mediaError_, text);
    showToast(this, text);
    co_return;
  }
  // The file passed the checks here: an older refusal no longer concerns it.
  showError(mediaError_, std::nullopt);
  progress_ = 0.0;
  refresh();
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  std::optional<MediaItem> item;
  try {
    auto sending = apiGuard(this, [&] {
      return api->uploadMedia(*path, [self, this](double fraction) {
        if (isStillShown(self)) showProgress(fraction);
      });
    });
    item = co_await sending;
  } catch (const std::exception&) {
    // The picked file could not be read: nothing was sent and the address stays.
    if (isStillShown(self)) showToast(this, stringsOf(this).t(u"err_GENERIC"));
  }
  if (!isStillShown(self)) co_return;
  progress_.reset();
  if (item) {
    showError(mediaError_, std::nullopt);
    media_->setText(item->url);
    // The server's type of the file decides.
    setVideo(item->isVideo);
  }
  refresh();
}

QCoro::Task<void> AdCreateScreen::submit() {
  if (submitting_ || progress_) co_return;
  if (!validate() || chosen_.empty()) co_return;
  QPointer<QWidget> self(this);
  submitting_ = true;
  refresh();
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  const AdDraft sent = draft();
  auto sending = apiGuard(this, [&] { return api->createAd(sent); });
  const std::optional<Ad> created = co_await sending;
  if (!isStillShown(self)) co_return;
  submitting_ = false;
  refresh();
  if (!created) co_return;
  // The payment page takes this page's place: going back from it leads where this page came from.
  spawn(open(this, routes::business::AdPayment{*created}), "ad payment");
  Navigator::close(this);
}

}  // namespace norvel
