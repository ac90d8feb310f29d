#pragma once

#include "app/features/contacts/address_book.h"

#include <QByteArray>

#include <vector>

namespace norvel {

// What a vCard file holds for the contacts import: one entry per card, in file order, and how
// many cards could not be read.
struct VCardContents {
  std::vector<AddressBookEntry> entries;
  int skipped = 0;
};

// Reads the vCards of a .vcf file (RFC 2426, version 3.0, and RFC 6350, version 4.0), strictly:
// lines end in CRLF or LF and a line that starts with a blank or a tab continues the one
// before; a card runs from BEGIN:VCARD to END:VCARD and must hold one VERSION of 3.0 or 4.0 and
// an FN (and, in 3.0, an N), UTF-8 throughout and no quoted-printable values (those are of
// version 2.1). An entry takes FN as its display name (when FN is empty, N's given and family
// names; a card with neither is skipped), N's given and family names as its first
// and last name, and every TEL value as a number as written (a 4.0 "tel:" address without its
// scheme). A card that breaks a rule is skipped and counted, and so is each run of text
// outside the cards; the other cards are read all the same. Pure; any thread.
VCardContents readVCards(const QByteArray& file);

}  // namespace norvel
