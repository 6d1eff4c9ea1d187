// The system's file, colour and font dialogs and the folder browser behind the picker commands.
#pragma once

// Makes the picker commands use the system's dialogs from now on (the program's start calls it).
void InstallUICommonDialogs();
