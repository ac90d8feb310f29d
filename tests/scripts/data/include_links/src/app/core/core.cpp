#include "core.h"
#include "dependency/not_ours.h"
#include <vector>
// Up a layer, to a library core does not link.
#include "app/state/state.h"
