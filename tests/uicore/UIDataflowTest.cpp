// Data flows between elements, the converter table, and undo records with groups and suspension.
#include <gtest/gtest.h>

#include <stdexcept>

#include "uicore/BOM_UI_Classes.h"
#include "uicore/BOM_UI_Converters.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "uicore/BOM_UI_UndoRedo.h"

namespace {

class UIDataflow : public ::testing::Test {
 protected:
  void SetUp() override { RegisterUIFrameworkClasses(); }
};

const char kFlows[] = R"(<object>
  <Source type="bomuielement" Value="5" Flag="-1" P1="x" P2="" P3="y" T1="-1" T2="0" T3="-1"/>
  <Target type="bomuielement" Shown="" Mapped="" A="2" B="3" AcceptUndefined="">
    <readers><content>
      <dataflow name="Shown" SourceObject="../Source" SourceParam="Value" TargetParam="Shown"/>
      <dataflow name="Mapped" SourceObject="../Source" SourceParam="Value" TargetParam="Mapped">
        <converter type="if_equal" ValueToCheck="5" ValueToSet="five" ValueToSetElse="other"/>
      </dataflow>
      <dataflow name="Inert" SourceObject="-undefined-" SourceParam="Value" TargetParam="Mapped"/>
    </content></readers>
    <writers><content>
      <dataflow name="Sum" type="writer_sum" SourceParam="A;B" TargetObject="../Source" TargetParam="Total"/>
      <dataflow name="Joined" type="writer_strsum" SourceParam="A;B" TargetObject="../Source" TargetParam="Text"
                Delimiter="-"/>
    </content></writers>
  </Target>
  <Concat type="bomuielement" Result="">
    <readers><content>
      <dataflow name="acc" type="reader_accum" TargetParam="Result" Operation="str_concat" Separator=", ">
        <content>
          <dataflow name="i1" SourceObject="/Source" SourceParam="P1" TargetObject="" TargetParam="Value" Value=""/>
          <dataflow name="i2" SourceObject="/Source" SourceParam="P2" TargetObject="" TargetParam="Value" Value=""/>
          <dataflow name="i3" SourceObject="/Source" SourceParam="P3" TargetObject="" TargetParam="Value" Value=""/>
        </content>
      </dataflow>
    </content></readers>
  </Concat>
  <All type="bomuielement" Result="">
    <readers><content>
      <dataflow name="acc" type="reader_accum" TargetParam="Result" Operation="boolean_and">
        <content>
          <dataflow name="i1" SourceObject="/Source" SourceParam="T1" TargetObject="" TargetParam="Value" Value=""/>
          <dataflow name="i2" SourceObject="/Source" SourceParam="T2" TargetObject="" TargetParam="Value" Value=""/>
          <dataflow name="i3" SourceObject="/Source" SourceParam="T3" TargetObject="" TargetParam="Value" Value=""/>
        </content>
      </dataflow>
    </content></readers>
  </All>
</object>)";

