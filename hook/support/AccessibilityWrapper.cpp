#include "hook/support/AccessibilityWrapper.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "hook/support/AccessibleWalk.h"
#include "support/ComPtr.h"
#include "support/ProcAddress.h"
#include "support/WinRoutinesInternal.h"

namespace hook {

namespace {

struct TOleAcc {
  using FromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
  using Children = HRESULT(WINAPI*)(IAccessible*, LONG, LONG, VARIANT*, LONG*);
  using WindowFrom = HRESULT(WINAPI*)(IAccessible*, HWND*);
  using Clear = HRESULT(WINAPI*)(VARIANTARG*);
  using FreeString = void(WINAPI*)(BSTR);
  using StringLen = UINT(WINAPI*)(BSTR);
  FromWindow AccessibleObjectFromWindow = nullptr;
  Children AccessibleChildren = nullptr;
  WindowFrom WindowFromAccessibleObject = nullptr;
  Clear VariantClear = nullptr;
  FreeString SysFreeString = nullptr;
  StringLen SysStringLen = nullptr;
  bool Ready() const {
    return AccessibleObjectFromWindow && AccessibleChildren && WindowFromAccessibleObject && VariantClear &&
           SysFreeString && SysStringLen;
  }
};

const TOleAcc& OleAcc() {
  static const TOleAcc api = [] {
    TOleAcc a;
    const HMODULE oleacc = winroutines::LoadSystemLibrary("oleacc.dll");
    const HMODULE oleaut = winroutines::LoadSystemLibrary("oleaut32.dll");
    a.AccessibleObjectFromWindow = GetProcAddressAs<TOleAcc::FromWindow>(oleacc, "AccessibleObjectFromWindow");
    a.AccessibleChildren = GetProcAddressAs<TOleAcc::Children>(oleacc, "AccessibleChildren");
    a.WindowFromAccessibleObject = GetProcAddressAs<TOleAcc::WindowFrom>(oleacc, "WindowFromAccessibleObject");
    a.VariantClear = GetProcAddressAs<TOleAcc::Clear>(oleaut, "VariantClear");
    a.SysFreeString = GetProcAddressAs<TOleAcc::FreeString>(oleaut, "SysFreeString");
    a.SysStringLen = GetProcAddressAs<TOleAcc::StringLen>(oleaut, "SysStringLen");
    return a;
  }();
  return api;
}

// The accessible interface id, spelled out so that no import library is needed for it.
constexpr IID kIIDAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

void InitVariant(VARIANT& v) {
  std::memset(&v, 0, sizeof(v));
  v.vt = VT_EMPTY;
}

struct TVariant {
  VARIANT Value;
  TVariant() { InitVariant(Value); }
  ~TVariant() { OleAcc().VariantClear(&Value); }
  TVariant(const TVariant&) = delete;
  TVariant& operator=(const TVariant&) = delete;
};

bool IntegerOf(const VARIANT& v, int32_t& value) {
  switch (v.vt) {
    case VT_I1: value = v.cVal; return true;
    case VT_UI1: value = v.bVal; return true;
    case VT_I2: value = v.iVal; return true;
    case VT_UI2: value = v.uiVal; return true;
    case VT_I4: value = v.lVal; return true;
    case VT_UI4: value = static_cast<int32_t>(v.ulVal); return true;
    case VT_INT: value = v.intVal; return true;
    case VT_UINT: value = static_cast<int32_t>(v.uintVal); return true;
    case VT_I8: value = static_cast<int32_t>(v.llVal); return true;
    case VT_UI8: value = static_cast<int32_t>(v.ullVal); return true;
    case VT_DECIMAL: value = static_cast<int32_t>(v.decVal.Lo32); return true;
    default: return false;
  }
}

class TAccessibleNode : public IAccNode {
 public:
  explicit TAccessibleNode(TComPtr<IAccessible> object) : FObject(std::move(object)) {}
  IAccessible* Native() const { return FObject.get(); }

