/*
 * Walks the user through adding a story, one question at a time: story or live, chat, permission,
 * file, options, post. Each answer is awaited in a coroutine, and a missing one ends the flow;
 * before the view is used again after a wait, it is checked to be still shown. Going live branches
 * off once the chat is known, so the later steps serve posted files only. The options travel as a
 * plain value into the form and back out, which lets a failed post reopen the dialog filled in.
 */
#include "app/features/stories/story_posting.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/stickers/sticker_glyphs.h"
#include "app/features/stories/live_story.h"
#include "app/features/stories/story_menu.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/media_pick.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr Icon kStoryPostingPictureGlyph = Icon::Picture;
constexpr Icon kStoryPostingLiveGlyph = Icon::LiveTv;
constexpr int kHours[] = {6, 12, 24, 48};
// Has to be one of kHours: the form looks it up in the duration box when the initial period
// matches no entry.
constexpr int kDefaultHours = 24;
// What the network takes as a story photo.
constexpr qint64 kMaxPhotoBytes = 10 * 1024 * 1024;
constexpr int kMaxPhotoSides = 10000;  // width and height together

// One half of a two-part selector: the label, a check before it while selected.
class SegmentButton final : public QAbstractButton {
 public:
  SegmentButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    // A label 100 wide asks for 156. Painting insets that to 155 and allows the text 107, so at
    // this width it is shown whole.
    return {metrics.horizontalAdvance(text()) + 56, 40};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the one pixel outline on whole pixels, so it stays sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme.outline, 1));
    p.setBrush(isChecked() ? withOpacity(theme.accent, 0.18) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 20, 20);
    p.setFont(font());
    const QFontMetricsF metrics(font());
    // The 48 held back covers the 22 of the check and leaves 13 at either side when the text takes
    // all its room. The space is kept while unchecked too, so selecting a button does not shorten
    // its label.
    const double textWidth = std::min(metrics.horizontalAdvance(text()), box.width() - 48);
    const double mark = isChecked() ? 22 : 0;
    // Check and text are centred as one block: with text 100 wide, it starts 50 left of the centre
    // unchecked and 61 left of it checked.
    const double left = box.center().x() - (textWidth + mark) / 2;
    if (isChecked()) {
      stickers_glyphs::paint(p, stickers_glyphs::kCheck, QRectF(left, box.center().y() - 9, 18, 18), theme.text);
    }
    p.setPen(theme.text);
    p.drawText(QRectF(left + mark, box.top(), textWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(text(), Qt::ElideRight, textWidth + 1));
  }
};

