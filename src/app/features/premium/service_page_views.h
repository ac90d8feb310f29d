#pragma once

#include "app/widgets/icons.h"
#include "app/widgets/settings_row.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

// The views the pages of the network's paid services share (premium, stars, business): a
// header, a feature row and a bottom buy button. Painted from the window's theme; texts come
// ready from the caller except the feature row's, which follows the window's language. UI
// thread only.
namespace norvel {

// The header block of a service page: a circle of 110 px filled with a diagonal gradient of
// `colours` holding the glyph in white at 64 px, then the title (26 pt, bold) and the subtitle
// (15.5 pt, line height 1.35), both centred and wrapped.
class Hero final : public QWidget {
 public:
  static constexpr int kCircle = 110;

  Hero(Icon glyph, std::vector<QColor> colours, const QString& title, const QString& subtitle,
       QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  QString title() const;
  QString subtitle() const { return subtitle_; }

 private:
  Icon glyph_;
  std::vector<QColor> colours_;
  QString subtitle_;
  QWidget* circle_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitleLabel_ = nullptr;
};

// A settings row of one feature: a coloured tile with the glyph, the text of `key` as its title
// and the text of `key` + "_sub" as its subtitle. Taps do nothing unless a handler is set.
class Feature final : public SettingsRow {
 public:
  Feature(Icon glyph, QColor colour, QString key, QWidget* parent = nullptr);
  const QString& key() const { return key_; }

 private:
  QString key_;
};

// The bottom bar of a service page: a full-width button 54 px high with rounded corners, filled
// with a horizontal gradient of blue, violet and pink, the label in white (16.5 pt, semi-bold).
class BuyButton final : public QAbstractButton {
 public:
  static constexpr int kHeight = 54;

  BuyButton(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace norvel
