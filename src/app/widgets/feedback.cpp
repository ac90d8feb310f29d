#include "app/widgets/feedback.h"

#include "app/core/file_guard.h"
#include "app/core/private_files.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/navigator.h"
#include "app/widgets/picture_picker.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

QString errorText(const Strings& strings, std::exception_ptr error) {
  const std::optional<TdFailure> failure = asTdFailure(error);
  if (!failure) return strings.t(u"err_GENERIC");
  if (failure->floodWait) return strings.t(u"err_FLOOD_WAIT");
  const QString text = strings.error(failure->message);
  if (text == strings.t(u"err_GENERIC")) return QString(failure->message).replace(QLatin1Char('_'), QLatin1Char(' '));
  return text;
}

QString errorText(const QWidget* context, std::exception_ptr error) { return errorText(stringsOf(context), error); }

namespace {

SnackBarHost* hostOf(const QWidget* context) {
  const AppScope* scope = AppScope::of(context);
  return scope ? scope->snackBarHost() : nullptr;
}

}  // namespace

void showError(const QWidget* context, std::exception_ptr error) {
  if (SnackBarHost* host = hostOf(context)) {
    host->show(errorText(context, error), SnackBarHost::kDefaultDuration,
               SnackBarOptions{.kind = QStringLiteral("error")});
  }
}

void showToast(const QWidget* context, const QString& text) {
  if (SnackBarHost* host = hostOf(context)) {
    host->show(text, std::chrono::seconds(2), SnackBarOptions{.kind = QStringLiteral("toast")});
  }
}

// ---- local files --------------------------------------------------------------------------

namespace {

// The file guard's checks with its fixed settings for local files (every category but
// archives, whatever the user chose).
class FileGuardChecks final : public LocalFileChecks {
 public:
  std::optional<QString> checkName(const QString& name, const QString& mimeType) const override {
    const std::optional<FileVerdict> verdict = checkFile(localFileGuardSettings(), name, mimeType);
    return verdict ? std::optional<QString>(verdict->kind) : std::nullopt;
  }
  std::optional<QString> sniffProgram(const QByteArray& head) const override { return norvel::sniffProgram(head); }
};

// A shield with a cross: the mark of a refused program.
class BadShield final : public QWidget {
 public:
  BadShield(QColor color, int size) : color_(color) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = width();
    QPainterPath shield;
    shield.moveTo(s * 0.5, s * 0.06);
    shield.lineTo(s * 0.88, s * 0.2);
    shield.cubicTo(s * 0.88, s * 0.6, s * 0.72, s * 0.82, s * 0.5, s * 0.95);
    shield.cubicTo(s * 0.28, s * 0.82, s * 0.12, s * 0.6, s * 0.12, s * 0.2);
    shield.closeSubpath();
    p.fillPath(shield, color_);
    QPen pen(Qt::white, s * 0.08, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(s * 0.37, s * 0.36), QPointF(s * 0.63, s * 0.62));
    p.drawLine(QPointF(s * 0.63, s * 0.36), QPointF(s * 0.37, s * 0.62));
  }

 private:
  QColor color_;
};

QCoro::Task<void> warnDisguisedProgram(QWidget* context) {
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  auto* icon = new QWidget;
  auto* iconLayout = new QVBoxLayout(icon);
  iconLayout->setContentsMargins(0, 0, 0, 0);
  iconLayout->addWidget(new BadShield(theme.error, 40), 0, Qt::AlignLeft);
  auto* card = new DialogCard(context, strings.t(u"file_fake_program_title"), strings.t(u"file_fake_program"), icon);
  card->addButton(strings.t(u"ok"), [card] { Navigator::close(card); });
  co_await showDialog<std::monostate>(context, card);
}

}  // namespace

const LocalFileChecks& defaultLocalFileChecks() {
  static const FileGuardChecks checks;
  return checks;
}

PlatformServices& platformServicesOf(const QWidget* context) {
  static PlatformServices fallback;
  AppScope* scope = AppScope::of(context);
  return scope ? scope->services() : fallback;
}

QByteArray readHead(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray head = file.read(65536);
  file.close();
  return head;
}

QCoro::Task<void> openLocalFile(QWidget* context, QString path, QString mimeType) {
  QPointer<QWidget> view(context);
  const PlatformServices services = platformServicesOf(context);
  const LocalFileChecks& checks = services.fileChecks ? *services.fileChecks : defaultLocalFileChecks();
  const QString name = path.split(QRegularExpression(QStringLiteral("[/\\\\]"))).last();
  const std::optional<QString> verdict = checks.checkName(name, mimeType);
  std::optional<QString> program;
  if (!verdict) program = checks.sniffProgram(readHead(path));
  if (!isStillShown(view)) co_return;
  if (program) {
    co_await warnDisguisedProgram(view);
    co_return;
  }
  if (verdict) {
    const Strings strings = stringsOf(view);
    ConfirmOptions options;
    options.message = strings.t(u"open_program_confirm");
    options.destructive = true;
    // Built apart from the co_await: GCC 12 destroys temporaries of an awaited call twice.
    auto asked = confirm(view, strings.t(u"open_program"), std::move(options));
    if (!co_await asked) co_return;
  }
  // Without an application for the file's kind the system opens nothing and says so only in its
  // answer: the tap must not end in silence.
  if (!openLocalFileInDesktop(view, path) && isStillShown(view)) showToast(view, stringsOf(view).t(u"err_GENERIC"));
}

