#pragma once

#include "app/core/api/market_models.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <set>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace norvel {

class BannerBox;
class ChoiceChip;

// A new paid banner advertisement: a live preview of the banner, the title (60 characters),
// the text (160, two lines), image or video with what the banner needs of it, the media address
// or an upload of a picked file (a picture, or an MP4 video of at most 60 s, checked here
// before it goes up; the button's ring shows the part sent), an optional link, the regions it
// shows in (the hub's region
// chosen at the start) and the days, with the price the server's settings give. Sending checks
// the form (errors under their fields), creates the advertisement on the server and puts its
// payment page in place of this one. Nothing typed is lost on a failed upload or send: the
// failure is toasted and the form stays; a second press while a send runs does nothing.
// Opened by pushing; UI thread.
class AdCreateScreen final : public SettingsPage {
 public:
  AdCreateScreen(ProviderContainer& container, const QWidget* context);

  QLineEdit* titleField() const { return title_; }
  QPlainTextEdit* textField() const { return text_; }
  QLineEdit* mediaField() const { return media_; }
  QLineEdit* linkField() const { return link_; }
  ChoiceChip* imageToggle() const { return image_; }
  ChoiceChip* videoToggle() const { return video_; }
  QPushButton* uploadButton() const { return upload_; }
  QPushButton* submitButton() const { return submit_; }
  QSlider* daysSlider() const { return slider_; }
  ChoiceChip* allRegionsChip() const { return all_; }
  const std::vector<ChoiceChip*>& regionChips() const { return regionChips_; }
  BannerBox* preview() const { return preview_; }

  bool isVideo() const { return isVideo_; }
  int days() const { return days_; }
  // The chosen regions in the hub's order.
  std::vector<QString> regions() const;
  // The price of the chosen regions and days; none until the settings arrived.
  std::optional<std::int64_t> total() const;
  bool submitting() const { return submitting_; }
  bool uploading() const { return progress_.has_value(); }
  // The part of the upload the upload button's ring shows; nothing while no part was reported
  // (the ring turns) or no upload runs.
  std::optional<double> shownProgress() const;
  // The error shown under a field ("title", "media", "link"); empty when none.
  QString errorOf(const QString& field) const;
  // The ad the preview shows now.
  Ad previewAd() const;
  // The draft a send would post.
  AdDraft draft() const;

  void setVideo(bool video);
  void toggleRegion(const QString& region);
  void setAllRegions(bool all);
  QCoro::Task<void> upload();
  QCoro::Task<void> submit();

 private:
  QCoro::Task<void> loadConfig();
  bool validate();
  void showProgress(double fraction);
  void refresh();
  void retext();

  ProviderContainer& container_;
  std::optional<AdsConfig> config_;
  std::set<QString> chosen_;
  bool isVideo_ = false;
  int days_ = 7;
  bool submitting_ = false;
  std::optional<double> progress_;

  BannerBox* preview_ = nullptr;
  QLineEdit* title_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QLineEdit* media_ = nullptr;
  QLineEdit* link_ = nullptr;
  QLabel* titleError_ = nullptr;
  QLabel* mediaError_ = nullptr;
  QLabel* linkError_ = nullptr;
  ChoiceChip* image_ = nullptr;
  ChoiceChip* video_ = nullptr;
  QLabel* specs_ = nullptr;
  QPushButton* upload_ = nullptr;
  ChoiceChip* all_ = nullptr;
  std::vector<ChoiceChip*> regionChips_;
  QLabel* daysLabel_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* formula_ = nullptr;
  QLabel* totalLabel_ = nullptr;
  QPushButton* submit_ = nullptr;
  std::vector<QLabel*> labels_;
};

}  // namespace norvel
