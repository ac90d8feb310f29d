#include "app/widgets/svg_path.h"

#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstddef>
#include <vector>

namespace norvel {

namespace {

struct Token {
  QChar command;  // null for a number
  double number = 0;
};

// QPainterPath drops a point it cannot hold (not finite, or 1e128 and beyond) with a warning.
constexpr double kMaxCoordinate = 1e128;
bool holdable(double c) { return std::isfinite(c) && std::fabs(c) < kMaxCoordinate; }
bool finite(const QPointF& point) { return holdable(point.x()) && holdable(point.y()); }

}  // namespace

QPainterPath withNonZeroFill(QPainterPath path) {
  if (!path.isEmpty()) path.setFillRule(Qt::WindingFill);
  return path;
}

QPainterPath parseSvgPath(std::string_view text) {
  static const QRegularExpression pattern(QStringLiteral(R"([MmLlCcZz]|-?\d*\.?\d+(?:e-?\d+)?)"));
  std::vector<Token> tokens;
  const QString source = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  for (auto it = pattern.globalMatch(source); it.hasNext();) {
    const QString match = it.next().captured();
    if (match.size() == 1 && match[0].isLetter()) {
      tokens.push_back({match[0]});
      continue;
    }
    bool ok = false;
    const double number = match.toDouble(&ok);
    // A number beyond any double (or any point a path holds) ends the text: nothing drawn
    // from it could be meant.
    if (!ok || !holdable(number)) break;
    tokens.push_back({QChar(), number});
  }

  QPainterPath path;
  QChar command = u'M';
  QPointF current;
  QPointF start;
  std::size_t at = 0;
  // The next `count` numbers, when that many follow before the next command letter.
  auto numbers = [&](int count, double* out) {
    for (int i = 0; i < count; ++i) {
      const std::size_t index = at + static_cast<std::size_t>(i);
      if (index >= tokens.size() || !tokens[index].command.isNull()) return false;
      out[i] = tokens[index].number;
    }
    at += static_cast<std::size_t>(count);
    return true;
  };
  while (at < tokens.size()) {
    if (!tokens[at].command.isNull()) {
      command = tokens[at].command;
      ++at;
    }
    const bool relative = command.isLower();
    const QPointF origin = relative ? current : QPointF();
    switch (command.toUpper().unicode()) {
      case u'M': {
        double v[2];
        if (!numbers(2, v)) return withNonZeroFill(path);
        const QPointF to = origin + QPointF(v[0], v[1]);
        if (!finite(to)) return withNonZeroFill(path);
        current = to;
        start = current;
        path.moveTo(current);
        command = relative ? u'l' : u'L';
        break;
      }
      case u'L': {
        double v[2];
        if (!numbers(2, v)) return withNonZeroFill(path);
        const QPointF to = origin + QPointF(v[0], v[1]);
        if (!finite(to)) return withNonZeroFill(path);
        current = to;
        path.lineTo(current);
        break;
      }
      case u'C': {
        double v[6];
        if (!numbers(6, v)) return withNonZeroFill(path);
        const QPointF first = origin + QPointF(v[0], v[1]);
        const QPointF second = origin + QPointF(v[2], v[3]);
        const QPointF end = origin + QPointF(v[4], v[5]);
        // Relative offsets can add up past what a path holds.
        if (!finite(first) || !finite(second) || !finite(end)) return withNonZeroFill(path);
        path.cubicTo(first, second, end);
        current = end;
        break;
      }
      default: {  // Z
        path.closeSubpath();
        current = start;
        // A close takes no number: one that follows it belongs to no command, and waiting for
        // the close to consume it would never end.
        if (at < tokens.size() && tokens[at].command.isNull()) return withNonZeroFill(path);
        break;
      }
    }
  }
  return withNonZeroFill(path);
}

}  // namespace norvel
