// The formatted text's layout on 2,000 texts of a chat's mix (plain, links, mentions, code,
// spoilers, custom emoji; 20 to 600 characters; Uzbek, Russian and English), offscreen:
//  - layout: building a FormattedTextLayout and laying it out at 380 px, per text;
//  - relayout: a screenful (30 texts) laid out again at a new width;
//  - paint: a screenful painted into an 800 x 1000 image, the first paint (glyphs rasterised)
//    apart from the warm ones.
// The baseline is a bare QTextLayout of the same strings in the same font, without formats,
// measured in the same run: "ratio" is the formatted text's time over the bare one.
// Run on one core: taskset -c 0 build/bench/formatted_text_bench
#include "app/widgets/formatted_text_view.h"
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

constexpr int kTexts = 2'000;
constexpr int kScreen = 30;
constexpr double kWidth = 380;
constexpr int kRounds = 20;

const char* const kWords[3][12] = {
    {"salom", "do'stlar", "bugun", "ertaga", "uchrashuv", "soat", "kerak", "yaxshi", "rahmat", "tahrirlangan", "xabar",
     "guruh"},
    {"привет", "друзья", "сегодня", "завтра", "встреча", "часов", "нужно", "хорошо", "спасибо", "изменено", "сообщение",
     "группа"},
    {"hello", "friends", "today", "tomorrow", "meeting", "hours", "needed", "good", "thanks", "edited", "message",
     "group"},
};

struct Sample {
  QString text;
  Entities entities;
};

std::shared_ptr<const td_api::TextEntity> entity(int offset, int length,
                                                 std::shared_ptr<const td_api::TextEntityType> type) {
  return std::make_shared<td_api::TextEntity>(offset, length, std::move(type));
}

// One text of the mix: words of one language, with an entity of the text's kind every few words.
Sample sample(std::mt19937& random, int i) {
  const int language = i % 3;
  const int kind = i % 6;  // plain, links, mentions, code, spoilers, custom emoji
  std::uniform_int_distribution<int> length(20, 600);
  std::uniform_int_distribution<int> word(0, 11);
  const int target = length(random);
  Sample s;
  int n = 0;
  while (s.text.size() < target) {
    if (!s.text.isEmpty()) s.text += QLatin1Char(' ');
    const int at = static_cast<int>(s.text.size());
    ++n;
    if (kind != 0 && n % 5 == 0) {
      switch (kind) {
        case 1: {
          s.text += QStringLiteral("https://example.org/p/%1").arg(n);
          s.entities.push_back(
              entity(at, static_cast<int>(s.text.size()) - at, std::make_shared<td_api::TextEntityTypeUrl>()));
          break;
        }
        case 2:
          s.text += QStringLiteral("@user%1").arg(n);
          s.entities.push_back(
              entity(at, static_cast<int>(s.text.size()) - at, std::make_shared<td_api::TextEntityTypeMention>()));
          break;
        case 3:
          s.text += QStringLiteral("git log -%1").arg(n);
          s.entities.push_back(
              entity(at, static_cast<int>(s.text.size()) - at, std::make_shared<td_api::TextEntityTypeCode>()));
          break;
        case 4:
          s.text += QString::fromUtf8(kWords[language][word(random)]);
          s.entities.push_back(
              entity(at, static_cast<int>(s.text.size()) - at, std::make_shared<td_api::TextEntityTypeSpoiler>()));
          break;
        default:
          s.text += QStringLiteral("\u2b50");
          s.entities.push_back(entity(at, 1, std::make_shared<td_api::TextEntityTypeCustomEmoji>(n)));
          break;
      }
      continue;
    }
    s.text += QString::fromUtf8(kWords[language][word(random)]);
  }
  // Bold over the first words of every other text, so that ranges overlap as TDLib nests them.
  if (i % 2 == 1)
    s.entities.push_back(
        entity(0, std::min<int>(30, static_cast<int>(s.text.size())), std::make_shared<td_api::TextEntityTypeBold>()));
  return s;
}

FormattedTextLayout::Inputs inputsOf(const Sample& s) {
  FormattedTextLayout::Inputs in;
  in.text = s.text;
  in.entities = s.entities;
  in.style.size = 15;
  in.trailingGap = 60;
  in.textColour = QColor(0x20, 0x20, 0x20);
  in.linkColour = QColor(0x10, 0x50, 0xE0);
  in.errorColour = QColor(0xD0, 0x10, 0x10);
  return in;
}

