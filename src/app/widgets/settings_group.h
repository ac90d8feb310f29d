#pragma once

#include "app/l10n/strings.h"

#include <QColor>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

// The building blocks of settings-like pages: groups of rows on cards, section headers, hints
// under a group and the empty state of a list. They read the theme of their window.
namespace norvel {

enum class Icon;

// The card colour of a group and the page colour behind groups.
QColor groupCardColor(const QWidget* context);
QColor groupedBackground(const QWidget* context);

// A card (radius 18, contents clipped to it) 12 from the page's sides and 6 from its neighbours:
// the title in the primary colour when given, then the children in order.
// A page updates a group in place: its title and its children change, the group stays.
class SettingsGroup final : public QWidget {
 public:
  SettingsGroup(const QString& title, std::vector<QWidget*> children, QWidget* parent = nullptr);
  // Titled with the text of `titleKey` in `strings`, shown again in the window's language
  // whenever it changes, until setTitle gives the group a title of its own.
  SettingsGroup(const Strings& strings, QStringView titleKey, std::vector<QWidget*> children,
                QWidget* parent = nullptr);
  QWidget* card() const { return card_; }
  void setTitle(const QString& title);
  // The text of `key` in `strings`, shown again in the window's language whenever it changes.
  void setTitle(const Strings& strings, QStringView key);
  int childCount() const;
  // Puts `child` at `index` among the children (clamped to the ends).
  void insertChild(int index, QWidget* child);
  // Takes `child` out and deletes it once the current event is over.
  void removeChild(QWidget* child);

 private:
  QWidget* card_;
  QLabel* title_;
  QVBoxLayout* column_;
  QString titleKey_;  // the key the title is read from; empty for a title of the group's own
  Strings strings_;   // the texts the key was read in
  bool following_ = false;
};

class SectionHeader final : public QWidget {
 public:
  explicit SectionHeader(const QString& text, QWidget* parent = nullptr);
};

class GroupHint final : public QWidget {
 public:
  explicit GroupHint(const QString& text, QWidget* parent = nullptr);
  // The text of `key` in `strings`, shown again in the window's language whenever it changes.
  GroupHint(const Strings& strings, QStringView key, QWidget* parent = nullptr);

 private:
  QString key_;
  Strings strings_;
};

// Centred in its space: the icon at 72 in the primary colour at 60 %, the title, the subtitle
// (when given) in the hint colour and the action button (when given).
class EmptyState final : public QWidget {
 public:
  EmptyState(Icon icon, const QString& title, const QString& subtitle = {}, QWidget* action = nullptr,
             QWidget* parent = nullptr);
};

}  // namespace norvel
