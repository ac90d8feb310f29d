#include "app/l10n/strings.h"

#include <QHash>

namespace norvel {

namespace {

struct Row {
  const char* key;
  const char* uz;
  const char* ru;
  const char* en;
};

// clang-format off
const Row kRows[] = {
  {"ok", "OK", "ОК", "OK"},
  {"cancel", "Bekor qilish", "Отмена", "Cancel"},
  {"close", "Yopish", "Закрыть", "Close"},
  {"err_GENERIC", "Xatolik yuz berdi. Qayta urinib ko'ring.", "Произошла ошибка. Попробуйте ещё раз.",
   "Something went wrong. Please try again."},
  {"err_FLOOD_WAIT", "Juda ko'p urinish. Birozdan so'ng qayta urinib ko'ring.",
   "Слишком много попыток. Попробуйте позже.", "Too many attempts. Please try again later."},
  {"err_PHONE_CODE_INVALID", "Kod noto'g'ri", "Неверный код", "Invalid code"},
  {"open_program", "Dasturni ochish", "Открыть программу", "Open program"},
  {"open_program_confirm", "Bu fayl dastur. Uni faqat manbasiga ishonsangiz oching.",
   "Этот файл — программа. Открывайте его, только если доверяете источнику.",
   "This file is a program. Open it only if you trust where it came from."},
  {"file_fake_program_title", "Yashirilgan dastur", "Замаскированная программа", "Disguised program"},
  {"file_fake_program", "Bu fayl boshqa turdagi fayl qiyofasidagi dastur. U ochilmaydi.",
   "Этот файл — программа, выдающая себя за файл другого типа. Он не будет открыт.",
   "This file is a program disguised as another kind of file. It will not be opened."},
};
// clang-format on

using Table = QHash<QString, QString>;

struct Tables {
  Table uz, ru, en;
  Tables() {
    for (const Row& row : kRows) {
      uz.insert(QString::fromLatin1(row.key), QString::fromUtf8(row.uz));
      ru.insert(QString::fromLatin1(row.key), QString::fromUtf8(row.ru));
      en.insert(QString::fromLatin1(row.key), QString::fromUtf8(row.en));
    }
  }
  const Table* of(const QString& code) const {
    if (code == u"uz") return &uz;
    if (code == u"ru") return &ru;
    if (code == u"en") return &en;
    return nullptr;
  }
};

const Tables& tables() {
  static const Tables instance;
  return instance;
}

const QString* lookup(const QString& code, const QString& key) {
  if (const Table* table = tables().of(code)) {
    auto it = table->constFind(key);
    if (it != table->constEnd()) return &*it;
  }
  auto it = tables().en.constFind(key);
  return it != tables().en.constEnd() ? &*it : nullptr;
}

}  // namespace

Strings::Strings(QString languageCode) : languageCode_(std::move(languageCode)) {}

QString Strings::t(QStringView key, const Params& params) const {
  const QString k = key.toString();
  const QString* found = lookup(languageCode_, k);
  QString text = found ? *found : k;
  for (const auto& [name, value] : params) {
    text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
  }
  return text;
}

QString Strings::error(QStringView code) const {
  const QString* found = lookup(languageCode_, QStringLiteral("err_") + code);
  return found ? *found : t(u"err_GENERIC");
}

}  // namespace norvel
