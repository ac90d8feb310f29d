/*
 * Checks the vCard reader against a table of small files, each paired with the entries it must
 * give and the number of things it must skip. One loop feeds the files through readVCards and
 * compares names, phone numbers and the skip count, so a new case needs only a new row. Bad input
 * does not fail the whole read: a broken card adds to the count, while the good cards around it
 * still come out in file order.
 */
#include "app/features/contacts/vcard_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace norvel::testing {
namespace {

// The order is display, first, last, while the N line of a card puts the last name first:
// "N:Karimova;Ann" becomes "Ann", "Karimova" here.
AddressBookEntry entry(const char* display, const char* first, const char* last, QStringList numbers) {
  return {QString::fromUtf8(display), QString::fromUtf8(first), QString::fromUtf8(last), std::move(numbers)};
}

// Several cases put this good card next to bad text, so a change here also changes what they must
// expect.
const char* const kAnn =
    "BEGIN:VCARD\nVERSION:3.0\nN:Karimova;Ann;;;\nFN:Ann Karimova\nTEL;TYPE=CELL:+998 90 123 45 67\nEND:VCARD\n";

// In the folded case a line break and the one space or tab after it disappear: "A", break, space,
// "nn" gives "Ann", while break, tab, space, "123" keeps the space and gives "+998 90 123". An
// empty FN is accepted if N can supply the name; a missing FN is not.
TEST(VCardReader, GoodFoldedAndBadCards) {
  const struct {
    const char* name;
    std::string file;
    std::vector<AddressBookEntry> entries;
    // Stray text counts too, but not line by line: "hello", "there" and "bye" around a good card
    // add 2, not 3.
    int skipped;
  } cases[] = {
      {"a 3.0 card", kAnn, {entry("Ann Karimova", "Ann", "Karimova", {"+998 90 123 45 67"})}, 0},
      {"a 4.0 card with a tel address, no N, CRLF",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Dr. Lee\r\nTEL;VALUE=uri;TYPE=\"voice,cell\":tel:+1-555-0100;ext=5\r\n"
       "END:VCARD\r\n",
       {entry("Dr. Lee", "", "", {"+1-555-0100"})},
       0},
      {"folded lines",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Karimova;A\r\n nn;;;\r\nFN:Ann Kari\r\n mova\r\nTEL:+998 90\r\n\t "
       "123\r\nEND:VCARD\r\n",
       {entry("Ann Karimova", "Ann", "Karimova", {"+998 90 123"})},
       0},
      {"escapes, a group, lower case and several numbers in order",
       "begin:vcard\nversion:3.0\nn:O\\;Brien;Sean;;;\nfn:Sean O\\, "
       "Brien\nitem1.TEL:555\nTEL;TYPE=work:556\nEND:VCARD\n",
       {entry("Sean O, Brien", "Sean", "O;Brien", {"555", "556"})},
       0},
      {"a card without numbers", "BEGIN:VCARD\nVERSION:4.0\nFN:Nobody\nEND:VCARD\n", {entry("Nobody", "", "", {})}, 0},
      {"no version", "BEGIN:VCARD\nN:A;B;;;\nFN:B A\nTEL:1\nEND:VCARD\n", {}, 1},
      {"version 2.1", "BEGIN:VCARD\nVERSION:2.1\nN:A;B;;;\nFN:B A\nTEL:1\nEND:VCARD\n", {}, 1},
      {"two versions", "BEGIN:VCARD\nVERSION:3.0\nVERSION:4.0\nN:A;B;;;\nFN:B A\nTEL:1\nEND:VCARD\n", {}, 1},
      {"no FN", "BEGIN:VCARD\nVERSION:4.0\nN:A;B;;;\nTEL:1\nEND:VCARD\n", {}, 1},
      {"an empty FN named by N", "BEGIN:VCARD\nVERSION:4.0\nFN: \nN:Karimova;Ann;;;\nTEL:1\nEND:VCARD\n",
       {entry("Ann Karimova", "Ann", "Karimova", {"1"})},
       0},
      {"an empty FN and no N", "BEGIN:VCARD\nVERSION:4.0\nFN:\nTEL:1\nEND:VCARD\n", {}, 1},
      {"an empty FN and an empty N", "BEGIN:VCARD\nVERSION:3.0\nFN:\nN:;;;;\nTEL:1\nEND:VCARD\n", {}, 1},
      {"3.0 without N", "BEGIN:VCARD\nVERSION:3.0\nFN:B A\nTEL:1\nEND:VCARD\n", {}, 1},
      {"a line without a colon", "BEGIN:VCARD\nVERSION:4.0\nFN:B A\nTEL 1\nEND:VCARD\n", {}, 1},
      {"quoted-printable", "BEGIN:VCARD\nVERSION:3.0\nN:A;B;;;\nFN;ENCODING=QUOTED-PRINTABLE:=41\nEND:VCARD\n", {}, 1},
      {"not UTF-8", "BEGIN:VCARD\nVERSION:4.0\nFN:\xff\xfe\nTEL:1\nEND:VCARD\n", {}, 1},
      {"cut off before its end", "BEGIN:VCARD\nVERSION:4.0\nFN:B A\nTEL:1\n", {}, 1},
      {"a card that never ends before the next",
       std::string("BEGIN:VCARD\nVERSION:4.0\nFN:B A\n") + kAnn,
       {entry("Ann Karimova", "Ann", "Karimova", {"+998 90 123 45 67"})},
       1},
      {"text outside the cards",
       std::string("hello\nthere\n") + kAnn + "\n\nbye\n",
       {entry("Ann Karimova", "Ann", "Karimova", {"+998 90 123 45 67"})},
       2},
      {"a bad card between good ones loses nothing",
       std::string(kAnn) + "BEGIN:VCARD\nVERSION:2.1\nFN:Old\nTEL:9\nEND:VCARD\n" +
           "BEGIN:VCARD\nVERSION:4.0\nFN:Bob\nTEL:7\nEND:VCARD\n",
       {entry("Ann Karimova", "Ann", "Karimova", {"+998 90 123 45 67"}), entry("Bob", "", "", {"7"})},
       1},
      {"an empty file", "", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VCardContents contents = readVCards(QByteArray::fromStdString(c.file));
    // Stops before the loop below could index past the entries read. It also ends the test, so the
    // rows after a failing one do not run.
    ASSERT_EQ(contents.entries.size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(contents.entries[i].displayName, c.entries[i].displayName) << i;
      EXPECT_EQ(contents.entries[i].firstName, c.entries[i].firstName) << i;
      EXPECT_EQ(contents.entries[i].lastName, c.entries[i].lastName) << i;
      EXPECT_EQ(contents.entries[i].phoneNumbers, c.entries[i].phoneNumbers) << i;
    }
    EXPECT_EQ(contents.skipped, c.skipped);
  }
}

}  // namespace
}  // namespace norvel::testing
