#include "app/core/phone_numbers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace norvel {
namespace {

// How numbers are written in notes, and what each stands for: the network's form, digits only.
TEST(PhoneNumbers, WrittenFormsAndWhatTheyStandFor) {
  const std::vector<std::pair<const char*, QStringList>> cases = {
      {"+998 90 123 45 67", {"998901234567"}},
      {"+998(90)123-45-67", {"998901234567"}},
      {"90 123 45 67", {"998901234567"}},  // nine digits: a local number
      {"998901234567", {"998901234567"}},
      {"8 (912) 345-67-89", {"79123456789"}},  // 89…: the Russian trunk prefix
      {"7 912 345 67 89", {"79123456789"}},
      {"+1 (415) 555-0132", {"14155550132"}},
      {"+44 20 7946 0958", {"442079460958"}},
      {"+12345678", {}},                    // "+" and fewer than 10 digits
      {"+1234567890123456", {}},            // "+" and more than 15
      {"12345678901", {}},                  // 11 digits not of 7 or 89
      {"1234567", {}},                      // too short for the pattern
      {"order 4242424242424242 paid", {}},  // a card number is none
      {"id998901234567x", {}},              // inside a word
      {"998901234567abc", {}},
      {"+998 90 123 45 67abc", {}},  // not cut short to fit
      {"call 90 123\n45 67", {}},    // a line break ends a number
      {"90.123.45.67", {"998901234567"}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(phoneNumbersIn(QString::fromUtf8(text)), expected) << text;
  }
}

TEST(PhoneNumbers, AtMostThreeDistinctInTheOrderWritten) {
  EXPECT_EQ(phoneNumbersIn(QStringLiteral("a 91 765 43 21, b +998 91 765 43 21, c 90 123 45 67, d 8 912 345 67 89, "
                                          "e 93 111 22 33")),
            (QStringList{"998917654321", "998901234567", "79123456789"}));
  EXPECT_TRUE(phoneNumbersIn(QString()).isEmpty());
  EXPECT_TRUE(phoneNumbersIn(QStringLiteral("Ertaga soat 10:30 da, 2026-12-16")).isEmpty());
}

}  // namespace
}  // namespace norvel
