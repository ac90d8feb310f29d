/*
 * Measures a poll once, when the view is built, and keeps the result as rectangles counted from
 * the view's top left. Painting and hit testing shift those rectangles by the corner of the box
 * they are given, so a size changed in the constructor has to change in paint as well. A tap on a
 * row works out the new answer, records it as pending with the host and starts a request that
 * settles the record when it ends. Voting does not alter the view itself: its marks, percentages
 * and bars come from the poll it was built with.
 */
#include "app/features/messages/poll_view.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/features/messages/media_host.h"
#include "app/routes/chat.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr double kPollViewTitleSize = 15.5;
constexpr double kPollViewLabelSize = 12.5;
constexpr double kOptionSize = 14;
constexpr double kPollViewButtonSize = 13;
constexpr double kPollViewMarkSize = 20;
constexpr double kCheckSize = 18;
constexpr double kPercentBox = 40;
constexpr double kPercentSize = 13;
constexpr double kPercentGap = 4;  // between the figure and the text
constexpr double kPollViewMarkGap = 10;
constexpr double kCheckGap = 6;
constexpr double kPollViewRowPad = 6;
constexpr double kBarHeight = 4;
// More than half of kBarHeight, so the ends of a bar come out fully round.
constexpr double kBarRadius = 3;
constexpr double kBarGap = 4;
constexpr double kTrackAlpha = 0.12;
constexpr double kPollViewSectionGap = 8;
constexpr double kAddIcon = 18;
constexpr double kAddRow = 32;



// Sends the answer and keeps it pending until the message shows it; a failure is shown by guard
// and the rows follow the message again.
QCoro::Task<void> sendAnswer(QPointer<QWidget> context, QPointer<MediaHost> host,
                             std::shared_ptr<TelegramAccount> account, std::shared_ptr<const td_api::Message> message,
                             std::vector<int> positions) {
  // What is sent as an option's id is its position in the poll's list, widened to 64 bits.
  std::vector<std::int64_t> ids(positions.begin(), positions.end());
  // The lambda refers to the account, the message and the ids by reference. They live in this
  // coroutine's frame, which lasts until the wait below is over.
  auto voting = guard(context.data(), [&] { return ChatActions::vote(*account, message, ids); });
  const auto done = co_await voting;
  // The chat may have been closed during the request. The pending answers belong to the host, so
  // without it there is nothing left to settle.
  if (host.isNull()) co_return;
  if (done) {
    host->pollAnswers().answered(message->id);
  } else {
    host->pollAnswers().failed(message->id);
    // The rows go back to the message's own state, which shows only after a new paint.
    Q_EMIT host->repaintNeeded();
  }
}

}  // namespace

