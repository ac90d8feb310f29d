#include "app/widgets/chat_background.h"

#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/painters.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QSvgRenderer>

#include <algorithm>

namespace norvel {

namespace {

const QString kColour = QStringLiteral("color:");
const QString kGradient = QStringLiteral("gradient:");
const QString kFile = QStringLiteral("file:");

// The pattern over every form but a picture: white at 3.5 % on dark, black at 5.5 % on light.
QColor patternColour(bool dark) { return dark ? QColor(255, 255, 255, 9) : QColor(0, 0, 0, 14); }
// A picture wallpaper on a dark theme is darkened by black at 45 %.
const QColor kPictureDarkening = QColor::fromRgba(0x73000000u);

const td_api::Background* backgroundOf(const std::optional<NetworkBackground>& network) {
  return network && network->background ? network->background.get() : nullptr;
}

const td_api::BackgroundTypePattern* patternOf(const td_api::Background* background) {
  return background != nullptr ? dynamic_cast<const td_api::BackgroundTypePattern*>(background->type.get()) : nullptr;
}

// The shapes of a network pattern file (an SVG, gzipped as TDLib stores it, or a picture) in
// black on transparent, covering `device`; null when the file cannot be read.
QImage patternMask(const QString& path, QSize device) {
  if (path.isEmpty() || device.isEmpty()) return {};
  QFile file(path);
  constexpr qint64 kMaxPattern = 8 << 20;
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPattern) return {};
  const QByteArray bytes = file.readAll();
  QImage mask(device, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  QPainter p(&mask);
  QSizeF natural;
  QSvgRenderer svg;
  QImage picture;
  if (svg.load(bytes) && svg.isValid()) {
    natural = svg.defaultSize();
  } else if (picture.loadFromData(bytes)) {
    natural = picture.size();
  } else {
    return {};
  }
  if (natural.isEmpty()) natural = QSizeF(device);
  const double scale = std::max(device.width() / natural.width(), device.height() / natural.height());
  const QSizeF shown = natural * scale;
  const QRectF box(QPointF((device.width() - shown.width()) / 2, (device.height() - shown.height()) / 2), shown);
  if (svg.isValid()) {
    svg.render(&p, box);
  } else {
    p.drawImage(box, picture);
  }
  // Only the shapes' coverage counts: black where they are.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(mask.rect(), Qt::black);
  return mask;
}

// The backgrounds the window's chat views composed lately, by what they show and at which size:
// a chat opened over a background another view composed already takes its pixmap (implicitly
// shared) instead of painting the pattern again. A window shows one or two chats at a time at
// one or two sizes, so a handful of entries is kept, the least recently used going first.
class ComposedBackgrounds {
 public:
  struct Entry {
    QPixmap pixmap;
    bool opaque = false;
  };

  std::optional<Entry> find(const QString& key) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (found == entries_.end()) return std::nullopt;
    std::rotate(entries_.begin(), found, found + 1);
    return entries_.front().second;
  }

  void keep(const QString& key, Entry entry) {
    std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
    entries_.insert(entries_.begin(), {key, std::move(entry)});
    if (entries_.size() > kKept) entries_.pop_back();
  }

 private:
  static constexpr std::size_t kKept = 4;
  std::vector<std::pair<QString, Entry>> entries_;
};

const Provider<std::shared_ptr<ComposedBackgrounds>> composedBackgroundsProvider(
    "composedBackgroundsProvider", [](Ref&) { return std::make_shared<ComposedBackgrounds>(); });

QString decorationText(const FillDecoration& decoration) {
  QString text = QString::number(static_cast<int>(decoration.kind));
  for (const QColor& colour : decoration.colours) text += u',' + QString::number(colour.rgba(), 16);
  return text;
}

// Whether every pixel of `image` is fully opaque.
bool isOpaque(const QImage& image) {
  if (!image.hasAlphaChannel()) return true;
  const QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      if (qAlpha(line[x]) != 255) return false;
    }
  }
  return true;
}

}  // namespace

