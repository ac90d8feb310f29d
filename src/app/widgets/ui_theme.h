#pragma once

#include "app/core/theme.h"

namespace norvel {

// The framework's views read the program's one theme (app/core/theme.h).
using UiTheme = Theme;

}  // namespace norvel
