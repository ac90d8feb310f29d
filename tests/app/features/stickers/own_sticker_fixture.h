#pragma once

#include "app/core/async/task_helpers.h"
#include "app/features/stickers/my_sticker_packs_screen.h"
#include "app/features/stickers/owned_sticker_set_screen.h"
#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"
#include "fixtures/own_sticker_sets.h"
#include "stickers_window.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtEndian>

#include <gtest/gtest.h>

namespace norvel::testing {

// A picture of `size` in `format` written to `folder`; its path.
inline QString writePicture(const QString& folder, const QString& name, QSize size, const char* format) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 40));
  const QString path = QDir(folder).filePath(name);
  EXPECT_TRUE(image.save(path, format)) << name.toStdString();
  return path;
}

inline QString writeBytes(const QString& folder, const QString& name, const QByteArray& bytes) {
  const QString path = QDir(folder).filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// A PNG whose header claims `width` x `height` (a few bytes on disk; decoding it would need
// the whole claimed size).
inline QString pngClaiming(const QString& folder, const QString& name, quint32 width, quint32 height) {
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG");
  }
  // Signature (8), IHDR length (4), "IHDR" (4), then width and height, then the chunk's CRC
  // over type and data (13 bytes).
  qToBigEndian(width, bytes.data() + 16);
  qToBigEndian(height, bytes.data() + 20);
  quint32 crc = 0xFFFFFFFFu;
  for (int i = 12; i < 12 + 4 + 13; ++i) {
    crc ^= static_cast<quint8>(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  qToBigEndian(~crc, bytes.data() + 29);
  return writeBytes(folder, name, bytes);
}

// The stickers window with the user's own sets kept by the stand-in (fixtures::OwnStickerSets),
// a picture picker that answers the path given to pick(), and the dialogs answered by hand.
struct OwnStickerWindow : StickersWindow {
  fixtures::OwnStickerSets world;
  std::optional<QString> picked;
  int picks = 0;

  explicit OwnStickerWindow(QSize size = {480, 800}) : StickersWindow(size) {
    world.install(standIn());
    scope->services().pickImage = [this](int, int maxWidth) -> QCoro::Task<std::optional<QString>> {
      ++picks;
      EXPECT_EQ(maxWidth, 0) << "the picture as it is";
      co_return picked;
    };
  }
  ~OwnStickerWindow() {
    // Nothing the handlers hold may outlive the world.
    navigator->popToHome();
    spinEvents(3);
  }
  void pick(QString path) { picked = std::move(path); }

  MyStickerPacksScreen* openPacks() {
    auto* screen = new MyStickerPacksScreen(*container);
    spawn(navigator->push(screen), "packs");
    settle();
    return screen;
  }
  OwnedStickerSetScreen* openSet(std::int64_t id) {
    auto* screen = new OwnedStickerSetScreen(*container, id);
    spawn(navigator->push(screen), "set");
    settle();
    return screen;
  }

  QWidget* dialog() const { return navigator->topIsModal() ? navigator->top() : nullptr; }
  QString dialogTitle() const {
    QWidget* card = dialog();
    if (card == nullptr) return {};
    auto* title = card->findChild<QLabel*>(QStringLiteral("title"));
    return title ? title->text() : QString();
  }
  QLineEdit* field() const {
    QWidget* card = dialog();
    return card ? card->findChild<QLineEdit*>(QStringLiteral("field")) : nullptr;
  }
  // The label above a prompt's field.
  QString fieldLabel() const {
    QLineEdit* edit = field();
    if (edit == nullptr) return {};
    for (auto* label : edit->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) return label->text();
    return {};
  }
  QPushButton* button(const QString& text) const {
    QWidget* card = dialog();
    if (card == nullptr) return nullptr;
    for (auto* b : card->findChildren<QPushButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  // Types `text` into the open prompt and presses "ok".
  void answer(const QString& text) {
    QLineEdit* edit = field();
    ASSERT_NE(edit, nullptr) << "no prompt open for " << text.toStdString();
    edit->setText(text);
    QPushButton* ok = button(stringsOf(edit).t(u"ok"));
    ASSERT_NE(ok, nullptr);
    ok->click();
    settle();
  }
  void cancel() {
    QWidget* card = dialog();
    ASSERT_NE(card, nullptr);
    QPushButton* no = button(stringsOf(card).t(u"cancel"));
    ASSERT_NE(no, nullptr);
    no->click();
    settle();
  }
  void confirmDialog() {
    QWidget* card = dialog();
    ASSERT_NE(card, nullptr);
    auto* yes = card->findChild<QPushButton*>(QStringLiteral("confirm"));
    ASSERT_NE(yes, nullptr);
    yes->click();
    settle();
  }
  void chooseOption(int index) {
    QWidget* card = dialog();
    ASSERT_NE(card, nullptr);
    auto* row = card->findChild<QAbstractButton*>(QStringLiteral("option%1").arg(index));
    ASSERT_NE(row, nullptr);
    row->click();
    settle();
  }
};

}  // namespace norvel::testing
