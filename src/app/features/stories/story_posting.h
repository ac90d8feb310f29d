#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <optional>

class QComboBox;
class QPlainTextEdit;
class QAbstractButton;

namespace norvel {

// The video endings a story may have; every other file is posted as a photo.
inline const QStringList kStoryVideoEndings = {QStringLiteral(".mp4"), QStringLiteral(".mov"), QStringLiteral(".webm"),
                                               QStringLiteral(".mkv")};
// Whether `path` is posted as a video: it ends, in lower case, in one of kStoryVideoEndings.
bool isStoryVideo(const QString& path);
// Whether the file can be posted at all: a video by its ending, anything else only when it is a
// picture the program can read (its format known, its sides and its size within what the
// network takes). A file that is neither would be uploaded as a photo and then refused.
bool isPostableStoryFile(const QString& path);

// What the options dialog answers: the trimmed caption, the audience and the active period.
struct StoryOptions {
  QString caption;
  bool contactsOnly = false;
  std::int64_t seconds = 24 * 3600;
  bool operator==(const StoryOptions&) const = default;
};

// The body of the options dialog: the caption (one to three lines), everyone or contacts, and
// 6, 12, 24 or 48 hours. Made by askStoryOptions; UI thread only.
class StoryOptionsForm final : public QWidget {
 public:
  StoryOptionsForm(const QWidget* context, const StoryOptions& initial, QWidget* parent = nullptr);

  StoryOptions options() const;
  QPlainTextEdit* captionField() const { return caption_; }
  QAbstractButton* everyoneButton() const { return everyone_; }
  QAbstractButton* contactsButton() const { return contacts_; }
  QComboBox* durationBox() const { return duration_; }

 private:
  QPlainTextEdit* caption_;
  QAbstractButton* everyone_;
  QAbstractButton* contacts_;
  QComboBox* duration_;
};

// The options dialog ("add_story"), filled with `initial`; nothing when cancelled or dismissed.
QCoro::Task<std::optional<StoryOptions>> askStoryOptions(QWidget* context, StoryOptions initial = {});

// From the wish to add a story to a posted one: story or live, the chat to post as, whether a
// story may be posted now, the file, the options, the post. A failed post opens the options
// again as they were; "cancel" ends it there. Completes when the flow has ended.
QCoro::Task<void> postStoryFlow(QWidget* context);

}  // namespace norvel
