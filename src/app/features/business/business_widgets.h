#pragma once

#include "app/core/api/market_models.h"
#include "app/core/api/velq_api.h"
#include "app/l10n/strings.h"
#include "app/widgets/label.h"
#include "app/widgets/still_shown.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

class QPushButton;
class QStackedLayout;

// What every screen of the marketplace, the hub and the moderation panel shares: running a
// call of the maker's server from a user action, the texts of its failures, amounts in som,
// the address tests and form validators, the state a page shows while its load runs or after
// it failed, and the small views of listings (status chips, prices, discounts, ad previews,
// the card payment box). Views are drawn from their fields, the window's theme and texts;
// they hold no state of their own. UI thread only.
namespace norvel {

// ---- failures -------------------------------------------------------------------------------

// The text of "api_" and the failure's code when the texts have one, else "api_generic" with
// the code.
QString apiErrorText(const Strings& strings, const ApiException& failure);
QString apiErrorText(const QWidget* context, const ApiException& failure);
// What a failed page load says: apiErrorText for a server failure, "err_GENERIC" otherwise.
QString loadFailureText(const Strings& strings, std::exception_ptr failure);

// How a failure of the server looks to a person, which picks the failed page's picture.
enum class ServerTrouble {
  Offline,       // no answer (no connection, the server unreachable, a timeout)
  Unauthorised,  // still refused after a fresh sign-in (401, 403)
  Maintenance,   // the server failed (5xx)
  Other          // a refusal of the server with a code of its own, or not a server failure
};
ServerTrouble troubleOf(std::exception_ptr failure);

// Toasts a failure of the server while `context` is still shown (the text of apiErrorText).
void showApiError(const QWidget* context, const ApiException& failure);

// Runs a call of the maker's server for a user action and gives its value. A failure of the
// server is toasted while `context` is still shown and gives nothing (the user has been told);
// every other failure (a decoding failure, a secure-store failure) passes to the caller.
//
//   const auto shop = co_await apiGuard(this, [&] { return api->shop(id); });
//   if (!shop || !isStillShown(self)) co_return;
template <typename Action>
auto apiGuard(QWidget* context, Action action) -> QCoro::Task<
    std::optional<std::conditional_t<std::is_void_v<typename std::invoke_result_t<Action>::value_type>, std::monostate,
                                     typename std::invoke_result_t<Action>::value_type>>> {
  using R = typename std::invoke_result_t<Action>::value_type;
  QPointer<QWidget> view(context);
  std::optional<ApiException> failure;
  try {
    if constexpr (std::is_void_v<R>) {
      co_await action();
      co_return std::optional<std::monostate>(std::monostate{});
    } else {
      co_return co_await action();
    }
  } catch (const ApiException& e) {
    failure.emplace(e);
  }
  if (isStillShown(view)) showApiError(view, *failure);
  co_return std::nullopt;
}

// ---- amounts and addresses ------------------------------------------------------------------

// The amount with its thousands set apart by narrow no-break spaces, in the text of "som".
QString formatUzs(const Strings& strings, std::int64_t amount);
QString formatUzs(const QWidget* context, std::int64_t amount);

// "https://" and at least one character, none of them white space, "<", ">" or a quote; the
// text's outer white space is ignored, the scheme's case is not.
bool isHttpsUrl(const QString& text);
// Whether `host` is the local network's: "localhost", a ".local" name, or an address literal
// that is loopback, private, shared, link-local, unique-local, multicast, reserved or
// unspecified (IPv4 inside IPv6 included).
bool isPrivateNetworkHost(const QString& host);
// A picture address the server's records may make the program load: the server's own media
// (the base address, then "/media/"), an https address on the server's host, or an https
// address on the video site's still host. Never any other host, and never one of the local
// network's (isPrivateNetworkHost) other than the configured server.
bool isLoadable(const QString& address, const QString& baseUrl = apiBaseUrl());
// isLoadable of the trimmed text after a "/media/" path got the base address in front.
bool isLoadableMedia(const QString& text, const QString& baseUrl = apiBaseUrl());
// An address a banner or an ad may open: http or https with a host, nothing else.
bool isWebLink(const QString& text);

// Form validators: the error text under the field, or nothing when the value passes. Each
// trims the value first; nothing counts as the empty text.
std::optional<QString> validateRequired(const Strings& strings, const std::optional<QString>& value);
std::optional<QString> validateOptionalUrl(const Strings& strings, const std::optional<QString>& value);
std::optional<QString> validateRequiredUrl(const Strings& strings, const std::optional<QString>& value);
// A "/media/" path (a file uploaded to the server) passes; else validateRequiredUrl.
std::optional<QString> validateMediaUrl(const Strings& strings, const std::optional<QString>& value);

// ---- status chips ---------------------------------------------------------------------------

struct ChipLook {
  const char16_t* labelKey;
  QColor color;
  bool operator==(const ChipLook& other) const {
    return QStringView(labelKey) == QStringView(other.labelKey) && color == other.color;
  }
};
// The chip of an ad's state; an approved ad whose end lies before `now` has ended.
ChipLook chipOf(const Ad& ad, const QDateTime& now);
ChipLook chipOf(ListingStatus status);

// The label in its colour, bold at 12, on a fully rounded box of the colour at 14 %.
class StatusChip final : public QWidget {
 public:
  explicit StatusChip(ChipLook look, QWidget* parent = nullptr);
  void setLook(ChipLook look);
  ChipLook look() const { return look_; }
  QString text() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  ChipLook look_;
};

// ---- prices ---------------------------------------------------------------------------------

// A label drawn in a colour of its own that no theme changes (white on a picture, the discount
// red, the warning orange); without a colour it is a plain label following its ink.
class TintedLabel final : public Label {
 public:
  using Label::Label;
  void setColour(QColor colour);
  QColor colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
};

// The discount red of prices and badges; the same in both themes.
QColor discountRed();

// The price (red when discounted), then the old price struck through when there is a discount.
// Both are always shown whole: when they do not fit side by side the old price goes under the
// price, and a price wider than the line is set in a smaller font until it fits.
class PriceLine final : public QWidget {
 public:
  PriceLine(const Product& product, bool large, QWidget* parent = nullptr);
  void setProduct(const Product& product);
  QLabel* price() const { return price_; }
  QLabel* oldPrice() const { return old_; }
  // Whether the old price stands under the price.
  bool stacked() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();
  void fit();

