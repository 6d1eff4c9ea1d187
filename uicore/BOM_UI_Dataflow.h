// Data flows: one parameter of a source object copied into one parameter of a target object through
// a converter, at binding and again whenever the source parameter changes. Readers carry values into
// the element that owns their "readers" list, writers out of the element that owns "writers".
#pragma once

#include <string>
#include <vector>

#include "uicore/BOM_UI_Objects.h"

// The base of the converters: a model object named "converter" whose Convert leaves the result as
// it is.
class TUIDataConverter : public TBOMObject, public virtual IUIDataConverter {
 public:
  TUIDataConverter();
  void Convert(const Variant& source, Variant& result) override;

 protected:
  // The data flow that owns this converter, for converters that make it transfer again.
  IUIDataflowPtr OwnerFlow() const;
  void RerunFlow() const;
};

class TUIDataflow : public TBOMObject, public virtual IUIElementSession, public virtual IUIDataflow {
 public:
  TUIDataflow();

  // ---- virtual operations added, in slot order ----
  virtual void SourceChanged(const IBOMObjectPtr& oldSource);
  virtual void TargetChanged(const IBOMObjectPtr& oldTarget);
  virtual bool AcceptsParamChange(std::string_view name);
  virtual Variant GetSourceValue();
  virtual Variant GetTargetValue();
  void BindSource() override;
  void BindTarget() override;
  virtual void SourceParamChanged(std::string_view name, const Variant& value);

  // IUIElementSession: how the flow listens to its source.
  void ParamChanged(std::string_view name, const Variant& value) override { SourceParamChanged(name, value); }
  using TBOMObject::ParamChanged;

  // IUIDataflow
  IUIDataConverterPtr GetConverter() override { return FConverter; }
  void SetConverter(const IUIDataConverterPtr& converter) override { FConverter = converter; }
  IBOMObjectPtr GetSource() override { return FSource; }
  void SetSource(const IBOMObjectPtr& source) override;
  bool HasSourceParam() override { return FSourceReady; }
  IBOMObjectPtr GetTarget() override { return FTarget; }
  void SetTarget(const IBOMObjectPtr& target) override;
  void Transfer() override;
  void Suspend() override { FSuspended = true; }
  void Resume() override { FSuspended = false; }
  bool IsSuspended() const { return FSuspended; }

  // A child named "source" or "target" is the current source or target, unless a real child has
  // that name, so that paths can run through a flow.
  IBOMObjectPtr FindChild(std::string_view name) override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;

 protected:
  // The object from which the path parameters are resolved: the flow itself; readers and writers
  // use the element that owns their list (null while they are not initialized).
  virtual IBOMObjectPtr PathBase();

  IBOMObjectPtr FSource;
  bool FSourceReady = false;
  IBOMObjectPtr FTarget;
  bool FTargetReady = false;
  IUIDataConverterPtr FConverter;
  bool FSuspended = false;
};

// The source itself is the value; ready whenever there is a source.
class TUIDataflowAny : public TUIDataflow {
 public:
  TUIDataflowAny();
  void SourceChanged(const IBOMObjectPtr& oldSource) override;
  bool AcceptsParamChange(std::string_view name) override;
  Variant GetSourceValue() override;
};

class TUIElementReader : public TUIDataflow {
 public:
  TUIElementReader();

 protected:
  IBOMObjectPtr PathBase() override;
};

class TUIElementReaderDefault : public TUIElementReader {
 public:
  TUIElementReaderDefault();
  Variant GetSourceValue() override;
};

// Combines the "Value" parameters of the data flows in its content.
class TUIElementReaderAccum : public TUIElementReader {
 public:
  TUIElementReaderAccum();
  void BindSource() override;
  void InitContent() override;
  void NotifyChanged(const std::string& path, IBOMObject* source, const Variant& value, IBOMObject* sender,
                     const std::string& senderName) override;
  Variant GetSourceValue() override { return FAccumulated; }
  void Recalculate();

 protected:
  Variant FAccumulated;
  bool FBinding = false;
};

class TUIElementReaders : public TBOMObject {
 public:
  TUIElementReaders();
};

class TUIElementWriter : public TUIDataflow {
 public:
  TUIElementWriter();

 protected:
  IBOMObjectPtr PathBase() override;
};

// The converter works on the target's current value (bit sets, hot keys, sizes).
class TUIElementWriterDefault : public TUIElementWriter {
 public:
  TUIElementWriterDefault();
  Variant GetTargetValue() override;
};

// "SourceParam" lists parameter names separated by ";"; the value is their integer sum.
class TUIElementWriterSum : public TUIElementWriter {
 public:
  TUIElementWriterSum();
  void SourceChanged(const IBOMObjectPtr& oldSource) override;
  bool AcceptsParamChange(std::string_view name) override;
  Variant GetSourceValue() override;

 protected:
  std::vector<std::string> FNames;
};

// The texts of the listed parameters joined (with "Delimiter" between non-empty ones when given).
class TUIElementWriterStrSum : public TUIElementWriterSum {
 public:
  TUIElementWriterStrSum();
  Variant GetSourceValue() override;
};

class TUIElementWriters : public TBOMObject {
 public:
  TUIElementWriters();
};

// Registers the data-flow classes and the converters (once per process).
void RegisterUIDataflowClasses();
