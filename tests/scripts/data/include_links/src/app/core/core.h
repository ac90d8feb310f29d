#pragma once
// A header-only folder belongs to the library of the folder above.
#include "tdlib_ex/detail/model_detail.h"
