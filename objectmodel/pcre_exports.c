/* Two exports that our programs expect of pcre32.dll / pcre64.dll beside PCRE's own interface:
   the locale of the library's run time, which pcre_maketables() reads, and a free function
   that releases what the library allocated (patterns, study data, tables) with its own heap.
   Built into the library itself; Debian's PCRE sources stay untouched. */
#include <locale.h>

/* Declared as the library's own sources declare them while it is being built. */
#define PCRE_EXP_DECL extern __declspec(dllexport)
#include "pcre.h"

/* Category numbers are the run time's own: LC_ALL 0, LC_COLLATE 1, LC_CTYPE 2, LC_MONETARY 3,
   LC_NUMERIC 4, LC_TIME 5. Returns the name of the locale now set, or NULL. */
__declspec(dllexport) const char* pcre_setlocale(int category, const char* locale) {
  if (category < LC_ALL || category > LC_TIME || locale == NULL) return NULL;
  return setlocale(category, locale);
}

__declspec(dllexport) void pcre_free_ex(void* block) {
  if (block != NULL) pcre_free(block);
}
