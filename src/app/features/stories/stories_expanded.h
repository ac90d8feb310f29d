#pragma once

#include "app/state/holder_container.h"

namespace norvel {

// Whether the stories bar above the main chat list is expanded (the stack in the app bar hides
// then). Collapsed when first read; lives as long as the container. The chat list's scrolling
// and the stack's tap write it; `set` with the value it already holds notifies nobody.
class StoriesExpandedNotifier final : public Notifier<bool> {
 public:
  void set(bool expanded);

 protected:
  bool build(Ref&) override { return false; }
};
extern const NotifierProvider<StoriesExpandedNotifier> storiesExpandedProvider;

}  // namespace norvel