QFont baseFont() {
  QFont font;
  font.setPointSizeF(15 * 0.75);
  return font;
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::mt19937 random(11);
  std::vector<Sample> samples;
  samples.reserve(kTexts);
  for (int i = 0; i < kTexts; ++i) samples.push_back(sample(random, i));

  // Layout of every text at 380 px, formatted and bare, alternating rounds.
  std::vector<double> formattedRounds, bareRounds;
  std::vector<std::unique_ptr<FormattedTextLayout>> layouts(kTexts);
  std::vector<std::unique_ptr<QTextLayout>> bare(kTexts);
  const QFont font = baseFont();
  double sink = 0;
  for (int round = 0; round < 5; ++round) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kTexts; ++i) {
      layouts[i] = std::make_unique<FormattedTextLayout>(inputsOf(samples[i]));
      layouts[i]->layout(kWidth);
      sink += layouts[i]->height();
    }
    formattedRounds.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6 / kTexts);
    t.restart();
    for (int i = 0; i < kTexts; ++i) {
      bare[i] = std::make_unique<QTextLayout>(samples[i].text, font);
      bare[i]->setCacheEnabled(true);
      sink += bareLayout(*bare[i], kWidth);
    }
    bareRounds.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6 / kTexts);
  }
  const double layoutMs = median(formattedRounds);
  const double bareLayoutMs = median(bareRounds);

  // Relayout of a screenful at a new width, each round a width of its own.
  std::vector<double> relayout, bareRelayout;
  for (int round = 0; round < kRounds; ++round) {
    const double width = 300 + round * 7;
    const int first = (round * kScreen) % (kTexts - kScreen);
    QElapsedTimer t;
    t.start();
    for (int i = first; i < first + kScreen; ++i) layouts[i]->layout(width);
    relayout.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    t.restart();
    for (int i = first; i < first + kScreen; ++i) sink += bareLayout(*bare[i], width);
    bareRelayout.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }

  // Paint of a screenful into 800 x 1000: the texts one under another until the image is full.
  QImage image(800, 1000, QImage::Format_ARGB32_Premultiplied);
  const auto paintScreen = [&](int first, bool formatted) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor(0x20, 0x20, 0x20));
    double y = 0;
    for (int i = first; i < first + kScreen && y < 1000; ++i) {
      if (formatted) {
        layouts[i]->paint(p, QPointF(16, y));
        y += layouts[i]->height() + 8;
      } else {
        bare[i]->draw(&p, QPointF(16, y));
        y += bare[i]->boundingRect().height() + 8;
      }
    }
  };
  for (int i = 600; i < 600 + kScreen; ++i) {
    layouts[i]->layout(kWidth);
    sink += bareLayout(*bare[i], kWidth);
  }
  // The first paint of the process rasterises the glyphs; no baseline can be cold after it.
  QElapsedTimer t;
  t.start();
  paintScreen(600, true);
  const double coldPaint = static_cast<double>(t.nsecsElapsed()) / 1e6;
  std::vector<double> warm, bareWarm;
  for (int round = 0; round < kRounds; ++round) {
    t.restart();
    paintScreen(600, true);
    warm.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    t.restart();
    paintScreen(600, false);
    bareWarm.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }

  std::printf("formatted text bench: %d texts (20-600 chars, uz/ru/en, six kinds), offscreen\n", kTexts);
  std::printf("%-26s %12s %12s %8s %s\n", "", "formatted", "bare", "ratio", "target");
  std::printf("%-26s %9.3f ms %9.3f ms %8.2f %s\n", "layout at 380 px / text", layoutMs, bareLayoutMs,
              layoutMs / bareLayoutMs, "< 0.15 ms");
  std::printf("%-26s %9.3f ms %9.3f ms %8.2f %s\n", "relayout of 30 (median)", median(relayout), median(bareRelayout),
              median(relayout) / median(bareRelayout), "< 3 ms");
  std::printf("%-26s %9.3f ms %12s %8s %s\n", "paint of a screen, cold", coldPaint, "-", "-",
              "(first paint: glyphs rasterised)");
  std::printf("%-26s %9.3f ms %9.3f ms %8.2f %s\n", "paint of a screen, warm", median(warm), median(bareWarm),
              median(warm) / median(bareWarm), "< 2 ms");
  return sink > 0 ? 0 : 1;
}
