#include "hook/core/LibraryStart.h"

#include "hook/actions/StateAndCommandActions.h"
#include "hook/actions/AltMinimizeAction.h"
#include "hook/actions/PlacementActions.h"
#include "hook/actions/SnapActions.h"
#include "hook/buttons/CaptionButtonClasses.h"
#include "hook/buttons/NotepadTitlePatch.h"
#include "hook/core/Activators.h"
#include "hook/core/EmbeddedApplication.h"
#include "hook/core/HookProcedures.h"
#include "hook/core/IconManager.h"
#include "hook/core/ItemBase.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/MouseHook.h"
#include "hook/core/plugins/MouseInputPlugins.h"
#include "hook/core/RuleDispatcher.h"
#include "hook/core/ThreadHooks.h"
#include "hook/core/WindowExtender.h"
#include "hook/support/HostProcess.h"
#include "hook/support/MMCRoutines.h"
#include "hook/support/MessengerClient.h"
#include "support/LoadedModuleMarks.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"
#include "support/WinFuncs.h"

namespace hook {

namespace {
bool gTerminating = false;
bool gStarted = false;
HINSTANCE gInstance = nullptr;
}  // namespace

bool StartLibrary(HINSTANCE instance) {
  if (gStarted) return true;
  gStarted = true;
  gInstance = instance;
  // 0. Where this copy was loaded from, for the center's and the host's check for a copy from
  //    another folder (a mark is read much faster than every process's module list).
  MarkLoadedModule(instance);
  // 1. Shared names: messages, property atoms, class-name ids.
  InitOSVersionFlags();
  InitSharedIdentifiers();
  // 2. The per-process storage, before any hook procedure can run. Without usable storage the
  //    library runs without per-thread hooks and without the counter.
  OpenProcessLocalStorage();
  AdoptProcessWindowThunks();
  // 3. Window routines (nothing opened process-wide in other programs' processes), console and
  //    subclassing names (part of the shared names above).
  SetOpenSharedMessagesProcessWide(false);
  StartWinFuncsUnit();
  // 4. The messenger client unit needs nothing more at start: the client is made by the
  //    application below.
  // 5. Class registry and criterion classes.
  ItemClassesRegistry();
  CriterionClasses();
  // The base agent and the operation type (the item types of the action base).
  RegisterActivatorClasses();
  // 6. Host classification for the hooks and the per-thread stubs, once per load.
  ClassifyHostForHooks();
  // 7. The item types: registered by the units that provide them.
  RegisterWindowExtenderClass();
  // The state and command actions.
  RegisterStateAndCommandActions();
  // The caption buttons and the stay-on-top action.
  RegisterCaptionButtonClasses();
  // The minimize-to-tray-or-edge action.
  RegisterAltMinimizeAction();
  // The placing actions.
  RegisterPlacementActions();
  // The snapping actions.
  RegisterSnapActions();
  // 8. Host flags, the loader notices, and the application (never in the window manager).
  InitHostProcessFlags();
  // The caption unit's process-wide start (the notepad title patch; it needs the host flags).
  StartCaptionUnit();
  if (!HostProcessFlags().IsDwm) {
    RegisterRuleDispatcherPlugin();
    // The drag, scroll and quick-settings plugins.
    RegisterMouseInputPlugins();
    CreateThreadHookList();
    // The multi-monitor client starts from whatever the center has published.
    InitMultiMonitorCenterClient();
    CreateEmbeddedApplication();
  }
  // 9. Mouse hook unit.
  StartMouseHookUnit();
  // 10. Rule-settings types: with the rule settings action.
  return true;
}

void LibraryDllProc(DWORD reason, void* reserved) {
  switch (reason) {
    case DLL_PROCESS_DETACH: {
      if (reserved != nullptr) {
        // The process ends. Its other threads were ended wherever they stood, perhaps holding
        // one of our locks: nothing is taken down (the process-wide objects are never freed) and
        // the per-thread hooks of the windows other modules still destroy only pass calls on.
        gTerminating = true;
        SetHookStubsEnabled(false);
        return;
      }
      if (!HostProcessFlags().IsDwm) DestroyEmbeddedApplication();
      // The stubs outlive us: from now on they only pass calls on, until a later load.
      DisableHookStubs();
      SetLibraryLeaving();
      FreeThreadHookList();
      StopCaptionUnit();
      StopMouseHookUnit();
      StopWinFuncsUnit();
      FinalizeMultiMonitorCenterClient();
      ClearProcessMessengerClient();
      SetIconManagerPool(nullptr);
      UnmarkLoadedModule(gInstance);
      gStarted = false;
      return;
    }
    case DLL_THREAD_DETACH:
      CallThreadDetachCallback();
      return;
    default:
      return;
  }
}

bool IsTerminating() {
  return gTerminating;
}

}  // namespace hook
