#pragma once

#include <QLabel>

class Label : public QLabel {
 public:
  using QLabel::QLabel;
};
