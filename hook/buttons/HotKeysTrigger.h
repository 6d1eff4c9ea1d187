// The window side of a rule's keyboard shortcuts. The center registers the keys system-wide and,
// when one is pressed, posts the service message with sub-code 15 and the key's global atom to
// the foreground window. Every attached agent holds a reference on the atom named after its key;
// the trigger runs the agents whose atom arrives.
#pragma once

#include <windows.h>

#include <string>

#include "hook/core/Activators.h"

namespace hook {

// "VTHotkey_{product GUID}" followed by the key's stored text. Stored texts are read and written
// again first, so that every spelling of one key meets on one atom.
std::string HotKeyAtomName(uint32_t keyInfo);

class IHotKeysAgent : public virtual IInterface {
 public:
  virtual uint32_t GetHotKeyInfo() const = 0;
  virtual ATOM GetAtom() const = 0;
};

class THotKeysAgent : public TAgent, public IHotKeysAgent {
 public:
  std::string GetTypeName() const override { return "HOTKEYSAGENT"; }
  void SetParam(const std::string& key, const Variant& value) override;
  void Bind() override;
  void AttachWindow() override;
  void DetachWindow() override;
  uint32_t GetHotKeyInfo() const override { return FHotKeyInfo; }
  ATOM GetAtom() const override { return FAtom; }

 private:
  uint32_t FHotKeyInfo = 0;
  ATOM FAtom = 0;
};

class THotKeysTrigger : public TTrigger {
 public:
  void Initialize() override;
  bool IsProperWindow(HWND wnd) override;
  bool BeforeMessage(TMessage& message) override;

 protected:
  void ResetLagIntervals() override;

 private:
  ATOM FCurrentAtom = 0;
};

void RegisterHotKeysTriggerClasses();

}  // namespace hook