PollView::PollView(std::shared_ptr<const td_api::Message> message, std::shared_ptr<const td_api::Poll> poll,
                   bool canAddOption, double maxWidth, const MediaContext& context, const Theme& theme)
    : message_(std::move(message)), poll_(std::move(poll)) {
  // Without a poll there are no rows and no buttons; paint, tap and hold test for the same null
  // and do nothing.
  if (poll_ == nullptr) return;
  const Strings& strings = context.strings;
  // A room of 400 gives 260, a room of 200 gives 200, and a room of zero or less gives 1, so the
  // wrapping below has a positive width to work with.
  width_ = std::min(kWidth, std::max(1.0, maxWidth));
  // One chosen option is enough to show results for the whole poll; null options are passed over.
  results_ = poll_->isClosed ||
             std::any_of(poll_->options.begin(), poll_->options.end(), [](const auto& o) { return o && o->isChosen; });
  // Asked once here because hold gets no MediaContext to ask.
  optionMenu_ = context.offers(QString::fromLatin1(routes::chat::PollOptionMenu::kName));
  if (poll_->isClosed) {
    label_ = strings.t(u"poll_closed");
  } else {
    label_ = strings.t(poll_->isAnonymous ? u"poll_anonymous" : u"poll_public");
  }
  votes_ = strings.count(u"votes", poll_->totalVoterCount);

  question_ = WrappedText::of(plainText(poll_->question.get()), theme.font(kPollViewTitleSize, 600), width_);
  const QFontMetricsF label(theme.font(kPollViewLabelSize));
  // The 2 between question and label is repeated in paint, where the label is drawn; both have to
  // stay equal.
  double y = question_.height() + 2 + std::ceil(label.height()) + kPollViewSectionGap;

  // The text column: after the percentage box or the empty mark, before the room kept for the
  // check mark (so a long text never runs under it).
  // The figures keep their 40 box unless a larger text scale needs more for "100%".
  percentBox_ = std::max(
      kPercentBox,
      std::ceil(QFontMetricsF(theme.font(kPercentSize, 600)).horizontalAdvance(QStringLiteral("100%"))) + kPercentGap);
  // At the normal text scale a width of 260 leaves 260 - 40 - 6 - 18 = 196 for the text with
  // results, and 260 - 30 - 6 - 18 = 206 without. Paint repeats this sum, and the wrapped lines
  // fit only while the two agree.
  const double lead = results_ ? percentBox_ : kPollViewMarkSize + kPollViewMarkGap;
  const double room = std::max(1.0, width_ - lead - kCheckGap - kCheckSize);
  const QFont optionFont = theme.font(kOptionSize);
  for (const auto& option : poll_->options) {
    Row row;
    if (option != nullptr) {
      row.text = WrappedText::of(plainText(option->text.get()), optionFont, room);
      row.percentage = static_cast<int>(option->votePercentage);
      row.chosen = option->isChosen;
    } else {
      // A null option still gets an empty row. Votes and the option menu use the row's index as
      // the option's position, so a skipped row would shift those after it.
      row.text = WrappedText::of(QString(), optionFont, room);
    }
    // A text no taller than the mark gives 6 + 20 + 6 = 32, and 40 once the bar and its gap are
    // added.
    double height = kPollViewRowPad + std::max(kPollViewMarkSize, row.text.height()) + kPollViewRowPad;
    if (results_) height += kBarHeight + kBarGap;
    row.rect = QRectF(0, y, width_, height);
    y += height;
    rows_.push_back(std::move(row));
  }

  y += kPollViewSectionGap / 2;
  const QFontMetricsF button(theme.font(kPollViewButtonSize, 600));
  const double footerHeight = std::ceil(std::max(label.height(), button.height())) + 8;
  footer_ = QRectF(0, y, width_, footerHeight);
  // Unless voters may be listed, somebody has voted and the destination is registered, voters_
  // stays empty, which paint and tap read as no button.
  if (poll_->canGetVoters && poll_->totalVoterCount > 0 &&
      context.offers(QString::fromLatin1(routes::chat::PollVoters::kName))) {
    votersText_ = strings.t(u"poll_view_votes");
    // Beside the votes line, as wide as its text where the line leaves room.
    const double votesWidth = std::ceil(label.horizontalAdvance(votes_));
    // With a width of 260, votes 100 wide and a button text of 90, the button gets 94. With votes
    // 220 wide only 32 would be left, so the floor of a third, about 87, wins and paint elides the
    // votes instead.
    const double w =
        std::max(width_ / 3, std::min(width_ - votesWidth - 8, std::ceil(button.horizontalAdvance(votersText_)) + 4));
    voters_ = QRectF(width_ - w, y, w, footerHeight);
  }
  y += footerHeight;
  if (canAddOption && !poll_->isClosed && context.offers(QString::fromLatin1(routes::chat::AddPollOption::kName))) {
    addText_ = strings.t(u"poll_add_option");
    // The icon, a gap of 6, the text and 12 to spare, but no wider than the view. Paint starts the
    // text at the same icon plus 6.
    const double w = std::min(width_, kAddIcon + 6 + std::ceil(button.horizontalAdvance(addText_)) + 12);
    addOption_ = QRectF(0, y, w, kAddRow);
    y += kAddRow;
  }
  size_ = QSizeF(width_, std::ceil(y));
}

