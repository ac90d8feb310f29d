#pragma once

#include "app/core/api/place_models.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_page.h"

#include <QAbstractButton>
#include <QString>

#include <vector>

class QLabel;

namespace norvel {

// One row of a place's information card: the row's glyph on a tile of the category's colour,
// a small label above the value, and a chevron when a tap does something.
class PlaceInfoRow final : public QAbstractButton {
 public:
  PlaceInfoRow(Icon glyph, QColor colour, QString label, QString value, bool tappable, QWidget* parent = nullptr);
  QString label() const { return label_; }
  QString value() const { return value_; }
  bool tappable() const { return tappable_; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon glyph_;
  QColor colour_;
  QString label_;
  QString value_;
  bool tappable_;
};

// Everything the server sent about one place, with its quick actions: call, map, the place's
// account on the messaging network and sharing. Loads nothing; shows the Place it was given.
// Pushed by the places list. UI thread.
class PlaceDetailScreen final : public SettingsPage {
 public:
  PlaceDetailScreen(Place place, const QWidget* context);

  const Place& place() const { return place_; }
  // The quick actions in order ("call", "map", "telegram", "share").
  std::vector<QAbstractButton*> quickActions() const;
  const std::vector<PlaceInfoRow*>& infoRows() const { return rows_; }
  // The texts of the hints under the groups, in order.
  QStringList hintTexts() const;
  bool showsAllDay() const;
  void openMap();
  void share();

 private:
  Place place_;
  std::vector<PlaceInfoRow*> rows_;
  QWidget* actions_ = nullptr;
  QLabel* allDay_ = nullptr;
};

}  // namespace norvel
