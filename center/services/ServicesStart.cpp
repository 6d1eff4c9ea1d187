#include "center/services/ServicesStart.h"

void StartCenterServices() {}