TEST_F(UIDataflow, ReadersAndWritersFollowTheirSources) {
  auto root = std::make_shared<TUIElement>();
  LoadObjectFromString(root, kFlows);
  root->FindObject("Source")->AddParam("Total", Variant(0), 0);
  root->FindObject("Source")->AddParam("Text", Variant(""), 0);
  root->Initialize(nullptr);
  auto source = root->FindObject("Source");
  auto target = root->FindObject("Target");

  // The first transfer happens at binding, without any change of the source.
  EXPECT_EQ(target->GetParamStr("Shown"), "5");
  EXPECT_EQ(target->GetParamStr("Mapped"), "five");
  EXPECT_EQ(source->GetParam("Total"), Variant(5));
  EXPECT_EQ(source->GetParamStr("Text"), "2-3");
  auto inert = Supports<IUIDataflow>(target->FindObject("readers/Inert"));
  EXPECT_EQ(inert->GetSource(), nullptr);
  EXPECT_FALSE(inert->HasSourceParam());

  source->SetParam("Value", Variant(6));
  EXPECT_EQ(target->GetParamStr("Shown"), "6");
  EXPECT_EQ(target->GetParamStr("Mapped"), "other");

  // The same value again transfers nothing.
  target->SetParam("Shown", Variant("by hand"));
  source->SetParam("Value", Variant(6));
  EXPECT_EQ(target->GetParamStr("Shown"), "by hand");

  auto shown = Supports<IUIDataflow>(target->FindObject("readers/Shown"));
  shown->Suspend();
  source->SetParam("Value", Variant(7));
  EXPECT_EQ(target->GetParamStr("Shown"), "by hand");
  shown->Transfer();
  EXPECT_EQ(target->GetParamStr("Shown"), "7");
  shown->Resume();

  target->SetParam("A", Variant(4));
  EXPECT_EQ(source->GetParam("Total"), Variant(7));
  EXPECT_EQ(source->GetParamStr("Text"), "4-3");

  // Paths run through a flow: its "source" and "target".
  EXPECT_EQ(target->FindObject("readers/Shown/source"), source);
  EXPECT_EQ(target->FindObject("readers/Shown/target"), target);

  EXPECT_EQ(root->FindObject("Concat")->GetParamStr("Result"), "x, y");
  EXPECT_EQ(root->FindObject("All")->GetParam("Result"), Variant(false));
  source->SetParam("P2", Variant("z"));
  EXPECT_EQ(root->FindObject("Concat")->GetParamStr("Result"), "x, z, y");

  // The source going away empties a target that accepts undefined values.
  shown->SetSource(nullptr);
  EXPECT_TRUE(target->GetParam("Shown").IsEmpty());
  root->Finalize();
}

struct ConverterCase {
  const char* type;
  Variant source;
  Variant current;
  Variant expected;
};

