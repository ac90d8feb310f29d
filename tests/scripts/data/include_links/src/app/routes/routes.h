#pragma once
// An interface link, and its PUBLIC link beyond, are reached; a library it does not link is not.
#include "app/core/core.h"
#include "tdlib_ex/model.h"
#include "app/state/state.h"
