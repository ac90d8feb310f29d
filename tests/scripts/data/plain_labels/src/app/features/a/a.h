#pragma once
// class Quiet : public QLabel {};   a comment: not a finding
class Title final : public QLabel {};
class Row {
  QLabel* pointer_ = nullptr;
  QLabel caption_;
  Label plain_;
};
