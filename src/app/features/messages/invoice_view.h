#pragma once

#include "app/features/messages/content_text.h"
#include "app/features/messages/media_view.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QRectF>
#include <QString>

#include <memory>

class QWidget;

namespace norvel {

class MediaHost;

// An invoice inside a bubble, 260 wide and painted (no widget): the product's photo (its size
// for 600 pixels, drawn 260 x 160 with corners of 8, the minithumbnail until the file is there),
// the title, the description, the amount from formatInvoiceAmount in the accent colour (with
// "test_invoice" after it for a test invoice) and the tonal "pay" button, which opens the
// payment flow. No button when the invoice was paid (a receipt message), when the message's own
// keyboard holds a Buy button, or while the program registers no payment flow. Plain value like
// every media view; UI thread.
class InvoiceView final : public MediaView {
 public:
  static constexpr double kWidth = 260;
  static constexpr double kPhotoHeight = 160;
  static constexpr double kPhotoRadius = 8;

  InvoiceView(std::shared_ptr<const td_api::Message> message, double maxWidth, const MediaContext& context,
              const Theme& theme);

  const QString& amount() const { return amount_; }
  const QString& testLabel() const { return test_; }  // empty unless a test invoice
  QRectF photoRect() const { return photo_; }
  QRectF payButton() const { return pay_; }

  // Whether a message's invoice offers the pay button of its own: not paid, and no Buy button in
  // the message's inline keyboard.
  static bool offersPay(const td_api::Message& message);

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  std::shared_ptr<const td_api::Message> message_;
  const td_api::MessageInvoice* invoice_ = nullptr;
  std::shared_ptr<const td_api::PhotoSize> photoSize_;
  double width_ = kWidth;
  QRectF photo_;
  WrappedText title_;
  WrappedText description_;
  double titleTop_ = 0;
  double descriptionTop_ = 0;
  QRectF amountRow_;
  QString amount_;
  QString test_;
  QString payText_;
  QRectF pay_;
};

}  // namespace norvel
