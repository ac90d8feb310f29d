#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;
class QToolButton;

namespace norvel {

class AppBar;
class PageColumn;

// The full screen of a rich message, a page pushed on the navigator of the view that opens it:
// a bar without a title and the blocks in a scrolling PageColumn, laid out right to left when
// the message is. With a chat message the bar offers translation into the user's translation
// language (one request; pressing again shows the message's own blocks without a request);
// with a send action it offers "send", which runs it. Leaving the screen drops the
// translation. An answer that comes after the screen closed changes nothing. UI thread only.
class RichMessageScreen final : public QWidget {
 public:
  RichMessageScreen(ProviderContainer& container, std::shared_ptr<const td_api::RichMessage> rich,
                    std::shared_ptr<const td_api::Message> message = nullptr, std::function<void()> send = {},
                    QWidget* parent = nullptr);
  ~RichMessageScreen() override;

  // The rich message shown now: the screen's own, or its translation.
  const std::shared_ptr<const td_api::RichMessage>& shown() const { return shown_; }
  bool translated() const { return translated_; }
  AppBar* appBar() const { return bar_; }
  PageColumn* column() const { return column_; }
  // Null when the screen has no message, or no send action.
  QToolButton* translateButton() const { return translate_; }
  QPushButton* sendButton() const { return send_; }

  void translate();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static QCoro::Task<void> fetchTranslation(QPointer<RichMessageScreen> self, ProviderContainer* container,
                                            std::shared_ptr<const td_api::Message> message);
  void show(std::shared_ptr<const td_api::RichMessage> rich, bool translated);
  void paintTranslateIcon();

  ProviderContainer& container_;
  std::shared_ptr<const td_api::RichMessage> own_;
  std::shared_ptr<const td_api::Message> message_;
  std::function<void()> sendAction_;
  std::shared_ptr<const td_api::RichMessage> shown_;
  bool translated_ = false;
  bool translating_ = false;
  AppBar* bar_ = nullptr;
  QToolButton* translate_ = nullptr;
  QPushButton* send_ = nullptr;
  PageColumn* column_ = nullptr;
};

}  // namespace norvel
