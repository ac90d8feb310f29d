#pragma once

// What the composer opens. The names open through openDestination (widgets/destinations.h); each
// says the parameters its factory reads.
namespace norvel::routes::composer {

// "checklist" (a std::shared_ptr<const td_api::Checklist>); closes with the edited
// std::shared_ptr<const td_api::InputChecklist>.
inline constexpr char kChecklistCreator[] = "composer.checklist_creator";

}  // namespace norvel::routes::composer