TEST_F(UIDataflow, ConverterTable) {
  const ConverterCase cases[] = {
      {"direct_copy", Variant(3), Variant(), Variant(3)},
      {"if_equal{\\ValueToCheck=tray\\ValueToSet=-1\\ValueToSetElse=0}", Variant("tray"), Variant(),
       Variant("-1")},
      {"if_equal{\\ValueToCheck=tray\\ValueToSet=-1\\ValueToSetElse=0}", Variant("taskbar"), Variant(),
       Variant("0")},
      {"if_equal{\\ValueToCheck=tray\\ValueToSet=-1}", Variant("taskbar"), Variant(), Variant()},
      {"if_equal{\\ValueToCheck=1\\ValueToSet=yes}", Variant(1), Variant(), Variant("yes")},
      {"if_unequal{\\ValueToCheck=tray\\ValueToSet=x}", Variant("tray"), Variant(), Variant()},
      {"if_unequal{\\ValueToCheck=tray\\ValueToSet=x}", Variant("bar"), Variant(), Variant("x")},
      {"uncond_set{\\ValueToSet=z}", Variant(1), Variant(), Variant("z")},
      {"alter_source{\\Operation=not}", Variant(true), Variant(), Variant(false)},
      {"alter_source{\\Operation=+\\Value=2}", Variant(3), Variant(), Variant(int64_t{5})},
      {"alter_source{\\Value=< \\Operation=0+}", Variant("x"), Variant(), Variant("< x")},
      {"alter_source{\\Operation=/\\Value=4}", Variant(2), Variant(), Variant(0.5)},
      {"alter_source{\\Operation=neg\\Value=10}", Variant(3), Variant(), Variant(int64_t{7})},
      {"alter_source{\\Operation=what}", Variant(3), Variant(), Variant()},
      // Past the 64-bit range nothing is written.
      {"alter_source{\\Operation=*\\Value=9223372036854775807}", Variant(2), Variant("kept"), Variant("kept")},
      {"alter_source{\\Operation=+\\Value=9223372036854775807}", Variant(1), Variant("kept"), Variant("kept")},
      {"alter_source{\\Operation=neg\\Value=-9223372036854775808}", Variant(1), Variant("kept"),
       Variant("kept")},
      {"bittest{\\BitMask=6}", Variant(7), Variant(), Variant(true)},
      {"bittest{\\BitMask=6}", Variant(5), Variant(), Variant(false)},
      {"bitset{\\BitMask=16\\ClearMask=19}", Variant(true), Variant(3), Variant(16)},
      {"bitset{\\BitMask=16\\ClearMask=19}", Variant(false), Variant(3), Variant(3)},
      {"scale", Variant(2), Variant(), Variant("x2")},
      {"scale", Variant(1), Variant(), Variant("x1")},
      {"scale", Variant(0), Variant(), Variant("1/2")},
      {"scale", Variant(-1), Variant(), Variant("1/3")},
      {"scale", Variant("abc"), Variant(), Variant("x1")},
      {"token_filter{\\ValueToCheck=A;B}", Variant("A"), Variant(), Variant(false)},
      {"token_filter{\\ValueToCheck=A;B}", Variant("C"), Variant(), Variant(true)},
      {"token_filter{\\ValueToCheck=A;B}", Variant("AB"), Variant(), Variant(true)},
      {"token_filter{\\FilteringMode=accept\\ValueToCheck=A;B}", Variant("B"), Variant(), Variant(true)},
      {"duration{\\ConvertMode=text_to_value\\TimeUnits=s}", Variant("1.5"), Variant(),
       Variant(int64_t{1500})},
      {"duration{\\ConvertMode=text_to_value\\TimeUnits=s}", Variant("1,5"), Variant(),
       Variant(int64_t{1500})},
      {"duration{\\ConvertMode=text_to_value\\TimeUnits=s}", Variant("abc"), Variant(), Variant(int64_t{0})},
      {"duration{\\ConvertMode=value_to_text\\TimeUnits=s\\TargetTimeUnits=m}", Variant(90), Variant(),
       Variant("1.5")},
      {"duration{\\ConvertMode=text_to_value\\TimeUnits=m\\TargetTimeUnits=s}", Variant("1.5"), Variant(),
       Variant(int64_t{90})},
      {"duration{\\ConvertMode=other}", Variant(1), Variant("kept"), Variant("kept")},
      {"duration{\\ConvertMode=text_to_value\\TimeUnits=h}", Variant("1e300"), Variant("kept"), Variant("kept")},
      {"str_to_hex{\\ConvertMode=str_to_hex}", Variant("AB"), Variant(), Variant("4142")},
      {"str_to_hex{\\ConvertMode=HEX_TO_STR}", Variant("4a4B"), Variant(), Variant("JK")},
      {"str_to_hex{\\ConvertMode=wide_str_to_hex}", Variant("A"), Variant(), Variant("4100")},
      {"str_to_hex{\\ConvertMode=hex_to_wide_str}", Variant("4100"), Variant(), Variant(L"A")},
      {"convert_mouse{\\ConvertMode=shiftstate_to_text}", Variant(12 + 256), Variant(),
       Variant("Win+Ctrl+Shift")},
      {"convert_mouse{\\ConvertMode=shiftstate_to_text}", Variant(8), Variant(), Variant("Ctrl")},
      {"convert_mouse{\\ConvertMode=shiftstate_to_text}", Variant(1), Variant(), Variant("")},
      {"file_path{\\ConvertMode=extract_file_name}", Variant("C:\\a\\b.txt"), Variant(), Variant("b.txt")},
      {"file_path{\\ConvertMode=extract_file_path}", Variant("C:\\a\\b.txt"), Variant(), Variant("C:\\a\\")},
      {"file_path{\\ConvertMode=extract_file_ext}", Variant("C:\\a\\b.txt"), Variant(), Variant(".txt")},
      {"file_folders_path_converter{\\ConvertMode=path_check}", Variant("-------------------------"),
       Variant(), Variant(false)},
      {"file_folders_path_converter{\\ConvertMode=path_check}", Variant("C:\\"), Variant(), Variant(true)},
      {"file_folders_path_converter{\\ConvertMode=caption_encode}", Variant("A"), Variant(), Variant("4100")},
      {"changescale", Variant(12), Variant(), Variant(12)},
      {"convert_hotkey{\\ConvertMode=encode_shiftstate\\ShiftState=Ctrl}", Variant(true), Variant("Shift+65"),
       Variant("Ctrl+Shift+65")},
      {"convert_hotkey{\\ConvertMode=encode_shiftstate\\ShiftState=Ctrl}", Variant(false),
       Variant("Ctrl+Shift+65"), Variant("Shift+65")},
      {"convert_hotkey{\\ConvertMode=decode_shiftstate\\ShiftState=Shift}", Variant("Shift+65"), Variant(),
       Variant(true)},
      {"convert_hotkey{\\ConvertMode=decode_shiftstate\\ShiftState=Off}", Variant("Shift+65"), Variant(),
       Variant(true)},
      {"convert_hotkey{\\ConvertMode=encode_keyvalue}", Variant(66), Variant("Alt+65"), Variant("Alt+66")},
      {"convert_hotkey{\\ConvertMode=decode_keyvalue}", Variant("Win+90"), Variant(), Variant(90)},
      // Switching a key off keeps it off: the key number carries the Off bit.
      {"convert_hotkey{\\ConvertMode=encode_shiftstate\\ShiftState=Off}", Variant(false), Variant("Ctrl+65"),
       Variant("Ctrl+1048641")},
      {"convert_hotkey{\\ConvertMode=decode_shiftstate\\ShiftState=Off}", Variant("Ctrl+1048641"), Variant(),
       Variant(false)},
      {"convert_hotkey{\\ConvertMode=encode_shiftstate\\ShiftState=Off}", Variant(true),
       Variant("Ctrl+1048641"), Variant("Ctrl+65")},
      {"convert_hotkey{\\ConvertMode=encode_shiftstate\\ShiftState=Alt}", Variant(true),
       Variant("Ctrl+1048641"), Variant("Ctrl+Alt+1048641")},
      {"convert_hotkey{\\ConvertMode=decode_keyvalue}", Variant("Ctrl+1048641"), Variant(), Variant(65)},
      {"convert_hotkey{\\ConvertMode=hotkey_to_text}", Variant("Ctrl+1048641"), Variant(), Variant("Ctrl+A")},
#ifdef _WIN32
      {"convert_size{\\ConvertMode=display_value\\Measure=Height}", Variant("800x0_50%"), Variant(),
       Variant("-")},
      {"convert_size{\\ConvertMode=display_value\\Measure=Width}", Variant("800x0_50%"), Variant(),
       Variant("800px")},
      {"convert_size{\\ConvertMode=decode_value\\Measure=Height}", Variant("800x0_50%"), Variant(),
       Variant(50)},
      {"convert_size{\\ConvertMode=encode_check\\Measure=Height}", Variant(true), Variant("800x0_50%"),
       Variant("800x50%")},
      {"convert_size{\\ConvertMode=encode_value\\Measure=Width}", Variant(640), Variant("800"),
       Variant("800")},
      // A size as the user reads and types it: a new size's unset parts show their numbers.
      {"convert_size{\\ConvertMode=size_to_text}", Variant("0_100%x0_100%"), Variant(), Variant("100% x 100%")},
      {"convert_size{\\ConvertMode=size_to_text}", Variant("640x400"), Variant(), Variant("640 x 400")},
      {"convert_size{\\ConvertMode=size_to_text}", Variant("50%mx600"), Variant(), Variant("50%m x 600")},
      {"convert_size{\\ConvertMode=text_to_size}", Variant("640 x 400"), Variant("0_100%x0_100%"),
       Variant("640x400")},
      {"convert_size{\\ConvertMode=text_to_size}", Variant("50%m X 600px"), Variant("1x1"), Variant("50%mx600")},
      {"convert_size{\\ConvertMode=text_to_size}", Variant("100% \xC3\x97 75%"), Variant("1x1"),
       Variant("100%x75%")},
      // The shown text carried back as it was shown keeps the marks of the parts not given; a
      // changed number or unit makes both given.
      {"convert_size{\\ConvertMode=text_to_size}", Variant("320 x 240"), Variant("320x0_240"), Variant("320x0_240")},
      {"convert_size{\\ConvertMode=text_to_size}", Variant("100% x 100%"), Variant("0_100%x0_100%"),
       Variant("0_100%x0_100%")},
      {"convert_size{\\ConvertMode=text_to_size}", Variant("320 x 250"), Variant("320x0_240"), Variant("320x250")},
      {"convert_size{\\ConvertMode=text_to_size}", Variant("320 x 240%"), Variant("320x0_240"), Variant("320x240%")},
      // A half-typed or foreign text leaves the stored size.
      {"convert_size{\\ConvertMode=text_to_size}", Variant("640 x"), Variant("800x600"), Variant("800x600")},
      {"convert_size{\\ConvertMode=text_to_size}", Variant("6x4x2"), Variant("800x600"), Variant("800x600")},
      {"convert_size{\\ConvertMode=text_to_size}", Variant("abc x 10"), Variant("800x600"), Variant("800x600")},
      {"convert_size{\\ConvertMode=text_to_size}", Variant("99999999x1"), Variant("800x600"), Variant("800x600")},
#endif
  };
  for (const auto& c : cases) {
    auto converter = Supports<IUIDataConverter>(CreateBOMObject(c.type, ""));
    ASSERT_NE(converter, nullptr) << c.type;
    Variant result = c.current;
    converter->Convert(c.source, result);
    EXPECT_EQ(result, c.expected) << c.type << " of " << c.source.ToStringDef() << " gave "
                                  << result.ToStringDef();
  }
}

