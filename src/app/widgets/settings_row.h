#pragma once

#include "app/l10n/strings.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class QLabel;
class QPainter;

namespace norvel {

// The icons are named in app/widgets/icons.h; a row only holds one.
enum class Icon;

// A row of a settings group: a title, an optional subtitle, an optional leading icon and a
// trailing control. Painted from the window's theme at paint time; every part can change in
// place. A click anywhere on an active row runs the handler (its failures are logged, never
// thrown on). UI thread only.
class SettingsRow : public QAbstractButton {
 public:
  enum class Trailing { None, Switch, Check, Radio, Chevron };
  // The colour of the leading icon.
  enum class Tone { Hint, Error, Positive, Primary };

  SettingsRow(const QString& title, const QString& subtitle, Trailing trailing, QWidget* parent = nullptr);
  // A row of texts from the texts table: the title and subtitle (none when null) of these keys in
  // `strings`, shown again in the window's language whenever it changes, until setTitle or
  // setSubtitle gives the row a text of its own.
  SettingsRow(const Strings& strings, QStringView titleKey, QStringView subtitleKey, Trailing trailing,
              QWidget* parent = nullptr);

  void setOn(bool on);
  bool isOn() const { return on_; }
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  // The text of `key` in `strings`, shown again in the window's language whenever it changes.
  void setTitle(const Strings& strings, QStringView key);
  void setSubtitle(const Strings& strings, QStringView key);
  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }
  void setLeading(std::optional<Icon> icon, Tone tone = Tone::Hint);
  // The title's colour: the text colour unless Error (a destructive action such as logging out).
  void setTitleTone(Tone tone);
  // A short text at the row's end (an emoji, a count) at `pointSize`; empty takes it away.
  void setTrailingText(const QString& text, double pointSize = 15);
  QString trailingText() const { return trailingText_; }
  // The trailing text's colour (the text colour unless Primary or Hint) and the widest it may
  // be (0: as wide as it is), cut with an ellipsis past that.
  void setTrailingTextStyle(Tone tone, int maxWidth = 0);
  // The subtitle's colour: the hint colour unless Error (a warning under the title).
  void setSubtitleTone(Tone tone);
  // The title on one line, cut with an ellipsis, instead of wrapped (a person's name, say).
  void setTitleElided(bool elided);
  // A small icon right after the title (a premium star, a warning); none takes it away.
  void setTitleMark(std::optional<Icon> icon, QColor colour = {}, int size = 18);
  // A view of its own in the leading place instead of an icon (a coloured tile, say); the row
  // owns it and centres it vertically. Null takes it away.
  void setLeadingWidget(QWidget* widget);
  QWidget* leadingWidget() const { return leadingWidget_; }
  // A small remove button at the end of the row with the given tooltip.
  QAbstractButton* addRemoveButton(const QString& tooltip, std::function<void()> onRemove);
  void setHandler(std::function<void()> onClick) { onClick_ = std::move(onClick); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRectF textRect(int width) const;
  double trailingTextWidth() const;
  void relayout();

  void followKeys();

  QString title_;
  QString subtitle_;
  // The keys the title and the subtitle are read from; empty for a text of the row's own.
  QString titleKey_;
  QString subtitleKey_;
  Strings strings_;         // the texts the keys were read in
  bool following_ = false;  // followKeys ran
  Trailing trailing_;
  std::optional<Icon> leading_;
  Tone tone_ = Tone::Hint;
  Tone titleTone_ = Tone::Hint;
  QString trailingText_;
  double trailingPointSize_ = 15;
  Tone trailingTone_ = Tone::Hint;
  bool trailingToned_ = false;
  int trailingMaxWidth_ = 0;
  bool titleElided_ = false;
  Tone subtitleTone_ = Tone::Hint;
  std::optional<Icon> titleMark_;
  QColor titleMarkColour_;
  int titleMarkSize_ = 18;
  bool on_ = false;
  QAbstractButton* remove_ = nullptr;
  QPointer<QWidget> leadingWidget_;
  std::function<void()> onClick_;
};

// Draws `glyph` filling `box` in `colour`, as paintIcon does.
void paintGlyph(QPainter& painter, Icon glyph, const QRectF& box, const QColor& colour);

// A text in the hint colour inside a group's card.
QLabel* cardText(const QString& text, QWidget* context);

}  // namespace norvel
