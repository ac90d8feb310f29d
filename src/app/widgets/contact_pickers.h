#pragma once

#include <QString>

// The names of the contacts' pickers, which the contacts area registers (contacts_screen.h) and
// the screens of other areas push and await (widgets/destinations.h): here, below the areas, so
// that an area picks people without a link to the contacts' screens.
namespace norvel::contacts_destination {

// "contacts.pick_one" closes with the tapped user (a std::shared_ptr<const td_api::User>);
// "contacts.pick_many" with the chosen user ids in the order chosen (a
// std::vector<std::int64_t>); leaving with the back key gives nothing.
inline const QString pickOne = QStringLiteral("contacts.pick_one");
inline const QString pickMany = QStringLiteral("contacts.pick_many");

}  // namespace norvel::contacts_destination
