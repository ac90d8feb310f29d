#pragma once

void setBubbleViewMaker(int kind, Maker make);
void setOpenThingFromContent(Open open);
extern PaneKey chatPaneNavigatorKey;
extern const Provider<std::shared_ptr<Pane>> paneProvider;
class Row {
 public:
  void setOpenMode(bool on);
  Navigator* navigator_ = nullptr;
};
// void setCommentedMaker(Maker make);
