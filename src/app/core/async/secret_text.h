#pragma once

#include <QString>

#include <algorithm>
#include <atomic>
#include <string>

// Overwriting the buffers that held a secret (a password, a card number) before they are freed,
// so the text does not linger in freed memory. The compiler may not drop the stores: a signal
// fence after them keeps them observable.
namespace norvel {

// The whole buffer, up to its capacity: a moved-from short string keeps its characters there.
inline void wipeSecret(std::string& text) {
  text.resize(text.capacity());
  std::fill(text.begin(), text.end(), '\0');
  std::atomic_signal_fence(std::memory_order_seq_cst);
  text.clear();
}

// Only a buffer this string alone holds is overwritten (a shared one belongs to other strings
// too, which must keep their text); detaching first would copy the secret.
inline void wipeSecret(QString& text) {
  if (!text.isDetached()) {
    text = QString();
    return;
  }
  text.resize(text.capacity());
  std::fill(text.begin(), text.end(), QChar(u'\0'));
  std::atomic_signal_fence(std::memory_order_seq_cst);
  text.clear();
}

}  // namespace norvel