// Null both when there is no scope and when reading the account throws, so the caller has a single
// case to test.
std::shared_ptr<TelegramAccount> accountOf(QWidget* context) {
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr) return nullptr;
  try {
    return scope->container().read(accountProvider);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

bool isStoryVideo(const QString& path) {
  const QString lower = path.toLower();
  // Only the end of the name counts: "CLIP.MP4" is a video, "clip.mp4.jpg" is not.
  for (const QString& ending : kStoryVideoEndings) {
    if (lower.endsWith(ending)) return true;
  }
  return false;
}

bool isPostableStoryFile(const QString& path) {
  const QFileInfo file(path);
  if (!file.isFile() || !file.isReadable()) return false;
  // The size and picture limits below are for photos, so a video is accepted before they are
  // reached.
  if (isStoryVideo(path)) return true;
  if (file.size() > kMaxPhotoBytes) return false;
  QImageReader reader(path);
  if (!reader.canRead()) return false;
  const QSize size = reader.size();
  // A format that cannot tell its size gives an invalid one and is refused. The limit is on the
  // sum: 6000 x 4000 passes, 6000 x 4001 does not.
  return size.isValid() && !size.isEmpty() && size.width() + size.height() <= kMaxPhotoSides;
}

StoryOptionsForm::StoryOptionsForm(const QWidget* context, const StoryOptions& initial, QWidget* parent)
    : QWidget(parent) {
  // Strings and theme come from `context` because askStoryOptions builds the form before it has a
  // parent.
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* label = new Label(strings.t(u"caption"), this);
  label->setFont(theme.font(theme.typography.bodySmall));
  setInk(label, Ink::Accent);
  column->addWidget(label);
  caption_ = new QPlainTextEdit(initial.caption, this);
  caption_->setObjectName(QStringLiteral("caption"));
  caption_->setFont(theme.font(theme.typography.bodyLarge));
  caption_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  caption_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab moves on to the audience buttons instead of being typed into the caption.
  caption_->setTabChangesFocus(true);
  const int line = QFontMetrics(caption_->font()).lineSpacing();
  const int padding = 2 * theme.input.padding + 12;
  // One line at first, growing with the text to three, then it scrolls.
  const auto fit = [this, line, padding] {
    // A plain text edit's document reports its height in lines, not pixels. With a line of 20 and
    // a padding of 28, five lines are clamped to three and give 88.
    const int lines = std::clamp(static_cast<int>(caption_->document()->size().height()), 1, 3);
    caption_->setFixedHeight(lines * line + padding);
  };
  // The initial caption was set before the connection below exists, so its height is fitted by
  // hand once.
  fit();
  connect(caption_->document(), &QTextDocument::contentsChanged, caption_, fit);
  caption_->moveCursor(QTextCursor::End);
  column->addWidget(caption_);

  auto* audience = new QHBoxLayout;
  audience->setSpacing(8);
  everyone_ = new SegmentButton(strings.t(u"story_everyone"), this);
  everyone_->setObjectName(QStringLiteral("story_everyone"));
  contacts_ = new SegmentButton(strings.t(u"story_contacts"), this);
  contacts_->setObjectName(QStringLiteral("story_contacts"));
  for (QAbstractButton* button : {everyone_, contacts_}) button->setFont(theme.font(theme.typography.labelLarge));
  auto* group = new QButtonGroup(this);
  // Exactly one of the two stays checked, which is why options() needs to read only the contacts
  // button.
  group->setExclusive(true);
  group->addButton(everyone_);
  group->addButton(contacts_);
  (initial.contactsOnly ? contacts_ : everyone_)->setChecked(true);
  audience->addWidget(everyone_, 1);
  audience->addWidget(contacts_, 1);
  column->addLayout(audience);

  auto* durationLabel = new Label(strings.t(u"story_duration"), this);
  durationLabel->setFont(theme.font(theme.typography.bodySmall));
  setInk(durationLabel, Ink::Hint);
  column->addWidget(durationLabel);
  duration_ = new QComboBox(this);
  duration_->setObjectName(QStringLiteral("story_duration"));
  duration_->setMinimumHeight(theme.controlHeight);
  // The hours are stored as item data; findData and options() work on that number, not on the
  // label.
  for (const int hours : kHours) duration_->addItem(QStringLiteral("%1 h").arg(hours), hours);
  // 86400 seconds give 24 and select that entry; 90000 give 25, which is not offered, so the
  // default is taken.
  const int wanted = static_cast<int>(initial.seconds / 3600);
  const int at = duration_->findData(wanted);
  duration_->setCurrentIndex(at >= 0 ? at : duration_->findData(kDefaultHours));
  column->addWidget(duration_);
}

StoryOptions StoryOptionsForm::options() const {
  bool read = false;
  int hours = duration_->currentData().toInt(&read);
  if (!read || hours <= 0) hours = kDefaultHours;
  // A caption of blanks alone becomes empty here, and 24 hours become 86400 seconds.
  return StoryOptions{.caption = caption_->toPlainText().trimmed(),
                      .contactsOnly = contacts_->isChecked(),
                      .seconds = static_cast<std::int64_t>(hours) * 3600};
}

QCoro::Task<std::optional<StoryOptions>> askStoryOptions(QWidget* context, StoryOptions initial) {
  const Strings strings = stringsOf(context);
  auto* form = new StoryOptionsForm(context, initial);
  auto* card = new DialogCard(context, strings.t(u"add_story"), {}, form);
  card->setObjectName(QStringLiteral("storyOptions"));
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card, std::optional<StoryOptions>()); })
      ->setObjectName(QStringLiteral("cancel"));
  // The form is read as the argument to close, while the dialog is still open. Both buttons answer
  // with the type that showDialog is asked for below.
  QPushButton* publish = card->addButton(
      strings.t(u"publish"), [card, form] { Navigator::close(card, std::optional<StoryOptions>(form->options())); });
  publish->setObjectName(QStringLiteral("publish"));
  publish->setDefault(true);
  form->captionField()->setFocus(Qt::OtherFocusReason);
  auto showing = showDialog<std::optional<StoryOptions>>(context, card);
  const auto answer = co_await showing;
  // The outer optional is empty when no button answered, the inner one when "cancel" did; the
  // caller sees nothing in both cases.
  co_return answer ? *answer : std::nullopt;
}