TEST_F(UIDataflow, ElementConverters) {
  auto element = std::make_shared<TUIElement>();
  element->AddParam("Checked", Variant(true), 0);
  element->AddParam("Payload", Variant("p"), 0);
  auto child = std::make_shared<TUIElement>();
  child->SetName("child");
  element->GetSubObjects()->Add(child);

  Variant result;
  auto has = Supports<IUIDataConverter>(CreateBOMObject("has_param{\\ParamName=Checked}", ""));
  has->Convert(Variant(element), result);
  EXPECT_EQ(result, Variant(true));
  result = Variant("kept");
  has->Convert(Variant("not an element"), result);
  EXPECT_EQ(result, Variant("kept"));

  auto check = Supports<IUIDataConverter>(
      CreateBOMObject("check_to_set{\\ValueToCheck=Checked\\ValueToSet=Payload}", ""));
  check->Convert(Variant(element), result);
  EXPECT_EQ(result, Variant("p"));
  check->Convert(Variant(nullptr), result);
  EXPECT_TRUE(result.IsEmpty());

  auto request = Supports<IUIDataConverter>(CreateBOMObject("uielement_request{\\UIElementName=child}", ""));
  request->Convert(Variant(element), result);
  EXPECT_EQ(result.AsIntf<IUIElement>(), child);
  request->Convert(Variant(nullptr), result);
  EXPECT_TRUE(result.IsInterface());
  EXPECT_EQ(result.AsInterface(), nullptr);
}

