#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_object.h"

#include <QBasicTimer>
#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

namespace norvel {

class TelegramAccount;
struct Theme;
enum class Ink;

class AuthFrame;

// The submitting behaviour of a sign-in form: one request at a time, its TDLib error shown
// under the form's main field. Owned by the form's view; `changed` runs after every change of
// the busy flag or the error text, while the view is still shown. Made for an AuthFrame, it
// is that frame's: the frame's "stop waiting" control and Escape end its wait.
class Submitting {
 public:
  Submitting(QWidget* view, std::function<void()> changed);

  bool busy() const { return busy_; }
  const QString& error() const { return error_; }
  void setError(QString error);

  // Runs `action` unless a request is under way (then nothing is sent). A TDLib failure
  // becomes the error text; any other failure passes on to the caller once busy is cleared.
  // Nothing changes after the view was replaced or destroyed.
  QCoro::Task<void> submit(std::function<QCoro::Task<void>()> action);
  // Stops waiting for the request under way (the user gave up on it, while TDLib cannot
  // reach the network, say): busy is cleared at once, and what the request yields later
  // changes nothing here. TDLib still holds the request; a new submission may follow.
  void abandon();

 private:
  QPointer<QWidget> view_;
  std::function<void()> changed_;
  bool busy_ = false;
  std::uint64_t round_ = 0;  // one per submission and per abandon
  QString error_;
};

// True while `view` exists, sits in no closed route and was not hidden by the gate.
bool stillShown(const QPointer<QWidget>& view);

// A text field with an optional label above it and two lines under it: a hint and the error,
// each made when it is first given a text.
class AuthField final : public QWidget {
 public:
  explicit AuthField(const QString& label = {}, QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }
  void setHint(const QString& hint);
  void setError(const QString& error);
  QString errorText() const;
  QString hintText() const;

 private:
  // The line under the field in `slot`, made (hidden) at its place if it does not exist yet.
  QLabel* line(QLabel*& slot, const char* name, Ink ink);

  QLineEdit* edit_;
  QLabel* label_;
  QLabel* hint_ = nullptr;
  QLabel* error_ = nullptr;
};

// The primary button of the frame: full width, 52 high; while busy disabled, with a small
// spinner in place of its label. The spinner turns only while it can be seen (the button
// shown, its window exposed and the spinner not covered) and repaints only its own square.
class PrimaryButton final : public QPushButton {
 public:
  explicit PrimaryButton(const QString& label, QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  // True while the spinner's frames are running (busy and seen).
  bool isSpinning() const;
  // The square the spinner is drawn in.
  QRect spinnerRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool spinnerSeen() const;
  void schedule();

  bool busy_ = false;
  int angle_ = 0;
  QBasicTimer frames_;  // a frame every 16 ms while seen
  QBasicTimer probe_;   // while busy but not seen: looks again every 250 ms
};

// The page every sign-in screen sits in: a column at most 480 wide centred in the window and
// scrolling when the window is short; an app bar with the back arrow (log out) and, while two
// or more account slots exist, "cancel" (removes the active slot), left out while it would
// hold neither; the header (the product's
// badge, wordmark and tagline, or the screen's symbol in a ring); and the card with the
// title, subtitle, the screen's fields and the primary button. The screens derive from it.
//
// A screen is made on its own and built once it is placed in a window with an AppScope (the
// gate parents it at once): from then on its texts, theme and state container are that
// window's. Never navigates. UI thread only.
class AuthFrame : public QWidget {
 public:
  struct Options {
    QString titleKey;     // a text key; empty: the screen sets its title itself
    QString subtitleKey;  // the same for the subtitle
    Icon symbol = Icon::Info;
    bool primaryButton = false;  // runs primaryAction()
    bool backArrow = false;
    bool brandHeader = false;
  };
  explicit AuthFrame(Options options);

  // Builds the screen when it sits in a window with an AppScope; true once it is built.
  bool ensureBuilt();
  bool built() const { return container_ != nullptr; }
  // The window's state container; only once built.
  ProviderContainer& container() const { return *container_; }
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  void setBusy(bool busy);

  // The parts below, the back arrow aside, are made when first shown or asked for (null before
  // the frame is built).
  // The bar over the header; shown only while it holds the back arrow or "cancel".
  QWidget* appBar();
  QAbstractButton* backButton() const { return back_; }
  QPushButton* cancelButton();
  PrimaryButton* primaryButton() const { return primary_; }
  // TDLib's connection state while it is not ready ("waiting_network", "connecting", ...).
  QLabel* connectionLine();
  // Shown while a request is under way: what happens without a network, and the way out.
  QLabel* waitingHint();
  QPushButton* stopWaitingButton();
  // True while the window is too short for the full header (compact mode).
  bool compact() const { return compact_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }

 protected:
  // The screen's own controls, added to fields() in order; runs once, when built.
  virtual void buildFields() = 0;
  virtual void primaryAction() {}
  // The screen's fields go here, in order.
  QVBoxLayout* fields() const { return fields_; }
  // The authorization state the screen was made for (null for screens made without one).
  td_api::TdObjectPtr initialState;
  // The text of `key` in the window's language.
  QString text(QStringView key, const std::vector<std::pair<QString, QString>>& params = {}) const;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class Submitting;
  void buildFrame();
  void orderFocus();
  void connectEnter();
  // Focuses the form's first field, unless the focus is in the form already.
  void focusFirstField(bool evenFromInside = false);
  // The first field takes the focus once the screen is shown in an active window.
  void takeInitialFocus();
  void stopWaiting();
  void updateWaiting();
  void setCompact(bool compact);
  // The header for short windows, made at its place on first use.
  QWidget* compactHeader();
  // Whether the whole column, with the full header, fits the frame's height.
  bool fitsWithFullHeader() const;
  QCoro::Task<void> logOut();

  Options options_;
  ProviderContainer* container_ = nullptr;
  QVBoxLayout* fields_ = nullptr;
  QWidget* wave_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* appBar_ = nullptr;
  QAbstractButton* back_ = nullptr;
  QPushButton* cancel_ = nullptr;
  PrimaryButton* primary_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QVBoxLayout* card_ = nullptr;  // the card's layout
  QLabel* connection_ = nullptr;
  QLabel* waitingHint_ = nullptr;
  QPushButton* stopWaiting_ = nullptr;
  Submitting* submitting_ = nullptr;  // the form's, when it has one
  bool connected_ = true;
  bool compact_ = false;
  bool initialFocusPending_ = true;
  QPointer<QWidget> watchedWindow_;
  // The header's two forms: full, and compact for short windows.
  QWidget* fullHeader_ = nullptr;
  QWidget* compactHeader_ = nullptr;
  QSpacerItem* headerGap_ = nullptr;
};

// Theme helpers of the sign-in screens.
QFont authFont(const QWidget* context, double pixelSize, int weight = 400);
// Gives `button` the icon in the colour `ink` picks from the window's theme, now and after each
// theme change.
void setThemedIcon(QAbstractButton* button, Icon which, std::function<QColor(const Theme&)> ink, int size);

}  // namespace norvel