QCoro::Task<void> postStoryFlow(QWidget* context) {
  // The widget may be destroyed during any wait; this pointer then turns null, where `context`
  // would dangle.
  const QPointer<QWidget> view(context);
  const std::shared_ptr<TelegramAccount> account = accountOf(context);
  if (!account) co_return;
  auto choosing =
      pickStorySheetEntry(context, QStringLiteral("storyChoice"),
                          {{.value = "story", .key = "story_new", .icon = kStoryPostingPictureGlyph},
                           {.value = "live", .key = "live_start", .icon = kStoryPostingLiveGlyph, .alert = true}});
  const std::optional<QString> choice = co_await choosing;
  if (!choice || !isStillShown(view)) co_return;
  auto picking = pickStoryPoster(view, account);
  const std::optional<std::int64_t> chatId = co_await picking;
  if (!chatId || !isStillShown(view)) co_return;
  if (*choice == u"live") {
    auto starting = startLiveStory(view, account, *chatId);
    co_await starting;
    co_return;
  }
  auto checking = guard(view, [&] { return LiveActions::canPostStory(*account, *chatId); });
  const auto allowed = co_await checking;
  // Both the optional and the pointer inside it must hold something before the type checks below
  // read the result.
  if (!allowed || !*allowed || !isStillShown(view)) co_return;
  if (td_api::is<td_api::CanPostStoryResultPremiumNeeded>(allowed->get())) {
    showToast(view, stringsOf(view).t(u"story_premium_needed"));
    co_return;
  }
  // Every refusal other than the premium one ends with this same message.
  if (!td_api::is<td_api::CanPostStoryResultOk>(allowed->get())) {
    showToast(view, stringsOf(view).t(u"story_limit"));
    co_return;
  }
  auto choosingFile = pickMediaOf(view, kStoryVideoEndings);
  const std::optional<PickedMedia> picked = co_await choosingFile;
  if (!picked || picked->path.isEmpty() || !isStillShown(view)) co_return;
  // Checked before the options are asked, so nobody writes a caption for a file that is then
  // turned down.
  if (!isPostableStoryFile(picked->path)) {
    showToast(view, stringsOf(view).t(u"story_unsupported"));
    co_return;
  }
  StoryOptions options;
  // Only a failed post comes round again; a cancelled dialog, a view no longer shown and a
  // successful post each leave the loop.
  while (true) {
    auto asking = askStoryOptions(view, options);
    const std::optional<StoryOptions> chosen = co_await asking;
    if (!chosen || !isStillShown(view)) co_return;
    options = *chosen;
    PostStoryArgs args{.path = picked->path.toStdString(),
                       .activePeriod = options.seconds,
                       .caption = options.caption.toStdString(),
                       .chatId = *chatId,
                       .contactsOnly = options.contactsOnly,
                       .isVideo = isStoryVideo(picked->path)};
    // The lambda holds `args` and `account` by reference, so both must outlive the wait; they are
    // locals of this coroutine and do.
    auto posting = guard(view, [&] { return LiveActions::postStory(*account, args); });
    const auto posted = co_await posting;
    // Tested before the result: once the view is gone, neither the toast nor another dialog has a
    // place to appear, even if the post succeeded.
    if (!isStillShown(view)) co_return;
    if (posted && *posted) {
      showToast(view, stringsOf(view).t(u"story_posting"));
      co_return;
    }
    // The failure was shown; the options come back as they were, so nothing typed is lost.
  }
}

}  // namespace norvel
