// A resource-only library for the caption-resource tests: its string table holds the caption that
// a "dllres:" reference names. No code of it ever runs; the model maps it as a data file.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