QRectF PollView::rowRect(int position) const {
  if (position < 0 || position >= static_cast<int>(rows_.size())) return {};
  return rows_[static_cast<std::size_t>(position)].rect;
}

int PollView::rowAt(QPointF inView) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // Rows touch, and QRectF counts its edges as inside, so a point on a shared edge goes to the
    // upper row.
    if (rows_[i].rect.contains(inView)) return static_cast<int>(i);
  }
  return -1;
}

void PollView::paint(QPainter& p, const QRectF& box, MediaHost*, const Theme& theme) const {
  if (poll_ == nullptr) return;
  // Without a message the poll takes the colours of an incoming one.
  const BubbleInk ink = BubbleInk::of(theme, message_ != nullptr && message_->isOutgoing);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF origin = box.topLeft();
  question_.paint(p, origin, width_, ink.text);
  const QFont labelFont = theme.font(kPollViewLabelSize);
  const QFontMetricsF label(labelFont);
  p.setFont(labelFont);
  p.setPen(ink.hint);
  p.drawText(QRectF(origin.x(), origin.y() + question_.height() + 2, width_, std::ceil(label.height())),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label.elidedText(label_, Qt::ElideRight, width_));

  const QFont percentFont = theme.font(kPercentSize, 600);
  const double lead = results_ ? percentBox_ : kPollViewMarkSize + kPollViewMarkGap;
  const double room = std::max(1.0, width_ - lead - kCheckGap - kCheckSize);
  for (const Row& row : rows_) {
    const QRectF r = row.rect.translated(origin);
    const double top = r.top() + kPollViewRowPad;
    const double lineHeight = std::max(kPollViewMarkSize, row.text.height());
    // The mark or the percentage sits beside the first line.
    const double firstLine = row.text.lineHeight > 0 ? row.text.lineHeight : kPollViewMarkSize;
    const double markTop = top + std::max(0.0, (firstLine - kPollViewMarkSize) / 2);
    if (results_) {
      p.setFont(percentFont);
      p.setPen(ink.text);
      p.drawText(QRectF(r.left(), markTop, percentBox_ - kPercentGap, kPollViewMarkSize),
                 Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                 QString::number(row.percentage) + QLatin1Char('%'));
    } else {
      // Only the empty glyphs are needed: a chosen option would have switched the view to results.
      // The square stands for several answers, the circle for one.
      const Icon glyph = poll_->allowsMultipleAnswers ? content_glyph::kCheckBoxBlank : content_glyph::kRadioUnchecked;
      paintContentGlyph(p, glyph, QRectF(r.left(), markTop, kPollViewMarkSize, kPollViewMarkSize), ink.hint);
    }
    const double textLeft = r.left() + lead;
    const double textTop = top + std::max(0.0, (kPollViewMarkSize - firstLine) / 2);
    row.text.paint(p, QPointF(textLeft, textTop), room, ink.text);
    if (row.chosen) {
      // Drawn in the strip at the right edge that the text's room leaves free.
      paintContentGlyph(
          p, content_glyph::kCheckCircle,
          QRectF(r.right() - kCheckSize, markTop + (kPollViewMarkSize - kCheckSize) / 2, kCheckSize, kCheckSize),
          ink.accent);
    }
    if (results_) {
      // The bar starts under the text but runs to the row's right edge, below the check mark too.
      const QRectF track(textLeft, top + lineHeight + kBarGap, r.right() - textLeft, kBarHeight);
      p.setPen(Qt::NoPen);
      QColor trackColour = ink.accent;
      trackColour.setAlphaF(kTrackAlpha);
      p.setBrush(trackColour);
      p.drawRoundedRect(track, kBarRadius, kBarRadius);
      // Keeps the filled part within the track if a percentage lies outside 0 to 100.
      const double value = std::clamp(row.percentage / 100.0, 0.0, 1.0);
      if (value > 0) {
        p.setBrush(ink.accent);
        // At least as wide as it is high, so a small share stays visible: 1 % of a track of 220 is
        // 2.2 and is drawn as 4. A share of 0 draws no filled part.
        p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(kBarHeight, track.width() * value), kBarHeight),
                          kBarRadius, kBarRadius);
      }
    }
  }

  const QRectF footer = footer_.translated(origin);
  p.setFont(labelFont);
  p.setPen(ink.hint);
  // Leaves 4 pixels before the voters button, or takes the full width when there is none.
  const double votesRoom = voters_.isEmpty() ? width_ : width_ - voters_.width() - 4;
  p.drawText(QRectF(footer.left(), footer.top(), votesRoom, footer.height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             label.elidedText(votes_, Qt::ElideRight, votesRoom));
  const QFont buttonFont = theme.font(kPollViewButtonSize, 600);
  const QFontMetricsF button(buttonFont);
  if (!voters_.isEmpty()) {
    p.setFont(buttonFont);
    p.setPen(ink.accent);
    const QRectF b = voters_.translated(origin);
    p.drawText(b, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
               button.elidedText(votersText_, Qt::ElideRight, b.width()));
  }
  if (!addOption_.isEmpty()) {
    const QRectF b = addOption_.translated(origin);
    paintContentGlyph(p, content_glyph::kAdd, QRectF(b.left(), b.center().y() - kAddIcon / 2, kAddIcon, kAddIcon),
                      ink.accent);
    p.setFont(buttonFont);
    p.setPen(ink.accent);
    const QRectF text(b.left() + kAddIcon + 6, b.top(), b.width() - kAddIcon - 6, b.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               button.elidedText(addText_, Qt::ElideRight, text.width()));
  }
  p.restore();
}

