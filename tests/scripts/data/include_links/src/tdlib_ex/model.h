#pragma once
#include "detail/model_detail.h"