  bool GetRole(const TAccChild& child, int32_t& role) override {
    TVariant value;
    return SUCCEEDED(FObject->get_accRole(Address(child), &value.Value)) && IntegerOf(value.Value, role);
  }
  bool GetState(const TAccChild& child, uint32_t& state) override {
    TVariant value;
    int32_t number = 0;
    if (FAILED(FObject->get_accState(Address(child), &value.Value)) || !IntegerOf(value.Value, number)) return false;
    state = static_cast<uint32_t>(number);
    return true;
  }
  bool GetName(const TAccChild& child, std::wstring& name) override {
    BSTR text = nullptr;
    if (FAILED(FObject->get_accName(Address(child), &text)) || !text) return false;
    name.assign(text, OleAcc().SysStringLen(text));
    OleAcc().SysFreeString(text);
    return true;
  }
  bool GetLocation(const TAccChild& child, int32_t& left, int32_t& top, int32_t& width, int32_t& height) override {
    LONG l = 0, t = 0, w = 0, h = 0;
    if (FAILED(FObject->accLocation(&l, &t, &w, &h, Address(child)))) return false;
    left = l, top = t, width = w, height = h;
    return true;
  }
  bool GetWindow(uintptr_t& wnd) override {
    HWND window = nullptr;
    if (FAILED(OleAcc().WindowFromAccessibleObject(FObject.get(), &window))) return false;
    wnd = reinterpret_cast<uintptr_t>(window);
    return true;
  }
  int GetChildCount() override {
    LONG count = 0;
    return SUCCEEDED(FObject->get_accChildCount(&count)) ? static_cast<int>(count) : 0;
  }
  std::vector<TAccChild> GetChildren(int count) override {
    std::vector<TAccChild> children;
    std::vector<VARIANT> raw(static_cast<size_t>(count));
    for (auto& v : raw) InitVariant(v);
    LONG obtained = 0;
    if (FAILED(OleAcc().AccessibleChildren(FObject.get(), 0, count, raw.data(), &obtained))) obtained = 0;
    obtained = std::min<LONG>(obtained, count);
    for (LONG i = 0; i < obtained; ++i) {
      auto held = std::make_shared<TVariant>();
      held->Value = raw[static_cast<size_t>(i)];  // takes over the reference
      TAccChild child;
      if (held->Value.vt == VT_DISPATCH && held->Value.pdispVal) {
        TComPtr<IAccessible> accessible;
        if (SUCCEEDED(held->Value.pdispVal->QueryInterface(kIIDAccessible, accessible.put_void())) && accessible)
          child.Object = std::make_shared<TAccessibleNode>(std::move(accessible));
      }
      child.Opaque = std::shared_ptr<const void>(held, &held->Value);
      children.push_back(std::move(child));
    }
    return children;
  }
  std::shared_ptr<IAccNode> GetChildObject(const TAccChild& child) override {
    TComPtr<IDispatch> dispatch;
    if (FAILED(FObject->get_accChild(Address(child), dispatch.put())) || !dispatch) return nullptr;
    TComPtr<IAccessible> accessible;
    if (FAILED(dispatch->QueryInterface(kIIDAccessible, accessible.put_void())) || !accessible) return nullptr;
    return std::make_shared<TAccessibleNode>(std::move(accessible));
  }

 private:
  // The child as the container's methods take it: CHILDID_SELF for the element itself.
  static VARIANT Address(const TAccChild& child) {
    if (child.Opaque) return *static_cast<const VARIANT*>(child.Opaque.get());
    VARIANT v;
    InitVariant(v);
    v.vt = VT_I4;
    v.lVal = static_cast<LONG>(child.Id);
    return v;
  }

  TComPtr<IAccessible> FObject;
};

}  // namespace

std::shared_ptr<IAccNode> AccessibleRootNode(HWND wnd, int rootIndex) {
  static constexpr LONG kRootIds[] = {OBJID_CLIENT, OBJID_SYSMENU, OBJID_TITLEBAR};
  if (rootIndex < 0 || rootIndex > 2 || !OleAcc().Ready()) return nullptr;
  TComPtr<IAccessible> root;
  if (FAILED(OleAcc().AccessibleObjectFromWindow(wnd, static_cast<DWORD>(kRootIds[rootIndex]), kIIDAccessible,
                                                 root.put_void())) ||
      !root)
    return nullptr;
  return std::make_shared<TAccessibleNode>(std::move(root));
}

void WalkAccessibleTree(HWND wnd, int rootIndex, int depth, TAccessibleElementProc callback, void* userData,
                        bool reportRoot, bool stopAtDocuments, bool includeOffscreen) {
  static constexpr LONG kRootIds[] = {OBJID_CLIENT, OBJID_SYSMENU, OBJID_TITLEBAR};
  if (!callback || rootIndex < 0 || rootIndex > 2 || !OleAcc().Ready()) return;
  TComPtr<IAccessible> root;
  if (FAILED(OleAcc().AccessibleObjectFromWindow(wnd, static_cast<DWORD>(kRootIds[rootIndex]), kIIDAccessible,
                                                 root.put_void())) ||
      !root)
    return;
  TAccWalkOptions options;
  options.Depth = depth;
  options.ReportRoot = reportRoot;
  options.StopAtDocuments = stopAtDocuments;
  options.IncludeOffscreen = includeOffscreen;
  WalkAccessibleNodes(std::make_shared<TAccessibleNode>(std::move(root)), reinterpret_cast<uintptr_t>(wnd), options,
                      [&](const std::wstring& name, int32_t role, int32_t parentRole, const TAccRect& r, IAccNode& node,
                          int level) {
                        const RECT rect{r.Left, r.Top, r.Right, r.Bottom};
                        callback(userData, name, role, parentRole, rect, static_cast<TAccessibleNode&>(node).Native(),
                                 level);
                      });
}

}  // namespace hook
