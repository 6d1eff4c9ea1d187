#include "center/services/UpdateRules.h"