  Product product_;
  bool large_;
  QLabel* price_;
  QLabel* old_;
};

// "discount" with the percent, white and extra bold on the discount red.
class DiscountBadge final : public QWidget {
 public:
  explicit DiscountBadge(int percent, QWidget* parent = nullptr);
  QString text() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int percent_;
};

// ---- media ----------------------------------------------------------------------------------

// The video site's still of a video id: the thumbnail host, "/vi/", the id, "/hqdefault.jpg".
QString videoStillUrl(const QString& id);

// The picture of an ad's media filling its box: the image; a video-site video's still under a
// play badge; any other video a dark box with the play badge, loading nothing.
class AdMediaPreview final : public QWidget {
 public:
  enum class Kind { Image, VideoStill, PlainVideo };
  AdMediaPreview(const QString& url, bool isVideo, QWidget* parent = nullptr);
  Kind kind() const { return kind_; }
  // The picture's address as given (a "/media/" path or https); empty for a plain video.
  QString imageUrl() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Kind kind_;
  QString imageUrl_;
  QWidget* image_ = nullptr;
};

// The payment step of an ad or a shop: the amount to transfer, the maker's card (or the note
// that none is set) with a copy button, and the receipt upload button.
class CardPaymentBox final : public QWidget {
 public:
  CardPaymentBox(const AdsConfig& config, std::int64_t amountUzs, bool hasReceipt, bool uploading,
                 std::function<void()> onUpload, QWidget* parent = nullptr);
  QPushButton* uploadButton() const { return upload_; }

 private:
  QPushButton* upload_ = nullptr;
};

// The maker's card drawn like a bank card: the caption "ad_card", the number large in white, the
// holder when there is one, and the copy button (the number without spaces, then "copied").
QWidget* makeCardPanel(const AdsConfig& config, QWidget* parent = nullptr);

// The card number as it goes on the clipboard: every space removed.
QString cardNumberForCopy(const QString& cardNumber);

// ---- the state of a page's load -------------------------------------------------------------

// What a page of the maker's server shows around its content: a centred progress indicator
// before the first answer, the failure's picture and text with a "retry" button after a
// failed load, the content otherwise. A page calls showLoading only for its first load: while
// a reload runs the previous content (or failure) stays. The failure's picture follows
// troubleOf: a cloud for no connection, a lock for a refusal, tools for a server failure.
class ServerStateView final : public QWidget {
 public:
  enum class Shown { Loading, Failure, Content };

  ServerStateView(QWidget* content, std::function<void()> onRetry, QWidget* parent = nullptr);
  void showLoading();
  void showFailure(std::exception_ptr failure);
  void showContent();

  Shown shown() const { return shown_; }
  ServerTrouble trouble() const { return trouble_; }
  QString failureText() const;
  QPushButton* retryButton() const { return retry_; }
  QWidget* content() const { return content_; }

 private:
  QStackedLayout* stack_;
  QWidget* content_;
  QWidget* failure_;
  QWidget* picture_;
  QLabel* text_;
  QPushButton* retry_;
  Shown shown_ = Shown::Loading;
  std::exception_ptr cause_;
  ServerTrouble trouble_ = ServerTrouble::Other;
};

}  // namespace norvel
