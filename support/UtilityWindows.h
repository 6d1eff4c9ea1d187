// Hidden windows owned by objects (handler windows, message-only windows, popups): each gets a
// small piece of generated code, a thunk, that turns the system's call of its window procedure
// into a call of one method of one object. A method that raises never takes its window down:
// the exception is swallowed and the message's result is whatever the method stored first.
#pragma once

#include <windows.h>

#include <cstdint>

// The message as a window method sees it; Result starts at 0 and is what the window
// procedure returns.
struct TWindowMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

using TWindowMethodCode = void (*)(void* object, HWND window, TWindowMessage& message);

// A method of an object: code and object, like a bound member function. A code value up to
// 0xFFFF means "no method".
struct TWindowMethod {
  TWindowMethodCode Code = nullptr;
  void* Object = nullptr;
};

// TWindowMethod for a member function: MakeWindowMethod<&TFoo::WndProc>(this), where WndProc
// is void (HWND, TWindowMessage&).
template <auto Method, typename T>
TWindowMethod MakeWindowMethod(T* object) {
  return {
      [](void* o, HWND window, TWindowMessage& message) { (static_cast<T*>(o)->*Method)(window, message); },
      object};
}

constexpr char DefaultUtilityWindowClass[] = "TPUtilWindow-QRV-ACAF45DF-C00A-4DBC-99EA-0E7D92B9DBEC";
constexpr char DefaultUtilityWindowClassW[] = "TPUtilWindowW-QRV-ACAF45DF-C00A-4DBC-99EA-0E7D92B9DBEC";

// A thunk bound to the method, from pages of executable memory that are never freed; nullptr
// when no page could be committed.
void* AllocWindowThunk(TWindowMethodCode code, void* object);
// A thunk for a window procedure of a module that may leave the process (a hook library): it
// answers 1 without a call when the object's first 8 bytes cannot be read, and counts every call
// in the counter given to SetWindowThunkCallCounter (locked increments).
void* AllocGuardedWindowThunk(TWindowMethodCode code, void* object);
void SetWindowThunkCallCounter(volatile LONG* counter);
// Returns the thunk to the free list. Nil, a thunk that is already free and an address that is
// no thunk of ours are ignored; a thunk whose call was overwritten is rewritten first.
void FreeWindowThunk(void* thunk);
// Rewrites the thunk's call into its page's dispatcher and, for a code above 0xFFFF, binds it.
// Returns the target the thunk was forwarding to (RedirectWindowThunk), else null.
void* InitWindowThunk(void* thunk, TWindowMethodCode code, void* object);
// Turns the thunk into a forwarder: every call goes on to CallWindowProcW (unicode) or
// CallWindowProcA with the target as the previous procedure. The forwarder needs nothing of the
// module that wrote it, so it keeps working after that module is unloaded. A null thunk or
// target leaves the thunk as it is.
void RedirectWindowThunk(void* thunk, void* target, bool unicode);
// Whether the address is a thunk of the pool (free or not).
bool IsWindowThunk(const void* address);

// The pool's root block, which outlives the module: a module loaded again in the same process
// adopts it (before it hands out any thunk), so thunks of the earlier load reach the new one.
// Null when no memory could be committed.
void* WindowThunkPoolRoot();
// Adopts a root handed over by an earlier load after checking that it is a committed private
// read-write block with the pool's mark; false (and nothing changed) otherwise.
bool AdoptWindowThunkPool(void* root);

// A window of the class (the default utility class when className is null or empty,
// registered when needed), of zero size, whose messages go to the method; 0 on failure. The
// title is the window's from its creation on, before the method takes its messages.
HWND CreateUtilityWindow(HWND parent, const char* className, DWORD style, TWindowMethod method,
                         DWORD exStyle = 0, const char* title = nullptr);
// Clears the variable, then destroys the window; a window that another thread owns is made
// inert (default procedure) and asked to close. Its thunk is freed either way, so no late
// message reaches the object.
void DestroyUtilityWindow(HWND& window);

// The parent of message-only windows (HWND_MESSAGE until a message-only utility window exists).
HWND GetMessageOnlyParent();

// Calls the method; an exception it raises is swallowed.
void CallIgnoringExceptions(TWindowMethodCode code, void* object, HWND window,
                            TWindowMessage& message) noexcept;

inline int SignedWord(uint16_t value) {
  return static_cast<int16_t>(value);
}
inline int GetSignedHiWord(uint32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value >> 16));
}