// ---- Undo records ----

class TWindowStub : public IUIWindow {
 public:
  std::string Context = "page1";
  std::vector<std::string> Applied;
  IUIElementPtr Element;
  std::string GetUIContext(bool) override { return Context; }
  void ApplyUIContext(const std::string& context) override { Applied.push_back(context); }
  IUIElementPtr GetWindowElement() override { return Element; }
};

class TResetCounter : public TUIElement {
 public:
  int Resets = 0;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override {
    TUIElement::HandleCommand(command, target);
    if (command->GetName() == "uiresetchangedstatus") ++Resets;
  }
};

class UIUndoRedo : public UIDataflow {
 protected:
  void SetUp() override {
    UIDataflow::SetUp();
    FEngine = std::make_shared<TUIUndoRedoEngine>();
    FWindow = std::make_shared<TWindowStub>();
    FShown = std::make_shared<TResetCounter>();
    FWindow->Element = FShown;
    FEngine->SetWindow(FWindow);
    FObject = std::make_shared<TUIElement>();
    FObject->AddParam("A", Variant(0), BOM_PARAM_STORED);
    FObject->AddParam("B", Variant(0), BOM_PARAM_STORED);
    FList = std::make_shared<TUIElement>();
    for (const char* name : {"A", "B", "C", "D"}) {
      auto item = std::make_shared<TUIElement>();
      item->SetName(name);
      FList->AddContentItem(item);
    }
  }

