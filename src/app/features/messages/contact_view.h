#pragma once

#include "app/features/messages/media_view.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>
#include <QUrl>

#include <memory>

class QWidget;

namespace norvel {

class MediaHost;

// The tel address of a contact's number: the text is the sender's, so only its digits go in,
// after a "+" when it starts with one; nothing when it has no digit.
QUrl contactTelAddress(const QString& phoneNumber);

// A shared contact inside a bubble, painted (no widget): an avatar of 44 with the name's
// initials, the name (first and last, trimmed) and the phone number under it. A tap on a contact
// with an account opens the private chat with that user (created through
// ChatActions::openPrivateChat under guard), from the first page of the navigator; one without
// an account is dialled through the system. Plain value; UI thread.
class ContactView final : public MediaView {
 public:
  static constexpr double kAvatar = 44;

  ContactView(std::shared_ptr<const td_api::Contact> contact, bool outgoing, double maxWidth, const Theme& theme);

  const QString& name() const { return name_; }
  const QString& phone() const { return phone_; }

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  std::shared_ptr<const td_api::Contact> contact_;
  bool outgoing_ = false;
  QString name_;
  QString phone_;
};

// A call in the history, painted: the camera or telephone icon, "video_call" or "voice_call",
// and an arrow (going out for an outgoing call, coming in otherwise) red when the call never
// started and green when it did, beside "call_cancelled" / "call_missed" or its duration. Takes
// no taps.
class CallView final : public MediaView {
 public:
  CallView(bool video, std::int64_t durationSeconds, bool outgoing, const Strings& strings, double maxWidth,
           const Theme& theme);

  const QString& title() const { return title_; }
  const QString& line() const { return line_; }
  // The arrow's colour: the error colour when the call never started, else the online green.
  QColor arrowColour(const Theme& theme) const;

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;

 private:
  bool video_ = false;
  bool outgoing_ = false;
  bool started_ = false;
  QString title_;
  QString line_;
};

}  // namespace norvel
