#include "app/features/composer/bottom_action.h"

#include "app/core/async/unhandled.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/theme_style.h"

#include <QPainter>
#include <QTextLayout>

namespace norvel {

BottomAction::BottomAction(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("bottom_action"));
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    catchAll("bottom action", [this] {
      if (onTap_) onTap_();
    });
  });
  followTheme(this, [this](const UiTheme&) { update(); });
}

void BottomAction::setAction(const QString& label, std::function<void()> onTap) {
  onTap_ = std::move(onTap);
  setText(label);
  setEnabled(static_cast<bool>(onTap_));
  setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void BottomAction::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const UiTheme& theme = themeOf(this);
  p.fillRect(rect(), theme.raised);
  p.fillRect(QRectF(0, 0, width(), std::max(0.5, theme.divider.thickness)), theme.divider.color);
  if (isDown()) p.fillRect(rect(), withOpacity(theme.scheme.onSurface, 0.08));
  QFont font = theme.font(theme.typography.labelLarge.size + 1, QFont::DemiBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  p.setFont(font);
  p.setPen(onTap_ ? readableAccent(theme, theme.raised) : theme.hint);
  const QRect box = rect().adjusted(16, 4, -16, -4);
  const QFontMetrics metrics(font);
  const QString upper = text().toUpper();
  // One line when it fits; else two, the second cut when even that is too little.
  if (metrics.horizontalAdvance(upper) <= box.width()) {
    p.drawText(box, Qt::AlignCenter, upper);
    return;
  }
  QTextLayout layout(upper, font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  first.setLineWidth(box.width());
  layout.endLayout();
  const QString top = upper.left(first.textLength()).trimmed();
  const QString rest = metrics.elidedText(upper.mid(first.textLength()).trimmed(), Qt::ElideRight, box.width());
  const int line = metrics.lineSpacing();
  const int y = box.top() + (box.height() - 2 * line) / 2;
  p.drawText(QRect(box.left(), y, box.width(), line), Qt::AlignHCenter | Qt::AlignVCenter, top);
  p.drawText(QRect(box.left(), y + line, box.width(), line), Qt::AlignHCenter | Qt::AlignVCenter, rest);
}

}  // namespace norvel
