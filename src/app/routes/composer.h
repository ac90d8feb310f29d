#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <memory>

// What the composer opens (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::composer {

// The checklist editor, filled from `checklist` when one is given; closes with the edited one.
struct ChecklistCreator {
  static constexpr char kName[] = "composer.checklist_creator";
  std::shared_ptr<const td_api::Checklist> checklist;
  using Result = std::shared_ptr<const td_api::InputChecklist>;
};

}  // namespace norvel::routes::composer
