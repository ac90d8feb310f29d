#include "tdlib_ex/td_object.h"
