// Message bubbles on a chat of 2,000 mixed messages (texts of every entity kind, 20 to 600
// characters in Uzbek, Russian and English; replies, forwards, reactions, edited and outgoing
// messages, photos, albums, stickers and documents with their media boxes), offscreen, window
// 800 x 1000:
//  - screen: building, laying out and painting the bubbles of a screenful into an image, the
//    first screen (glyphs rasterised; the bubble fonts prepared as the home does when idle, that
//    preparation timed on its own) apart from the warm ones;
//  - all: building every bubble at one width (what measuring the list's rows costs);
//  - relayout: the bubbles of a screenful built again at a new width.
// The baseline is a bare QTextLayout of the same texts in the body font laid out at the
// bubble's text width and painted, in the same run: "ratio" is the bubbles' time over it.
// Run on one core: taskset -c 0 build/bench/message_bubble_bench
#include "app/core/theme.h"
#include "app/features/messages/message_bubble.h"
#include "app/state/link_risk.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_api.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace norvel;
using Entities = std::vector<std::shared_ptr<const td_api::TextEntity>>;

constexpr int kMessages = 2'000;
constexpr double kWidth = 800;
constexpr double kHeight = 1000;
constexpr int kRounds = 30;

const char* const kWords[3][12] = {
    {"salom", "do'stlar", "bugun", "ertaga", "uchrashuv", "soat", "kerak", "yaxshi", "rahmat", "tahrirlangan", "xabar",
     "guruh"},
    {"привет", "друзья", "сегодня", "завтра", "встреча", "часов", "нужно", "хорошо", "спасибо", "изменено", "сообщение",
     "группа"},
    {"hello", "friends", "today", "tomorrow", "meeting", "hours", "needed", "good", "thanks", "edited", "message",
     "group"},
};

std::shared_ptr<const td_api::TextEntity> entity(int offset, int length,
                                                 std::shared_ptr<const td_api::TextEntityType> type) {
  return std::make_shared<td_api::TextEntity>(offset, length, std::move(type));
}

std::shared_ptr<td_api::FormattedText> text(std::mt19937& random, int i) {
  const int language = i % 3;
  const int kind = i % 7;
  std::uniform_int_distribution<int> length(20, 600);
  std::uniform_int_distribution<int> word(0, 11);
  const int target = i % 4 == 0 ? length(random) : 20 + static_cast<int>(random() % 80);
  QString s;
  Entities entities;
  int n = 0;
  while (s.size() < target) {
    if (!s.isEmpty()) s += QLatin1Char(' ');
    const int at = static_cast<int>(s.size());
    ++n;
    if (kind != 0 && n % 5 == 0) {
      std::shared_ptr<const td_api::TextEntityType> type;
      switch (kind) {
        case 1:
          s += QStringLiteral("https://example.org/p/%1").arg(n);
          type = std::make_shared<td_api::TextEntityTypeUrl>();
          break;
        case 2:
          s += QStringLiteral("@user%1").arg(n);
          type = std::make_shared<td_api::TextEntityTypeMention>();
          break;
        case 3:
          s += QStringLiteral("git log -%1").arg(n);
          type = std::make_shared<td_api::TextEntityTypeCode>();
          break;
        case 4:
          s += QString::fromUtf8(kWords[language][word(random)]);
          type = std::make_shared<td_api::TextEntityTypeSpoiler>();
          break;
        case 5:
          s += QStringLiteral("#tag%1").arg(n);
          type = std::make_shared<td_api::TextEntityTypeHashtag>();
          break;
        default:
          s += QStringLiteral("\u2b50");
          type = std::make_shared<td_api::TextEntityTypeCustomEmoji>(n);
          break;
      }
      entities.push_back(entity(at, static_cast<int>(s.size()) - at, type));
      continue;
    }
    s += QString::fromUtf8(kWords[language][word(random)]);
  }
  if (i % 2 == 1)
    entities.push_back(
        entity(0, std::min<int>(30, static_cast<int>(s.size())), std::make_shared<td_api::TextEntityTypeBold>()));
  return std::make_shared<td_api::FormattedText>(s.toStdString(), std::move(entities));
}

std::shared_ptr<td_api::MessageReactions> reactions(int i) {
  auto r = std::make_shared<td_api::MessageReactions>();
  const char* emoji[] = {"👍", "❤", "🔥", "🎉"};
  for (int k = 0; k <= i % 4; ++k) {
    auto reaction = std::make_shared<td_api::MessageReaction>();
    reaction->type = std::make_shared<td_api::ReactionTypeEmoji>(emoji[k]);
    reaction->totalCount = 1 + (i * 7 + k) % 40;
    reaction->isChosen = k == 0;
    r->reactions.push_back(reaction);
  }
  return r;
}

struct Item {
  BubbleInputs inputs;
  BubbleTexts texts;
  QString plain;  // what the baseline lays out
};

