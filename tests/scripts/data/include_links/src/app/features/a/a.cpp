#include "app/features/a/a.h"
#include "app/state/state.h"
// fx_state links fx_core PRIVATE: its users do not get it.
#include "app/core/core.h"
// A sibling that fx_a does not link.
#include "app/features/b/b.h"
