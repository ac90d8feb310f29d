#pragma once

#include "app/features/business/business_widgets.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/ui_theme.h"

#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The pieces the owner's pages of the marketplace share: a labelled form field with its error
// under it, a grid of equal tiles, and a drawn glyph as a button icon. UI thread only.
namespace norvel {

// A caption, one line of text (or several, with `lines`), and under it the message of the last
// failed check in the error colour (hidden while there is none). With `maxLength` the field
// takes no more characters and, with `counter`, shows how many are typed; with `digitsOnly`
// it takes digits only, at most `maxLength` of them.
class FormField final : public QWidget {
 public:
  struct Options {
    int maxLength = 0;
    bool counter = false;
    bool digitsOnly = false;
    // 0: one line; else a field of that many lines at least, growing to `maxLines`.
    int lines = 0;
    int maxLines = 0;
    QString placeholder = {};
    std::optional<Icon> glyph;  // leading icon of the field; none when unset
  };

  FormField(const QString& name, Options options, QWidget* parent = nullptr);

  void setCaption(const QString& caption);
  QString text() const;
  void setText(const QString& text);
  void setPlaceholder(const QString& placeholder);
  // Shows `error` under the field, or takes the message away.
  void setError(const std::optional<QString>& error);
  std::optional<QString> error() const;
  // The editor itself, a QLineEdit or a QPlainTextEdit.
  QWidget* editor() const;
  QLineEdit* line() const { return line_; }

 private:
  void updateCounter();

  Options options_;
  QLabel* caption_;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* area_ = nullptr;
  QLabel* counter_ = nullptr;
  QLabel* error_;
};

// Children laid out as equal tiles in rows, `spacing` apart: `columns` to a row, or, when it is
// 0, as many as fit with no tile wider than `maxTileWidth`; each tile `ratio` times as wide as
// high. Owns its tiles.
class TileGrid final : public QWidget {
 public:
  TileGrid(int columns, int maxTileWidth, double ratio, int spacing, QWidget* parent = nullptr);
  void setTiles(std::vector<QWidget*> tiles);
  const std::vector<QWidget*>& tiles() const { return tiles_; }
  int columnsFor(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  int columns_;
  int maxTileWidth_;
  double ratio_;
  int spacing_;
  std::vector<QWidget*> tiles_;
};

// Children left to right, `spacing` apart, wrapping onto further rows when the width ends.
class FlowRow final : public QWidget {
 public:
  FlowRow(std::vector<QWidget*> children, int spacing, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int place(int width, bool apply) const;

  std::vector<QWidget*> children_;
  int spacing_;
};

// A filled button across its row that, while busy, shows a small turning ring in place of its
// text (and is then disabled by its page).
class BusyButton final : public QPushButton {
 public:
  explicit BusyButton(QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  void setText(const QString& text);
  // The label shown when not busy.
  const QString& label() const { return label_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* timer_;
  QString label_;
  int angle_ = 0;
  bool busy_ = false;
};

// A 40 px picture of the glyph in `colour`, for button icons (shown at 20).
QIcon ownerGlyphIcon(Icon glyph, const QColor& colour);

// The outcome of one of the owner's actions that must never look done when it is not: the
// value, or the failure's code ("" for a failure that is not the server's) and its text.
template <typename T>
struct Attempt {
  std::optional<T> value;
  std::optional<QString> code;
  QString text;
  explicit operator bool() const { return value.has_value(); }
};

// Runs `action` as apiGuard does (a failure of the server is toasted with apiErrorText while
// `context` is shown) and also catches every other failure (an answer of the wrong shape, a
// file that could not be read): it is logged under `what` and toasted as "err_GENERIC". The
// failure's code and text come back so a form can show it where it belongs. Nothing escapes.
template <typename Action>
auto attempt(QWidget* context, const char* what, Action action)
    -> QCoro::Task<Attempt<typename decltype(apiGuard(context, action))::value_type::value_type>> {
  using R = typename decltype(apiGuard(context, action))::value_type::value_type;
  QPointer<QWidget> view(context);
  Attempt<R> out;
  std::optional<ApiException> refused;
  std::optional<std::string> other;
  try {
    if constexpr (std::is_same_v<R, std::monostate>) {
      co_await action();
      out.value = std::monostate{};
    } else {
      out.value = co_await action();
    }
    co_return out;
  } catch (const ApiException& e) {
    refused.emplace(e);
  } catch (const std::exception& e) {
    other = e.what();
  }
  out.code = refused ? refused->code() : QString();
  if (other) qWarning("%s failed: %s", what, other->c_str());
  // The page may have closed meanwhile: then nobody is told.
  if (!isStillShown(view)) co_return out;
  out.text = refused ? apiErrorText(stringsOf(view), *refused) : stringsOf(view).t(u"err_GENERIC");
  showToast(view, out.text);
  co_return out;
}

// attempt's value alone.
template <typename Action>
auto ownerGuard(QWidget* context, const char* what, Action action) -> decltype(apiGuard(context, action)) {
  auto running = attempt(context, what, std::move(action));
  auto outcome = co_await running;
  co_return outcome.value;
}

// The whole number a digits-only field holds once trimmed; nothing when it holds none.
std::optional<std::int64_t> typedWholeNumber(const QString& text);

}  // namespace norvel