QColor opaqueRgb(std::int64_t rgb) {
  return QColor::fromRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

void FillDecoration::paint(QPainter& painter, const QRectF& box) const {
  switch (kind) {
    case Kind::None:
      return;
    case Kind::Solid:
      if (!colours.empty()) painter.fillRect(box, colours.front());
      return;
    case Kind::Vertical:
    case Kind::Diagonal: {
      if (colours.empty()) return;
      QLinearGradient gradient = kind == Kind::Vertical
                                     ? QLinearGradient(box.center().x(), box.top(), box.center().x(), box.bottom())
                                     : QLinearGradient(box.topLeft(), box.bottomRight());
      const auto last = static_cast<double>(std::max<std::size_t>(1, colours.size() - 1));
      for (std::size_t i = 0; i < colours.size(); ++i) gradient.setColorAt(static_cast<double>(i) / last, colours[i]);
      painter.fillRect(box, gradient);
      return;
    }
  }
}

FillDecoration fillDecoration(const td_api::BackgroundFill* fill) {
  if (const auto* solid = dynamic_cast<const td_api::BackgroundFillSolid*>(fill)) {
    return {FillDecoration::Kind::Solid, {opaqueRgb(solid->color)}};
  }
  if (const auto* gradient = dynamic_cast<const td_api::BackgroundFillGradient*>(fill)) {
    return {FillDecoration::Kind::Vertical, {opaqueRgb(gradient->topColor), opaqueRgb(gradient->bottomColor)}};
  }
  if (const auto* freeform = dynamic_cast<const td_api::BackgroundFillFreeformGradient*>(fill)) {
    if (freeform->colors.size() < 2) return {};
    FillDecoration out{FillDecoration::Kind::Diagonal, {}};
    for (std::int64_t colour : freeform->colors) out.colours.push_back(opaqueRgb(colour));
    return out;
  }
  return {};
}

WallpaperForm parseWallpaper(const QString& setting) {
  WallpaperForm form;
  if (setting.startsWith(kColour)) {
    bool ok = false;
    const QString digits = setting.mid(kColour.size());
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (ok && !digits.isEmpty()) {
      form.kind = WallpaperForm::Kind::Colour;
      form.colour = QColor::fromRgba(static_cast<QRgb>(value & 0xFFFFFFFFull));
    }
  } else if (setting.startsWith(kGradient)) {
    bool ok = false;
    const int index = setting.mid(kGradient.size()).toInt(&ok, 10);
    form.kind = WallpaperForm::Kind::Gradient;
    form.gradient = ok ? std::clamp(index, 0, static_cast<int>(kWallpaperGradients.size()) - 1) : 0;
  } else if (setting.startsWith(kFile)) {
    form.kind = WallpaperForm::Kind::File;
    form.path = setting.mid(kFile.size());
  }
  return form;
}

QString colourSetting(unsigned argb) { return kColour + QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0')); }

FillDecoration wallpaperDecoration(const WallpaperForm& form, const QColor& themeColour) {
  switch (form.kind) {
    case WallpaperForm::Kind::Colour:
      return {FillDecoration::Kind::Solid, {form.colour}};
    case WallpaperForm::Kind::Gradient: {
      const WallpaperGradient& g = kWallpaperGradients.at(static_cast<std::size_t>(form.gradient));
      return {FillDecoration::Kind::Diagonal, {QColor::fromRgba(g.first), QColor::fromRgba(g.second)}};
    }
    case WallpaperForm::Kind::Theme:
    case WallpaperForm::Kind::File:
      break;
  }
  return {FillDecoration::Kind::Solid, {themeColour}};
}

std::optional<NetworkBackground> telegramBackground(const TelegramAccount& account, const td_api::Chat& chat,
                                                    bool dark) {
  if (chat.background && chat.background->background) {
    return NetworkBackground{chat.background->background, static_cast<int>(chat.background->darkThemeDimming)};
  }
  const auto* emoji = dynamic_cast<const td_api::ChatThemeEmoji*>(chat.theme.get());
  if (emoji == nullptr) return std::nullopt;
  for (const auto& theme : account.emojiChatThemes) {
    if (!theme || theme->name != emoji->name) continue;
    const auto& settings = dark ? theme->darkSettings : theme->lightSettings;
    if (!settings || !settings->background) return std::nullopt;
    return NetworkBackground{settings->background, 0};
  }
  return std::nullopt;
}

// Black over a network background and under the child; transparent for the mouse.
class ChatBackground::DimLayer final : public QWidget {
 public:
  explicit DimLayer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void setColour(const QColor& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    setVisible(colour_.alpha() > 0);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

 private:
  QColor colour_ = QColor(0, 0, 0, 0);
};

ChatBackground::ChatBackground(ProviderContainer& container, QWidget* child, std::optional<std::int64_t> chatId,
                               QWidget* parent)
    : QWidget(parent), container_(container), child_(child), chatId_(chatId) {
  setObjectName(QStringLiteral("chat_background"));
  dimLayer_ = new DimLayer(this);
  dimLayer_->hide();
  if (child_) child_->setParent(this);
  auto refresh = [this](ViewWatch& w) {
    try {
      const AppSettings settings = w.watch(settingsProvider);
      setting_ = settings.wallpaper;
      pattern_ = settings.wallpaperPattern;
    } catch (const std::exception&) {
      // No settings (a window without the program's): the theme's form with its pattern.
      setting_.clear();
      pattern_ = true;
    }
    std::optional<NetworkBackground> network;
    if (chatId_) {
      try {
        const std::shared_ptr<TelegramAccount> account = w.watch(accountProvider);
        const std::shared_ptr<const td_api::Chat> chat = w.watch(chatProvider(*chatId_));
        if (account && chat) network = telegramBackground(*account, *chat, themeOf(this).isDark());
      } catch (const std::exception&) {
        // No account yet: the app-wide form until there is one.
        network.reset();
      }
    }
    // The shapes of a pattern, downloaded once and read when they are on disk.
    QString patternPath;
    const td_api::Background* background = backgroundOf(network);
    if (patternOf(background) != nullptr && background->document && background->document->document) {
      try {
        const auto live = w.watch(fileProvider(static_cast<std::int32_t>(background->document->document->id)));
        std::shared_ptr<const td_api::File> file =
            live.hasValue() && live.value() ? live.value() : background->document->document;
        if (file->local && file->local->isDownloadingCompleted && !file->local->path.empty()) {
          patternPath = QString::fromStdString(file->local->path);
        }
      } catch (const std::exception&) {
        patternPath.clear();
      }
    }
    if (patternPath != patternPath_) {
      patternPath_ = patternPath;
      cacheKey_.clear();
    }
    showBackground(setting_, pattern_, network, themeOf(this).isDark());
  };
  const std::shared_ptr<PictureCache> pictures = container_.read(pictureCacheProvider);
  connect(pictures.get(), &PictureCache::ready, this, [this](const QString& key) {
    if (key.isEmpty() || key != waitingKey_) return;
    waitingKey_.clear();
    cacheKey_.clear();
    update();
  });
  watch_ = new ViewWatch(this, container_, refresh);
  followTheme(this, [this](const Theme&) { watch_->updateNow(); });
}

void ChatBackground::setChatId(std::optional<std::int64_t> chatId) {
  if (chatId == chatId_) return;
  chatId_ = chatId;
  watch_->updateNow();
}

void ChatBackground::showBackground(const QString& setting, bool pattern,
                                    const std::optional<NetworkBackground>& network, bool dark) {
  dark_ = dark;
  form_ = parseWallpaper(setting);
  // Read once here, not on every paint: the setting or the size changing reads it again.
  file_ = QFileInfo(form_.path);
  network_ = network;
  const td_api::Background* background = backgroundOf(network_);
  const auto* wallpaper =
      background ? dynamic_cast<const td_api::BackgroundTypeWallpaper*>(background->type.get()) : nullptr;
  std::shared_ptr<const td_api::File> document =
      wallpaper && background->document ? background->document->document : nullptr;
  const QString key = document ? QString::number(document->id) : QString();
  if (key != pictureKey_) {
    pictureKey_ = key;
    delete picture_;
    if (document) {
      TdImage::Options options;
      options.file = document;
      options.fit = ImageFit::Cover;
      picture_ = new TdImage(container_, options, this);
      picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
      picture_->setGeometry(rect());
      picture_->show();
    }
  }
  const int dimming = network_ ? network_->dimming : 0;
  dim_ =
      dark && background && dimming > 0 ? QColor(0, 0, 0, std::clamp(dimming, 0, 100) * 255 / 100) : QColor(0, 0, 0, 0);
  // Over a picture of its own the dimming is a layer; a fill or pattern has it in the cache.
  dimLayer_->setColour(picture_ ? dim_ : QColor(0, 0, 0, 0));
  if (picture_) picture_->stackUnder(dimLayer_);
  if (child_) child_->raise();
  (void)pattern;
  // Known before the first paint: the window then paints nothing under this view.
  setAttribute(Qt::WA_OpaquePaintEvent, coversEveryPixel());
  cacheKey_.clear();
  update();
}

void ChatBackground::setChild(QWidget* child) {
  child_ = child;
  if (child_ == nullptr) return;
  if (child_->parentWidget() != this) child_->setParent(this);
  child_->raise();
  child_->setGeometry(rect());
}

void ChatBackground::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QRect box(QPoint(0, 0), event->size());
  dimLayer_->setGeometry(box);
  if (picture_) picture_->setGeometry(box);
  if (child_) child_->setGeometry(box);
  file_ = QFileInfo(form_.path);
}

bool ChatBackground::coversEveryPixel() const {
  const QColor themeColour = chatColorsOf(this).background;
  FillDecoration under;
  if (const td_api::Background* background = backgroundOf(network_)) {
    const td_api::BackgroundType* type = background->type.get();
    if (const auto* fill = dynamic_cast<const td_api::BackgroundTypeFill*>(type)) {
      under = fillDecoration(fill->fill.get());
    } else if (const auto* pattern = dynamic_cast<const td_api::BackgroundTypePattern*>(type)) {
      under = fillDecoration(pattern->fill.get());
    } else {
      under = {FillDecoration::Kind::Solid, {themeColour}};
    }
  } else {
    under = wallpaperDecoration(form_, themeColour);
  }
  // Whatever is laid over a fill of opaque colours keeps every pixel opaque.
  return under.kind != FillDecoration::Kind::None && !under.colours.empty() &&
         std::all_of(under.colours.begin(), under.colours.end(), [](const QColor& c) { return c.alpha() == 255; });
}

bool ChatBackground::sameAtAnyHeight() const {
  if (const td_api::Background* background = backgroundOf(network_)) {
    // A pattern's shapes are scaled to cover the whole box; a fill is one colour or a gradient
    // across it. A picture of the chat's own lies over a plain colour.
    const td_api::BackgroundType* type = background->type.get();
    if (const auto* fill = dynamic_cast<const td_api::BackgroundTypeFill*>(type))
      return dynamic_cast<const td_api::BackgroundFillSolid*>(fill->fill.get()) != nullptr;
    return dynamic_cast<const td_api::BackgroundTypePattern*>(type) == nullptr;
  }
  // One colour, with the chat pattern laid from the top down; a gradient or a picture covers the
  // box it is painted in.
  return form_.kind == WallpaperForm::Kind::Theme || form_.kind == WallpaperForm::Kind::Colour;
}

int ChatBackground::composedHeight() const {
  if (!sameAtAnyHeight()) return height();
  const QWidget* top = window();
  return std::max(height(), top != nullptr && top != this ? top->height() : 0);
}

void ChatBackground::compose(const QString& paintKey) {
  const QColor themeColour = chatColorsOf(this).background;
  pictureWaiting_ = false;
  const qreal dpr = devicePixelRatioF();
  const QSize box(width(), composedHeight());
  const QSize device = box * dpr;
  const td_api::Background* background = backgroundOf(network_);
  QImage picture;
  bool patterned = false;
  if (background != nullptr) {
    showing_ = Showing::Network;
    patternShown_ = false;
    const td_api::BackgroundType* type = background->type.get();
    if (const auto* fill = dynamic_cast<const td_api::BackgroundTypeFill*>(type)) {
      decoration_ = fillDecoration(fill->fill.get());
    } else if (const auto* pattern = dynamic_cast<const td_api::BackgroundTypePattern*>(type)) {
      decoration_ = fillDecoration(pattern->fill.get());
      patterned = true;
      intensity_ = static_cast<int>(std::clamp<std::int64_t>(pattern->intensity, -100, 100));
      if (pattern->isInverted && intensity_ > 0) intensity_ = -intensity_;
    } else {
      decoration_ = {FillDecoration::Kind::Solid, {themeColour}};
    }
  } else {
    decoration_ = wallpaperDecoration(form_, themeColour);
    showing_ = form_.kind == WallpaperForm::Kind::Theme ? Showing::ThemeColour : Showing::Fill;
    patternShown_ = pattern_ && form_.kind != WallpaperForm::Kind::File;
    if (form_.kind == WallpaperForm::Kind::File && !form_.path.isEmpty() && file_.exists() && !device.isEmpty()) {
      const std::shared_ptr<PictureCache> pictures = container_.read(pictureCacheProvider);
      picture = pictures->picture(form_.path, device, PictureCache::Fit::Cover);
      const QString wanted = PictureCache::keyOf(form_.path, device, PictureCache::Fit::Cover);
      // Still decoding (a failed decode stays in the cache as a null picture: the plain colour).
      pictureWaiting_ = picture.isNull() && !pictures->contains(wanted);
      if (pictureWaiting_) waitingKey_ = wanted;
    }
    if (!picture.isNull()) showing_ = Showing::Picture;
  }
  // What decides the pixels, beside the paint key (setting, pattern, brightness, size, theme
  // colour, pixel ratio): a network background's fill, pattern file, intensity and dimming; a
  // picture file's identity on disk. A picture still decoding is not shared.
  const QString sharedKey =
      background != nullptr
          ? QStringLiteral("network|%1|%2|%3|%4|%5|%6")
                .arg(decorationText(decoration_), patterned ? patternPath_ : QString())
                .arg(patterned ? intensity_ : 0)
                .arg(dim_.rgba())
                .arg(picture_ ? 1 : 0)
                .arg(paintKey)
          : QStringLiteral("setting|%1|%2|%3|%4")
                .arg(static_cast<int>(showing_))
                .arg(form_.kind == WallpaperForm::Kind::File ? file_.lastModified().toMSecsSinceEpoch() : 0)
                .arg(form_.kind == WallpaperForm::Kind::File ? file_.size() : 0)
                .arg(paintKey);
  const std::shared_ptr<ComposedBackgrounds> shared = container_.read(composedBackgroundsProvider);
  if (!pictureWaiting_) {
    if (std::optional<ComposedBackgrounds::Entry> kept = shared->find(sharedKey)) {
      cache_ = kept->pixmap;
      setAttribute(Qt::WA_OpaquePaintEvent, kept->opaque);
      return;
    }
  }
  if (patterned) patternMask_ = patternMask(patternPath_, device);
  // A background that covers every pixel is kept without an alpha channel: a repaint copies it
  // instead of blending it, and nothing behind the widget is painted first. A transparent colour
  // keeps its alpha and shows what lies behind.
  const bool covers = coversEveryPixel();
  QImage canvas(device, covers ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(dpr);
  canvas.fill(covers ? themeColour : QColor(Qt::transparent));
  QPainter p(&canvas);
  const QRectF area(QPointF(0, 0), QSizeF(box));
  if (showing_ == Showing::Network && !patternMask_.isNull() && intensity_ < 0) {
    // An inverted pattern: black, with the fill showing through the shapes at the intensity.
    p.fillRect(area, Qt::black);
    QImage shapes(device, QImage::Format_ARGB32_Premultiplied);
    shapes.setDevicePixelRatio(dpr);
    shapes.fill(Qt::transparent);
    {
      QPainter s(&shapes);
      decoration_.paint(s, area);
      s.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      s.drawImage(area, patternMask_);
    }
    p.setOpacity(-intensity_ / 100.0);
    p.drawImage(area, shapes);
    p.setOpacity(1);
  } else {
    decoration_.paint(p, area);
    if (showing_ == Showing::Network && !patternMask_.isNull() && intensity_ > 0) {
      p.setOpacity(intensity_ / 100.0);
      p.drawImage(area, patternMask_);
      p.setOpacity(1);
    }
  }
  if (showing_ == Showing::Network && !picture_ && dim_.alpha() > 0) p.fillRect(area, dim_);
  patternMask_ = QImage();
  if (!picture.isNull()) {
    drawFitted(p, picture, area, ImageFit::Cover);
    if (dark_) {
      p.setCompositionMode(QPainter::CompositionMode_Darken);
      p.fillRect(area, kPictureDarkening);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  if (patternShown_) paintChatPattern(p, area.size(), patternColour(dark_));
  p.end();
  const bool opaque = covers || (!canvas.isNull() && isOpaque(canvas));
  if (opaque && !covers) canvas = canvas.convertToFormat(QImage::Format_RGB32);
  cache_ = QPixmap::fromImage(std::move(canvas));
  setAttribute(Qt::WA_OpaquePaintEvent, opaque);
  if (!pictureWaiting_) shared->keep(sharedKey, {cache_, opaque});
  ++composed_;
}

void ChatBackground::paintEvent(QPaintEvent*) {
  const QColor themeColour = chatColorsOf(this).background;
  const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                          .arg(setting_, pattern_ ? u"p" : u"-", dark_ ? u"d" : u"l")
                          .arg(width())
                          .arg(composedHeight())
                          .arg(themeColour.rgba())
                          .arg(devicePixelRatioF());
  if (key != cacheKey_ || cache_.isNull()) {
    compose(key);
    // A picture still decoding leaves the key unset: the plain colour until it is there.
    if (!pictureWaiting_) cacheKey_ = key;
  }
  // Composed at least as tall as the view: its top part.
  const qreal dpr = cache_.devicePixelRatio();
  const QSizeF shown(std::min<qreal>(width(), cache_.width() / dpr), std::min<qreal>(height(), cache_.height() / dpr));
  QPainter(this).drawPixmap(QRectF(QPointF(0, 0), shown), cache_, QRectF(QPointF(0, 0), shown * dpr));
}

}  // namespace norvel
