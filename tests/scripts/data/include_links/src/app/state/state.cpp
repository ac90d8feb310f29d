#include "app/state/state.h"
// Reached through fx_core's PUBLIC link.
#include "tdlib_ex/model.h"