namespace {

bool pickerOpen = false;

QCoro::Task<std::optional<QString>> pickWithDialog(int quality, int maxWidth) {
  // The picker is already open: like the platform's "already_active", nothing.
  if (pickerOpen) co_return std::nullopt;
  pickerOpen = true;
  auto* dialog =
      new QFileDialog(nullptr, QString(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setMimeTypeFilters({"image/jpeg", "image/png", "image/webp", "image/gif", "image/bmp"});
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  Completion<std::optional<QString>> chosen;
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [chosen](const QString& file) mutable { chosen.complete(file); });
  QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable { chosen.complete(std::nullopt); });
  dialog->open();
  std::optional<QString> file = co_await chosen;
  pickerOpen = false;
  if (!file) co_return std::nullopt;
  QImageReader reader(*file);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (maxWidth <= 0 || !size.isValid() || size.width() <= maxWidth) co_return file;
  QImage image = reader.read();
  if (image.isNull()) co_return file;
  image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
  // The smaller copy goes into the process's private temporary folder, owner-only.
  const QString folder = privateTempFolder(QStringLiteral("pictures"));
  if (folder.isEmpty()) co_return file;
  QFile out(QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg")));
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    co_return file;
  }
  if (!image.save(&out, "JPEG", quality)) {
    out.remove();
    co_return file;
  }
  co_return out.fileName();
}

bool mediaPickerOpen = false;

QCoro::Task<QStringList> pickMediaWithDialog() {
  if (mediaPickerOpen) co_return QStringList();
  mediaPickerOpen = true;
  auto* dialog =
      new QFileDialog(nullptr, QString(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setMimeTypeFilters({"image/jpeg", "image/png", "image/webp", "image/gif", "image/bmp", "video/mp4",
                              "video/quicktime", "video/x-matroska", "video/webm", "video/3gpp"});
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  Completion<QStringList> chosen;
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                   [chosen](const QStringList& files) mutable { chosen.complete(files); });
  QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable { chosen.complete(QStringList()); });
  dialog->open();
  QStringList files = co_await chosen;
  mediaPickerOpen = false;
  co_return files;
}

}  // namespace

QCoro::Task<QStringList> pickGalleryMedia(const QWidget* context) {
  const PlatformServices services = platformServicesOf(context);
  if (services.pickMedia) co_return co_await services.pickMedia();
  co_return co_await pickMediaWithDialog();
}

QCoro::Task<std::optional<QString>> pickGalleryImage(const QWidget* context) {
  const PlatformServices services = platformServicesOf(context);
  if (services.pickImage) co_return co_await services.pickImage(92, 1280);
  co_return co_await pickWithDialog(92, 1280);
}

QCoro::Task<std::optional<QString>> pickGalleryImage(const QWidget* context, int quality, int maxWidth) {
  const PlatformServices services = platformServicesOf(context);
  if (services.pickImage) co_return co_await services.pickImage(quality, maxWidth);
  co_return co_await pickWithDialog(quality, maxWidth);
}

QCoro::Task<std::optional<QString>> pickOriginalImage(const QWidget* context) {
  const PlatformServices services = platformServicesOf(context);
  if (services.pickImage) co_return co_await services.pickImage(100, 0);
  co_return co_await pickWithDialog(100, 0);
}

namespace {

// Whether the UTF-16 unit `c` is a grapheme of its own next to any other such unit: ASCII
// whitespace, printable ASCII, Latin-1 letters and the Latin and Cyrillic blocks up to the
// combining marks. Every other unit (marks, surrogates, other spaces and controls, other
// scripts) is left to the boundary rules.
bool standsAlone(char16_t c) {
  if (c < 0x20) return c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
  if (c < 0x7F) return true;
  if (c <= 0xA0) return false;
  if (c < 0x300) return true;
  return (c >= 0x400 && c <= 0x482) || (c >= 0x48A && c <= 0x52F);
}

}  // namespace

QString initialsOf(const QString& name) {
  // A name of units that stand alone (most Latin and Cyrillic names) takes the first unit of
  // each word as it is: no expression, no boundary search. A painted list asks for the
  // initials of every row it shows for the first time.
  if (std::all_of(name.begin(), name.end(), [](QChar c) { return standsAlone(c.unicode()); })) {
    QString initials;
    bool inWord = false;
    for (const QChar c : name) {
      const bool space = c.isSpace();
      if (!space && !inWord) {
        initials += c;
        if (initials.size() == 2) break;
      }
      inWord = !space;
    }
    return initials.isEmpty() ? QStringLiteral("?") : initials.toUpper();
  }
  // Compiled once.
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  const QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
  if (words.isEmpty()) return QStringLiteral("?");
  auto firstCluster = [](const QString& word) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : word.size());
  };
  QString initials = firstCluster(words[0]);
  if (words.size() >= 2) initials += firstCluster(words[1]);
  return initials.toUpper();
}

}  // namespace norvel
