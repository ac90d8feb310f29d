#pragma once

#include <QStringView>

class QAbstractButton;
class QLabel;
class QWidget;

// Texts set on a child that follow the window's language: each is set to the text of `key` once
// the view is in a window, and again whenever that window's texts change. For tooltips, button
// labels and headings a page sets once; rows and groups take their keys themselves
// (settings_row.h, settings_group.h). UI thread; the follow ends with the view.
namespace norvel {

// The tooltip and the accessible name.
void followToolTip(QWidget* widget, QStringView key);
void followText(QAbstractButton* button, QStringView key);
void followText(QLabel* label, QStringView key);

}  // namespace norvel
