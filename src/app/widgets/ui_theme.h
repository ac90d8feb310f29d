#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

namespace norvel {

// The colours (ARGB, through fromRgba: QColor(QRgb) drops the alpha) and sizes the shared
// views and dialogs draw with. The root view makes one from
// the settings (light or dark, the accent colour) and every view reads it from its AppScope;
// views hold no colour or size literals of their own. The defaults live here, in one place.
struct UiTheme {
  bool isDark = false;
  QColor accent = QColor::fromRgba(0xFF0B7A75u);
  QColor page = QColor::fromRgba(0xFFFFFFFFu);          // page background
  QColor raised = QColor::fromRgba(0xFFFFFFFFu);        // dialogs, sheets, panels
  QColor text = QColor::fromRgba(0xFF0E1621u);
  QColor secondaryText = QColor::fromRgba(0xFF707A86u);
  QColor error = QColor::fromRgba(0xFFD93A3Au);
  QColor outline = QColor::fromRgba(0xFFCBD3DBu);
  QColor scrim = QColor::fromRgba(0x8A000000u);         // behind modal routes
  QColor snackBackground = QColor::fromRgba(0xFF262D36u);
  QColor snackText = QColor::fromRgba(0xFFFFFFFFu);
  QColor dragHandle = QColor::fromRgba(0x42000000u);

  int dialogRadius = 20;
  int dialogTitlePt = 19;
  int dialogPadding = 24;
  int dialogMinWidth = 280;
  int dialogMaxWidth = 560;
  int sheetTopRadius = 20;
  QSize dragHandleSize{36, 4};
  int snackRadius = 12;
  int snackInset = 12;
  double snackTextPt = 14.5;
  int panelWidth = 500;
  int panelMaxHeight = 780;
  int panelMargin = 24;
  int panelBreakpoint = 720;  // window widths from here on open panels as floating panels
  int controlHeight = 44;
  int controlRadius = 12;
  double bodyPt = 11;
  QString fontFamily;  // empty: the platform's default

  static UiTheme light(QColor accent);
  static UiTheme dark(QColor accent);
};

}  // namespace norvel
