// The value converters of data flows: each reads its own parameters and turns the source value into
// the target value; several make their flow transfer again when their parameters or the language
// change.
#pragma once

#include <functional>
#include <string>

#include "uicore/BOM_UI_Dataflow.h"

class TUIDirectCopy : public TUIDataConverter {
 public:
  TUIDirectCopy();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIIfEqual : public TUIDataConverter {
 public:
  TUIIfEqual();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIIfUnequal : public TUIIfEqual {
 public:
  TUIIfUnequal();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIUncondSet : public TUIDataConverter {
 public:
  TUIUncondSet();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIAlterSource : public TUIDataConverter {
 public:
  TUIAlterSource();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIBitTest : public TUIDataConverter {
 public:
  TUIBitTest();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIBitSet : public TUIDataConverter {
 public:
  TUIBitSet();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIScale : public TUIDataConverter {
 public:
  TUIScale();
  void Convert(const Variant& source, Variant& result) override;
};

class TUITokenFilter : public TUIDataConverter {
 public:
  TUITokenFilter();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIHasParam : public TUIDataConverter {
 public:
  TUIHasParam();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIHasNotParam : public TUIDataConverter {
 public:
  TUIHasNotParam();
  void Convert(const Variant& source, Variant& result) override;
};

class TUICheckToSet : public TUIDataConverter {
 public:
  TUICheckToSet();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIOSVersionCheck : public TUIDataConverter {
 public:
  TUIOSVersionCheck();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIElementRequest : public TUIDataConverter {
 public:
  TUIElementRequest();
  void Convert(const Variant& source, Variant& result) override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
};

// Wraps the requested element in a content filter accessor ("AccessorClass").
class TUIAdvancedUIElementAccess : public TUIElementRequest {
 public:
  TUIAdvancedUIElementAccess();
  void Convert(const Variant& source, Variant& result) override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
};

class TNotAdvancedAccess : public TUIDataConverter {
 public:
  TNotAdvancedAccess();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIGetDisplayValue : public TUIDataConverter {
 public:
  TUIGetDisplayValue();
  void Convert(const Variant& source, Variant& result) override;
};

// Converters that follow the language: they listen to the language element "/ML".
class TUILanguageConverter : public TUIDataConverter, public virtual IUIElementSession {
 public:
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void ParamChanged(std::string_view name, const Variant& value) override;
  using TUIDataConverter::ParamChanged;

 protected:
  // What a change of the language does: the flow transfers again.
  virtual void LanguageChanged();
  IUIElementPtr FLanguage;
};

class TUIMLExpandString : public TUILanguageConverter {
 public:
  TUIMLExpandString();
  void Convert(const Variant& source, Variant& result) override;

 protected:
  void LanguageChanged() override;
};

class TUILocalizedSwitch : public TUILanguageConverter {
 public:
  TUILocalizedSwitch();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIStrToHex : public TUIDataConverter {
 public:
  TUIStrToHex();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIFilePath : public TUIDataConverter {
 public:
  TUIFilePath();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIFileFoldersPathConverter : public TUIDataConverter {
 public:
  TUIFileFoldersPathConverter();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIDuration : public TUIDataConverter {
 public:
  TUIDuration();
  void Convert(const Variant& source, Variant& result) override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
};

class TUIHotKey : public TUIDataConverter {
 public:
  TUIHotKey();
  void Convert(const Variant& source, Variant& result) override;
};

class TUISize : public TUIDataConverter {
 public:
  TUISize();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIMouseClick : public TUIDataConverter {
 public:
  TUIMouseClick();
  void Convert(const Variant& source, Variant& result) override;
};

class TUIChangeScale : public TUIDataConverter {
 public:
  TUIChangeScale();
  void Convert(const Variant& source, Variant& result) override;
};

// The pixels per inch of the window that shows an element, and the interface font size in points.
// The controls install the DPI source; the options install the font size. Defaults: 96 and 8.
using TElementDPISource = std::function<int(const IBOMObjectPtr& element)>;
void SetElementDPISource(TElementDPISource source);
using TInterfaceFontSizeSource = std::function<int()>;
void SetInterfaceFontSizeSource(TInterfaceFontSizeSource source);

// Registers the 27 converters (once per process; the data-flow registration calls it).
void RegisterUIConverterClasses();
