class Player {
 public:
  void setPosition(std::int64_t at);
};
