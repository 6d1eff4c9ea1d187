// Puts the backup and restore into the center's service routines and settles a restore that an
// earlier run left unfinished; the program calls it once before the center starts.
#pragma once

void StartBackupServices();
