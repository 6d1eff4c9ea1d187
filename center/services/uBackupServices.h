// Puts the backup and restore into the center's service routines and settles a restore that an
// earlier run left unfinished; the program calls it once before the center starts.
#pragma once

// False when a restore still runs after the wait (the configuration may be half swapped: the
// center must not start on it); any recovery that cannot run is shown to the user.
bool StartBackupServices();