 public:
  // What the model does on a change: record it, then make it.
  void Change(const std::string& name, int value) {
    FEngine->RecordParamChange(FObject, name, FObject->GetParam(name), Variant(value));
    FObject->SetParam(name, Variant(value));
  }
  void Delete(const std::string& name) {
    auto item = FList->GetItem(Variant(name));
    FEngine->RecordObjectDeleted(FList, item, GetNeighbourItem(FList, item));
    FList->DeleteItem(item);
  }
  void Move(const std::string& name, int to) {
    auto item = FList->GetItem(Variant(name));
    auto destination = FList->GetItem(Variant(to));
    FEngine->RecordObjectMoved(FList, item, GetNeighbourItem(FList, item), destination);
    FList->MoveItem(item, destination);
  }
  std::string Order() {
    std::string order;
    for (int i = 0; i < FList->GetItemCount(); ++i) order += FList->GetItem(Variant(i))->GetName();
    return order;
  }

 protected:
  std::shared_ptr<TUIUndoRedoEngine> FEngine;
  std::shared_ptr<TWindowStub> FWindow;
  std::shared_ptr<TResetCounter> FShown;
  std::shared_ptr<TUIElement> FObject;
  std::shared_ptr<TUIElement> FList;
};

TEST_F(UIUndoRedo, UndoneStepsAreLostToANewChange) {
  Change("A", 1);
  Change("A", 2);
  Change("A", 3);
  FEngine->Undo();
  FEngine->Undo();
  EXPECT_EQ(FObject->GetParam("A"), Variant(1));
  EXPECT_TRUE(FEngine->CanRedo());
  Change("B", 5);
  EXPECT_FALSE(FEngine->CanRedo());
  EXPECT_EQ(FEngine->GetStepCount(), 2);
  FEngine->Undo();
  FEngine->Undo();
  EXPECT_EQ(FObject->GetParam("A"), Variant(0));
  EXPECT_EQ(FObject->GetParam("B"), Variant(0));
  EXPECT_EQ(FShown->Resets, 1);  // once, after the first step of the chain was undone
  EXPECT_FALSE(FEngine->CanUndo());
  FEngine->Redo();
  EXPECT_EQ(FObject->GetParam("A"), Variant(1));
  // Everything undone, then a change: a new chain.
  FEngine->Undo();
  Change("B", 9);
  EXPECT_EQ(FEngine->GetStepCount(), 1);
}

TEST_F(UIUndoRedo, CommandsFollowTheChain) {
  auto undo = Supports<IUICommand>(CreateBOMObject("bomuicommand", "Undo"));
  auto redo = Supports<IUICommand>(CreateBOMObject("bomuicommand", "Redo"));
  FEngine->UpdateCommand(undo, nullptr);
  EXPECT_FALSE(undo->GetEnabled());
  EXPECT_EQ(undo->GetResult(), UI_RESULT_HANDLED);
  Change("A", 1);
  undo->SetResult(0);  // as Update does before it asks
  FEngine->UpdateCommand(undo, nullptr);
  EXPECT_TRUE(undo->GetEnabled());
  undo->SetResult(0);
  FEngine->HandleCommand(undo, nullptr);
  EXPECT_EQ(FObject->GetParam("A"), Variant(0));
  redo->SetResult(0);
  FEngine->UpdateCommand(redo, nullptr);
  EXPECT_TRUE(redo->GetEnabled());
}

