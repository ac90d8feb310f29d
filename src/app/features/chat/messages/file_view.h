#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QTimer;
class QWidget;

namespace norvel {

class Strings;
class TelegramAccount;
struct Theme;
using UiTheme = Theme;

// The icon font's generic file.
inline constexpr char16_t kFileGlyph = 0xe24d;

// What a document row is built from.
struct FileViewInputs {
  std::shared_ptr<const td_api::Message> message;
  std::shared_ptr<const td_api::File> file;
  QString fileName;
  QString mimeType;
  char16_t glyph = kFileGlyph;  // of the icon font: the generic file

  // The inputs of a document message; none for other contents.
  static std::optional<FileViewInputs> of(const std::shared_ptr<const td_api::Message>& message);
};

// The row of a document inside a bubble, painted by the list's delegate (no widget): a primary
// disc of radius 24 with the file icon once the file is local, a close mark while it downloads
// (a ring around it shows the progress, turning when the size is unknown) and a download arrow
// otherwise; the name (at most two lines) and the size line.
//
// The file shown is the latest update of its state (fileStateProvider, which starts nothing),
// else the account's cached copy, else the message's. A tap opens a local file, cancels a
// running download, and otherwise adds the file to the downloads list and fetches it at
// priority 32, opening it when done if the row still exists. `onRepaint` runs after every
// change of what it paints (and while the ring turns). Made and owned by the list's store of
// media views; UI thread.
class FileView {
 public:
  static constexpr double kDiscRadius = 24;
  static constexpr double kRingWidth = 2.5;
  static constexpr int kOpenPriority = 32;

  enum class State { Idle, Downloading, Complete };

  FileView(ProviderContainer& container, std::shared_ptr<TelegramAccount> account, FileViewInputs inputs,
           std::function<void()> onRepaint);
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;
  ~FileView();

  const FileViewInputs& inputs() const { return inputs_; }
  const std::shared_ptr<const td_api::File>& file() const { return file_; }
  State state() const;
  // size, else expected_size.
  std::int64_t totalSize() const;
  // downloaded / size in 0..1; none while the size is unknown.
  std::optional<double> progress() const;
  QString title(const Strings& strings) const;
  QString sizeLine() const;
  // Whether the ring turns (a download of unknown size).
  bool spinning() const;

  // The row's size in `maxWidth` with the theme's fonts.
  QSizeF size(double maxWidth, const UiTheme& theme, const Strings& strings) const;
  // Paints the row into `box`; `ink` is the bubble's text colour.
  void paint(QPainter& painter, const QRectF& box, const UiTheme& theme, const Strings& strings, const QColor& ink) const;

  // A tap on the row.
  void tap(QWidget* context);

 private:
  void setFile(std::shared_ptr<const td_api::File> file);
  void updateSpin();

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  FileViewInputs inputs_;
  std::function<void()> onRepaint_;
  std::shared_ptr<const td_api::File> file_;
  ProviderContainer::Subscription watch_;
  std::unique_ptr<QTimer> spin_;
  // Dropped with the row: a download that ends after it opens nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace norvel
