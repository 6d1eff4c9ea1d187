// Puts the maintenance services into the center's service routines; the program calls it once
// before the center starts.
#pragma once

void StartCenterServices();
