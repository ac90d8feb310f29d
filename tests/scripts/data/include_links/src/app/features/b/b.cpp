#include "b.h"
#include "../a/a.h"
