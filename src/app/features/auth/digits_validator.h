#pragma once

#include <QValidator>

namespace norvel {

// Lets a line edit hold only the digits 0-9. Blanks and separators (white space, dashes, dots
// and other punctuation) in typed or pasted text are dropped and its digits kept, so a code
// pasted as " 12345 " or "12 345" gives 12345; any other character refuses the whole change.
// With a limit, a change that would leave more than `maxDigits` digits is refused (the line
// edit's own length limit would cut a pasted text before its separators are dropped, so the
// limit lives here).
class DigitsValidator final : public QValidator {
 public:
  explicit DigitsValidator(QObject* parent = nullptr) : QValidator(parent) {}

  // 0: no limit.
  void setMaxDigits(int maxDigits) { maxDigits_ = maxDigits; }
  int maxDigits() const { return maxDigits_; }

  State validate(QString& input, int& pos) const override;

 private:
  int maxDigits_ = 0;
};

}  // namespace norvel
