/*
 * Checks how Strings turns a key into text in one language, from lookup and placeholders to plural
 * rows and error texts, and how StringsDelegate turns a locale into a language. The lookup,
 * substitution, count and error tests read a small table written here, so rewording the program's
 * texts can't break them. Its rows leave out some languages so that the fallbacks show. One
 * further test reads the program's own table and holds some of its rows to their exact wording.
 */
#include "app/l10n/strings.h"

#include "app/l10n/strings_delegate.h"
#include "app/l10n/text_table.h"

#include <gtest/gtest.h>

namespace norvel {
namespace {

// Built on the first call and kept until the program ends, because each Strings made by `in` is
// handed its address. Only the records are taken from the parse: a line here that breaks the
// format would show up as a missing text in some test.
const TextTable& fixture() {
  static const TextTable table(parseTextFile(R"(
[ok]
uz: OK
ru: ОК
en: OK

[ad_label]
uz: Reklama
ru: Реклама
en: Ad

[english_only]
en: Only in English

[russian_only]
ru: Только по-русски

[empty_in_uzbek]
uz:
en: Shown instead

[api_generic] {code}
en: Error: {code}

[greeting] {actor} {name}
en: {actor} greets {name}

[members_one] {n}
uz: {n} a'zo
ru: {n} участник
en: {n} member

[members_few] {n}
ru: {n} участника

[members_many] {n}
uz: {n} a'zo
ru: {n} участников
en: {n} members

[err_GENERIC]
uz: Xatolik yuz berdi.
ru: Произошла ошибка.
en: Something went wrong.

[err_PHONE_CODE_INVALID]
uz: Kod noto'g'ri
en: Invalid code
)")
                                   .records);
  return table;
}

Strings in(const char* language) { return Strings(QString::fromLatin1(language), &fixture()); }

// The order is the language asked for, then English, then the key itself. Russian is no fallback:
// `russian_only` gives its key in Uzbek and in English. An empty text counts as missing, so
// `empty_in_uzbek` gives the English one, and an unsupported or empty language code reads English.
TEST(Strings, LooksUpTheLanguageThenEnglishThenGivesTheKey) {
  struct Case {
    const char* language;
    const char16_t* key;
    const char* expected;
  };
  const Case cases[] = {
      {"uz", u"ok", "OK"},
      {"uz", u"ad_label", "Reklama"},
      {"ru", u"ad_label", "Реклама"},
      {"en", u"ad_label", "Ad"},
      {"uz", u"english_only", "Only in English"},
      {"ru", u"english_only", "Only in English"},
      {"ru", u"russian_only", "Только по-русски"},
      {"uz", u"russian_only", "russian_only"},
      {"en", u"russian_only", "russian_only"},
      {"uz", u"empty_in_uzbek", "Shown instead"},
      {"de", u"ad_label", "Ad"},
      {"", u"ad_label", "Ad"},
      {"uz", u"no_such_key", "no_such_key"},
      {"ru", u"no_such_key", "no_such_key"},
      {"en", u"no_such_key", "no_such_key"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in(c.language).t(c.key), QString::fromUtf8(c.expected))
        << c.language << " " << QString::fromUtf16(c.key).toStdString();
  }
}

// Values are put in but not scanned again. A placeholder with no value stays visible, a value with
// no placeholder is ignored, and the first of two values with one name holds. A key that isn't in
// the table serves as the template: `{a}-{b}` with a = `{b}` and b = `2` gives `{b}-2`.
TEST(Strings, SubstitutesPlaceholdersInOnePass) {
  struct Case {
    const char* name;
    const char16_t* key;
    Strings::Params params;
    const char* expected;
  };
  const Case cases[] = {
      {"one value", u"api_generic", {{"code", "SHOP_CLOSED"}}, "Error: SHOP_CLOSED"},
      {"two values", u"greeting", {{"actor", "Ann"}, {"name", "Bob"}}, "Ann greets Bob"},
      // A user's name that looks like a later placeholder is shown as it stands.
      {"value holding a later placeholder", u"greeting", {{"actor", "{name}"}, {"name", "Bob"}}, "{name} greets Bob"},
      {"value holding its own placeholder",
       u"greeting",
       {{"actor", "{actor}"}, {"name", "{name}{name}"}},
       "{actor} greets {name}{name}"},
      {"missing value stays", u"greeting", {{"actor", "Ann"}}, "Ann greets {name}"},
      {"value the text does not hold", u"api_generic", {{"other", "x"}, {"code", "1"}}, "Error: 1"},
      {"empty value", u"greeting", {{"actor", ""}, {"name", "Bob"}}, " greets Bob"},
      {"first of two equal names", u"api_generic", {{"code", "A"}, {"code", "B"}}, "Error: A"},
      {"unknown key is the template", u"{a}-{b}", {{"a", "{b}"}, {"b", "2"}}, "{b}-2"},
      {"braces that are no placeholder", u"{ a}{1}{b", {{"a", "x"}, {"b", "y"}}, "{ a}{1}{b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in("en").t(c.key, c.params), QString::fromUtf8(c.expected)) << c.name;
  }
}

// Russian takes "one" for numbers ending in 1 but not 11, "few" for endings 2 to 4 but not 12 to
// 14, and "many" otherwise, so 21 is "one" while 111 is "many". Uzbek and English take "one" for
// exactly 1, which leaves -1 with "many". German has no rows and follows English in form, text and
// grouping.
TEST(Strings, PluralFormsOfTheThreeLanguages) {
  struct Case {
    const char* language;
    std::int64_t n;
    const char* expected;
  };
  // The remainder by 100 matters for negatives too: -89 leaves 1 by 10 but 11 by 100, hence
  // "many". Grouping starts at four digits, with a no-break space in Russian and Uzbek and a comma
  // in English.
  const Case cases[] = {
      {"ru", 1, "1 участник"},
      {"ru", 21, "21 участник"},
      {"ru", 101, "101 участник"},
      {"ru", 2, "2 участника"},
      {"ru", 3, "3 участника"},
      {"ru", 4, "4 участника"},
      {"ru", 22, "22 участника"},
      {"ru", 104, "104 участника"},
      {"ru", 0, "0 участников"},
      {"ru", 5, "5 участников"},
      {"ru", 11, "11 участников"},
      {"ru", 12, "12 участников"},
      {"ru", 14, "14 участников"},
      {"ru", 111, "111 участников"},
      {"ru", 112, "112 участников"},
      {"ru", 1'000'001, "1\u00a0000\u00a0001 участник"},
      // Negative numbers take non-negative remainders: -1 ends in 9, -2 in 8, -9 in 1.
      {"ru", -1, "-1 участников"},
      {"ru", -2, "-2 участников"},
      {"ru", -9, "-9 участник"},
      {"ru", -8, "-8 участника"},
      {"ru", -89, "-89 участников"},
      {"uz", 1, "1 a'zo"},
      {"uz", 0, "0 a'zo"},
      {"uz", 2, "2 a'zo"},
      {"en", 1, "1 member"},
      {"en", 0, "0 members"},
      {"en", 2, "2 members"},
      {"en", 21, "21 members"},
      {"en", -1, "-1 members"},
      // Thousands are grouped as each language writes them.
      {"en", 106'000, "106,000 members"},
      {"en", -1'200, "-1,200 members"},
      {"uz", 1'200, "1\u00a0200 a'zo"},
      {"ru", 999, "999 участников"},
      {"en", 3, "3 members"},
      {"de", 1, "1 member"},
      {"de", 4, "4 members"},
      {"de", 1'200, "1,200 members"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in(c.language).count(u"members", c.n), QString::fromUtf8(c.expected)) << c.language << " " << c.n;
  }
}

// Checks the form by name, because the fixture's Uzbek "one" and "many" texts are the same and a
// count can't tell them apart.
TEST(Strings, PluralFormNamesTheRowItReads) {
  struct Case {
    const char* language;
    std::int64_t n;
    const char16_t* form;
  };
  // INT64_MIN has no positive counterpart, so the form must come from remainders and not from an
  // absolute value. It ends in 08, which leaves 2 by 10 and 92 by 100: "few". INT64_MAX ends in
  // 07: "many".
  const Case cases[] = {
      {"ru", 1, u"one"},    {"ru", 11, u"many"}, {"ru", 13, u"many"},       {"ru", 23, u"few"},
      {"ru", -21, u"many"}, {"ru", -7, u"few"},  {"ru", INT64_MIN, u"few"}, {"ru", INT64_MAX, u"many"},
      {"uz", 1, u"one"},    {"uz", 2, u"many"},  {"uz", 21, u"many"},       {"uz", -1, u"many"},
      {"en", 1, u"one"},    {"en", 4, u"many"},  {"en", 0, u"many"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Strings::pluralForm(QString::fromLatin1(c.language), c.n), QStringView(c.form))
        << c.language << " " << c.n;
  }
}

// A code is looked up as `err_` plus the code, English included, before the generic text is tried.
// So Russian, which lacks PHONE_CODE_INVALID, shows the English "Invalid code" and not its own
// generic sentence. An unknown or empty code gives the generic text in the user's language.
TEST(Strings, ErrorGivesTheCodesTextOrTheGenericOneNeverTheKey) {
  EXPECT_EQ(in("en").error(u"PHONE_CODE_INVALID"), u"Invalid code");
  EXPECT_EQ(in("uz").error(u"PHONE_CODE_INVALID"), u"Kod noto'g'ri");
  EXPECT_EQ(in("ru").error(u"PHONE_CODE_INVALID"), u"Invalid code");
  EXPECT_EQ(in("en").error(u"CHAT_ADMIN_REQUIRED"), u"Something went wrong.");
  EXPECT_EQ(in("ru").error(u"CHAT_ADMIN_REQUIRED"), u"Произошла ошибка.");
  EXPECT_EQ(in("uz").error(u""), u"Xatolik yuz berdi.");
}

// Strings made without a table read the program's own, and Strings made without a language are
// Uzbek. Changing one of these texts in the program means changing it here as well.
TEST(Strings, TheProgramsTableHoldsTheSettledRows) {
  const Strings uz(QStringLiteral("uz"));
  const Strings ru(QStringLiteral("ru"));
  const Strings en(QStringLiteral("en"));
  EXPECT_EQ(uz.t(u"ok"), u"OK");
  EXPECT_EQ(Strings().languageCode(), u"uz");
  EXPECT_EQ(Strings().t(u"cancel"), u"Bekor qilish");
  EXPECT_EQ(uz.t(u"ad_label"), u"Reklama");
  EXPECT_EQ(ru.t(u"ad_label"), u"Реклама");
  EXPECT_EQ(en.t(u"ad_label"), u"Ad");
  EXPECT_EQ(ru.t(u"today"), u"Сегодня");
  EXPECT_EQ(ru.count(u"members", 22), u"22 участника");
  EXPECT_EQ(ru.count(u"messages", 5), u"5 сообщений");
  EXPECT_EQ(en.count(u"members", 1), u"1 member");
  EXPECT_EQ(en.t(u"api_generic", {{"code", "X"}}), u"Error: X");
  EXPECT_EQ(en.error(u"PHONE_CODE_INVALID"), u"Invalid code");
  EXPECT_EQ(en.error(u"NO_SUCH_CODE"), u"Something went wrong. Please try again.");
  EXPECT_EQ(uz.t(u"no_such_key"), u"no_such_key");
}

// Script and territory are dropped, and QLocale itself turns the old codes `iw` and `in` into `he`
// and `id`. Loading an unsupported locale keeps its code instead of swapping it, and its texts
// then come from English.
TEST(StringsDelegate, SupportsTheThreeLanguagesByTheirCanonicalCode) {
  struct Case {
    const char* locale;
    const char* language;
    bool supported;
  };
  const Case cases[] = {
      {"ru", "ru", true},         {"ru_UA", "ru", true}, {"uz", "uz", true},
      {"uz_Cyrl_UZ", "uz", true}, {"en_GB", "en", true}, {"de", "de", false},
      {"de_AT", "de", false},     {"iw", "he", false},   {"in", "id", false},
  };
  for (const Case& c : cases) {
    const QLocale locale(QString::fromLatin1(c.locale));
    EXPECT_EQ(StringsDelegate::languageOf(locale), QString::fromLatin1(c.language)) << c.locale;
    EXPECT_EQ(StringsDelegate::isSupported(locale), c.supported) << c.locale;
    EXPECT_EQ(StringsDelegate::load(locale).languageCode(), QString::fromLatin1(c.language)) << c.locale;
  }
  EXPECT_FALSE(StringsDelegate::shouldReload(StringsDelegate()));
}

// An unsupported system language starts the program in Uzbek, unlike a missing text, which falls
// back to English. The C locale names no supported language and goes the same way.
TEST(StringsDelegate, DefaultLanguageIsTheSystemsWhenSupportedElseUzbek) {
  EXPECT_EQ(StringsDelegate::defaultLanguage(QLocale(QStringLiteral("ru_RU"))), u"ru");
  EXPECT_EQ(StringsDelegate::defaultLanguage(QLocale(QStringLiteral("en_US"))), u"en");
  EXPECT_EQ(StringsDelegate::defaultLanguage(QLocale(QStringLiteral("uz_Latn_UZ"))), u"uz");
  EXPECT_EQ(StringsDelegate::defaultLanguage(QLocale(QStringLiteral("de_DE"))), u"uz");
  EXPECT_EQ(StringsDelegate::defaultLanguage(QLocale::c()), u"uz");
}

}  // namespace
}  // namespace norvel