TEST_F(UIUndoRedo, GroupsUndoTogetherAndNavigate) {
  FEngine->BeginGroup();
  FEngine->BeginGroup();
  Change("A", 1);
  FWindow->Context = "page2";
  Change("B", 2);
  FEngine->EndGroup();
  FEngine->EndGroup();
  FEngine->EndGroup();  // without a begin: ignored
  FEngine->Undo();
  EXPECT_EQ(FObject->GetParam("A"), Variant(0));
  EXPECT_EQ(FObject->GetParam("B"), Variant(0));
  EXPECT_EQ(FWindow->Applied, (std::vector<std::string>{"page1"}));
  EXPECT_EQ(FEngine->GetLastContext(), "page2");
  FEngine->Redo();
  EXPECT_EQ(FObject->GetParam("B"), Variant(2));
  EXPECT_EQ(FWindow->Applied, (std::vector<std::string>{"page1", "page2"}));
  // A group in which nothing was recorded leaves no trace.
  FEngine->BeginGroup();
  FEngine->EndGroup();
  EXPECT_EQ(FEngine->GetStepCount(), 2);
}

// A step that fails while it is undone or redone must not leave the engine busy: it would record
// nothing for the rest of the session.
TEST_F(UIUndoRedo, AFailingStepLeavesRecordingOn) {
  struct TFailingStep : TUIUndoRedoCommand {
    bool FailUndo;
    explicit TFailingStep(bool failUndo) : FailUndo(failUndo) {}
    void Undo() override {
      if (FailUndo) throw std::runtime_error("undo");
    }
    void Redo() override { throw std::runtime_error("redo"); }
  };
  FEngine->AddStep(std::make_unique<TFailingStep>(true));
  EXPECT_THROW(FEngine->Undo(), std::runtime_error);
  EXPECT_FALSE(FEngine->IsBusy());
  Change("A", 1);
  EXPECT_EQ(FEngine->GetStepCount(), 2);

  FEngine->ClearSteps();
  FEngine->AddStep(std::make_unique<TFailingStep>(false));
  FEngine->Undo();
  EXPECT_THROW(FEngine->Redo(), std::runtime_error);
  EXPECT_FALSE(FEngine->IsBusy());
  Change("B", 1);
  EXPECT_EQ(FEngine->GetStepCount(), 1) << "recorded again, as a new chain";
}

TEST_F(UIUndoRedo, SuspensionRecordsNothing) {
  FEngine->Suspend();
  FEngine->Suspend();
  Change("A", 1);
  EXPECT_TRUE(FEngine->Resume());
  Change("A", 2);
  EXPECT_EQ(FEngine->GetStepCount(), 0);
  EXPECT_TRUE(FEngine->Resume());
  EXPECT_FALSE(FEngine->Resume());
  Change("A", 3);
  EXPECT_EQ(FEngine->GetStepCount(), 1);
}

TEST_F(UIUndoRedo, ListChangesComeBackInPlace) {
  struct Case {
    std::function<void(UIUndoRedo&)> change;
    const char* after;
  };
  const Case cases[] = {
      {[](UIUndoRedo& t) { t.Delete("B"); }, "ACD"},   {[](UIUndoRedo& t) { t.Delete("D"); }, "ABC"},
      {[](UIUndoRedo& t) { t.Delete("A"); }, "BCD"},   {[](UIUndoRedo& t) { t.Move("B", 0); }, "BACD"},
      {[](UIUndoRedo& t) { t.Move("B", 3); }, "ACDB"}, {[](UIUndoRedo& t) { t.Move("D", 1); }, "ADBC"},
  };
  for (const auto& c : cases) {
    SetUp();
    c.change(*this);
    EXPECT_EQ(Order(), c.after);
    FEngine->Undo();
    EXPECT_EQ(Order(), "ABCD") << c.after;
    FEngine->Redo();
    EXPECT_EQ(Order(), c.after);
  }
}

}  // namespace