// Tries the voters button, the add button and then the rows. It returns false only when the poll
// or the message is missing or the point meets none of these, so a tap on the question or the
// votes line is left to the caller.
bool PollView::tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const {
  if (poll_ == nullptr || message_ == nullptr) return false;
  const QPointF inView = at - box.topLeft();
  if (!voters_.isEmpty() && voters_.contains(inView)) {
    spawn(open(context, routes::chat::PollVoters{ChatId(message_->chatId), MessageId(message_->id)}), "poll voters");
    return true;
  }
  if (!addOption_.isEmpty() && addOption_.contains(inView)) {
    spawn(open(context, routes::chat::AddPollOption{ChatId(message_->chatId), MessageId(message_->id)}),
          "add a poll option");
    return true;
  }
  const int position = rowAt(inView);
  if (position < 0) return false;
  // A closed poll's rows take the tap and do nothing with it.
  if (poll_->isClosed) return true;
  std::shared_ptr<TelegramAccount> account;
  try {
    account = host.container().read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("poll vote: no account: ") + e.what());
    // The tap still counts as taken, but no answer is recorded or sent.
    return true;
  }
  if (account == nullptr) return true;
  PendingPollAnswers& answers = host.pollAnswers();
  // Starts from the base the pending answers give for this message, not from the poll's chosen
  // flags directly. It has to be read before sent() records the new answer.
  std::vector<int> answer =
      pollAnswerAfterTap(answers.base(message_->id, *poll_), position, poll_->allowsMultipleAnswers);
  // Recorded before the request starts: sendAnswer settles this entry, and the answer is moved
  // away in the next statement.
  answers.sent(message_->id, *poll_, answer);
  // The widgets are held weakly, since either may be deleted during the request; the account and
  // the message are shared and stay alive until it ends.
  spawn(sendAnswer(QPointer<QWidget>(context), QPointer<MediaHost>(&host), std::move(account), message_,
                   std::move(answer)),
        "poll vote");
  return true;
}

// There is no test for a closed poll, so its rows open the menu as well.
bool PollView::hold(QPointF at, const QRectF& box, MediaHost&, QWidget* context) const {
  if (poll_ == nullptr || message_ == nullptr || !optionMenu_) return false;
  const int position = rowAt(at - box.topLeft());
  if (position < 0) return false;
  spawn(open(context, routes::chat::PollOptionMenu{ChatId(message_->chatId), MessageId(message_->id), position}),
        "poll option menu");
  return true;
}

}  // namespace norvel