std::vector<Item> chat(std::mt19937& random) {
  auto group = std::make_shared<td_api::Chat>();
  group->id = -100;
  group->type = std::make_shared<td_api::ChatTypeBasicGroup>(100);
  group->lastReadOutboxMessageId = 1'000;
  std::vector<Item> items;
  items.reserve(kMessages);
  for (int i = 0; i < kMessages; ++i) {
    auto m = std::make_shared<td_api::Message>();
    m->id = i + 1;
    m->chatId = group->id;
    m->date = 1'700'000'000 + i * 60;
    m->isOutgoing = i % 5 == 0;
    m->senderId = std::make_shared<td_api::MessageSenderUser>(m->isOutgoing ? 1 : 2 + i % 3);
    const auto caption = text(random, i);
    Item item;
    item.plain = QString::fromStdString(caption->text);
    std::vector<std::shared_ptr<const td_api::Message>> album;
    switch (i % 10) {
      case 3: {
        auto photo = std::make_shared<td_api::MessagePhoto>();
        auto p = std::make_shared<td_api::Photo>();
        auto size = std::make_shared<td_api::PhotoSize>();
        size->width = 1280;
        size->height = 960;
        p->sizes.push_back(size);
        photo->photo = p;
        photo->caption = i % 20 == 3 ? caption : std::make_shared<td_api::FormattedText>();
        m->content = photo;
        break;
      }
      case 6: {
        // An album of three photos, the caption on the second.
        for (int k = 0; k < 3; ++k) {
          auto member = std::make_shared<td_api::Message>(*m);
          auto photo = std::make_shared<td_api::MessagePhoto>();
          photo->photo = std::make_shared<td_api::Photo>();
          photo->caption = k == 1 ? caption : std::make_shared<td_api::FormattedText>();
          member->content = photo;
          member->mediaAlbumId = 9'000 + i;
          album.push_back(member);
        }
        m->content = album.back()->content;
        break;
      }
      case 8:
        m->content = std::make_shared<td_api::MessageSticker>();
        break;
      case 9: {
        auto document = std::make_shared<td_api::MessageDocument>();
        document->caption = caption;
        m->content = document;
        break;
      }
      default: {
        auto content = std::make_shared<td_api::MessageText>();
        content->text = caption;
        m->content = content;
        break;
      }
    }
    if (i % 7 == 2) {
      auto reply = std::make_shared<td_api::MessageReplyToMessage>();
      reply->chatId = group->id;
      reply->messageId = i;
      m->replyTo = reply;
      item.texts.replyName = QStringLiteral("Ann");
      item.texts.replyText = QStringLiteral("the message before this one, shortened to a line");
    }
    if (i % 11 == 4) {
      auto forward = std::make_shared<td_api::MessageForwardInfo>();
      forward->origin = std::make_shared<td_api::MessageOriginHiddenUser>("City Hall");
      m->forwardInfo = forward;
      item.texts.forwardedFrom = QStringLiteral("Forwarded from");
      item.texts.forwardName = QStringLiteral("City Hall");
    }
    if (i % 4 == 1) {
      auto info = std::make_shared<td_api::MessageInteractionInfo>();
      info->reactions = reactions(i);
      m->interactionInfo = info;
    }
    if (i % 9 == 5) m->editDate = m->date + 30;
    BubbleInputs& in = item.inputs;
    in.message = m;
    in.chat = group;
    in.album = album;
    in.showSender = i % 3 == 0;
    in.isLastInGroup = i % 3 == 2;
    in.screenWidth = kWidth;
    in.footer.time = QStringLiteral("12:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
    in.footer.edited = QStringLiteral("tahrirlangan");
    in.footer.deletedLabel = QStringLiteral("deleted");
    item.texts.senderName = QStringLiteral("Sender %1").arg(2 + i % 3);
    items.push_back(std::move(item));
  }
  return items;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double bareLayout(QTextLayout& layout, double width) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  double y = 0;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::mt19937 random(30);
  std::vector<Item> items = chat(random);
  const Theme theme = buildTheme(Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false);
  QFont body;
  body.setPointSizeF(15.5 * 0.75);
  const double bareWidth = bubbleMaxWidth(kWidth) - 18;
  QImage image(static_cast<int>(kWidth), static_cast<int>(kHeight), QImage::Format_ARGB32_Premultiplied);
  double sink = 0;

  // A screenful from message `first` on: built, laid out and painted, bottom to top as a chat
  // list fills its window. Returns how many bubbles it took.
  const auto bubbleScreen = [&](int first, double width) {
    image.fill(Qt::white);
    QPainter p(&image);
    double y = kHeight;
    int n = 0;
    for (int i = first; y > 0 && i < kMessages; ++i, ++n) {
      const MessageBubble bubble(items[i].inputs, items[i].texts, theme, width);
      y -= bubble.height();
      bubble.paint(p, QPointF(0, y), items[i].inputs.chat.get(), theme);
    }
    return n;
  };
  const auto bareScreen = [&](int first, int count, double width) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    double y = kHeight;
    for (int i = first; i < first + count && i < kMessages; ++i) {
      QTextLayout layout(items[i].plain, body);
      const double h = bareLayout(layout, width);
      y -= h + 12;
      layout.draw(&p, QPointF(16, y));
    }
  };

  // A chat opens after the home screen has been drawn: the font database has been read, the
  // fallback fonts of the chat list (an emoji, Cyrillic) and the icon font are loaded and the
  // link checks have their tables, but none of these texts has been drawn. That start-up cost
  // is timed on its own; "cold" is the first screen after it.
  QElapsedTimer t;
  t.start();
  {
    QImage scratch(64, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    QTextLayout layout(QStringLiteral("\u042F \U0001F642"), body);
    bareLayout(layout, 64);
    layout.draw(&p, QPointF());
    p.setFont(iconFont(16));
    // The window has been painted before: its backing store is memory the process has touched.
    image.fill(Qt::white);
    sink += static_cast<double>(assessLink(QStringLiteral("https://example.org/"), LinkPolicy{}).level);
  }
  const double fontsMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
  // What the home does once it is idle, before any chat opens.
  t.restart();
  prepareBubbleFonts(theme);
  const double preparedMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
  t.restart();
  const int coldCount = bubbleScreen(0, kWidth);
  const double coldMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
  // The bare screen's own first paint: other texts in a size not drawn yet, so its glyphs are
  // rasterised afresh too.
  QFont coldBody = body;
  coldBody.setPointSizeF(body.pointSizeF() + 0.5);
  t.restart();
  {
    image.fill(Qt::white);
    QPainter p(&image);
    double y = kHeight;
    for (int i = kMessages / 2; i < kMessages / 2 + coldCount; ++i) {
      QTextLayout layout(items[i].plain, coldBody);
      y -= bareLayout(layout, bareWidth) + 12;
      layout.draw(&p, QPointF(16, y));
    }
  }
  const double bareColdMs = static_cast<double>(t.nsecsElapsed()) / 1e6;

  std::vector<double> warm, bareWarm;
  int shown = 0;
  for (int round = 0; round < kRounds; ++round) {
    const int first = (round * 37) % (kMessages - 60);
    t.restart();
    const int count = bubbleScreen(first, kWidth);
    warm.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    shown += count;
    t.restart();
    bareScreen(first, count, bareWidth);
    bareWarm.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }

  // Every bubble at one width: the heights of the whole list.
  std::vector<double> all, bareAll;
  for (int round = 0; round < 3; ++round) {
    t.restart();
    for (const Item& item : items) sink += MessageBubble(item.inputs, item.texts, theme, kWidth).height();
    all.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    t.restart();
    for (const Item& item : items) {
      QTextLayout layout(item.plain, body);
      sink += bareLayout(layout, bareWidth);
    }
    bareAll.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }

  // A screenful built again at a new width (a window resize), without painting.
  std::vector<double> relayout, bareRelayout;
  for (int round = 0; round < kRounds; ++round) {
    const double width = 700 + round * 7;
    const int first = (round * 53) % (kMessages - 60);
    const int count = std::max(1, shown / kRounds);
    t.restart();
    for (int i = first; i < first + count; ++i)
      sink += MessageBubble(items[i].inputs, items[i].texts, theme, width).height();
    relayout.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    t.restart();
    for (int i = first; i < first + count; ++i) {
      QTextLayout layout(items[i].plain, body);
      sink += bareLayout(layout, bubbleMaxWidth(width) - 18);
    }
    bareRelayout.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }

  const auto row = [](const char* what, double ms, double bare, const char* target) {
    std::printf("%-34s %9.3f ms   bare %9.3f ms   ratio %5.2f   target %s\n", what, ms, bare,
                bare > 0 ? ms / bare : 0.0, target);
  };
  std::printf("message bubbles: %d messages, window %.0f x %.0f, %.1f bubbles a screen\n", kMessages, kWidth, kHeight,
              static_cast<double>(shown) / kRounds);
  std::printf("%-34s %9.3f ms   (before either screen; not in the rows below)\n", "fonts, icon font and link tables",
              fontsMs);
  std::printf("%-34s %9.3f ms   (once, while the home is idle; not in the rows below)\n", "bubble fonts prepared",
              preparedMs);
  row("screen, first (cold)", coldMs, bareColdMs, "< 16 ms");
  row("screen, warm (median)", median(warm), median(bareWarm), "< 8 ms");
  row("all 2,000 at one width", median(all), median(bareAll), "< 250 ms");
  row("screen relaid at a new width", median(relayout), median(bareRelayout), "< 4 ms");
  std::fprintf(stderr, "(%f)\n", sink);
  return 0;
}
