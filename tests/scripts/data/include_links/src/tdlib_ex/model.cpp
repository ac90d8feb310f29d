#include "tdlib_ex/model.h"
