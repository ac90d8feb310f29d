#pragma once
// class Commented : public QWidget { Q_OBJECT };   a comment: not a class
class Plain final : public QWidget {
  // Q_OBJECT   a comment: not a meta-object
  const char* text_ = "Q_OBJECT";
};
class Meta : public QWidget {
  Q_OBJECT
};
class Derived final : public Meta {};
class Outer : public QWidget {
  class Inner : public QObject {
    Q_OBJECT
  };
};
struct Outer::Detail : QObject {
  Q_OBJECT
};
enum class Kind : int { A };
