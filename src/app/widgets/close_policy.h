#pragma once

namespace norvel {

// A page that may refuse to be closed by the user (Escape, a tap outside a dialog, the back
// button): `allowClose` is asked first, and a false answer keeps the page. Closing it from
// code (`Navigator::close`, `removeRoute`) does not ask.
class ClosePolicy {
 public:
  virtual ~ClosePolicy() = default;
  virtual bool allowClose() = 0;
};

}  // namespace norvel
