// The template library runs its "AutoExec" items through the step a higher layer registers: the
// model core itself knows nothing of what the items are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objectmodel/core/BOMObjects.h"
#include "objectmodel/core/BOMTemplates.h"

namespace {

struct TStepCall {
  std::string Name;
  bool Initialized;
};
std::vector<TStepCall> gCalls;

void RecordStep(const IBOMCollectionPtr& items) {
  for (int i = 0; i < items->GetCount(); ++i) {
    const auto item = items->GetItemAt(i);
    gCalls.push_back({item ? item->GetName() : "<null>", item && item->IsInitialized()});
  }
}

const char kLibrary[] = R"(<App><Templates>
  <AutoExec type="object"><content><object name="one"/><object name="two"/></content></AutoExec>
  <content><object name="T" A="1"/></content>
</Templates></App>)";

IBOMObjectPtr LoadLibrary() {
  auto root = std::make_shared<TBOMObject>();
  LoadObjectFromString(root, kLibrary);
  return root;
}

TEST(TemplateAutoExec, RegisteredStepRunsEveryItemInOrderWhileInitialized) {
  RegisterBOMObjectClasses();
  RegisterTemplateLibraryClass();

  // Without a step (a program without data flows) the library loads and runs nothing.
  SetTemplateAutoExecStep(nullptr);
  gCalls.clear();
  auto plain = LoadLibrary();
  ASSERT_NE(plain->FindObject("Templates/AutoExec"), nullptr);
  EXPECT_TRUE(gCalls.empty());

  SetTemplateAutoExecStep(RecordStep);
  auto root = LoadLibrary();
  SetTemplateAutoExecStep(nullptr);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].Name, "one");
  EXPECT_EQ(gCalls[1].Name, "two");
  EXPECT_TRUE(gCalls[0].Initialized && gCalls[1].Initialized);
  // Finalized again once they ran.
  EXPECT_FALSE(root->FindObject("Templates/AutoExec")->IsInitialized());
  EXPECT_EQ(root->FindObject("Templates/T")->GetParamStr("A"), "1");
}

}  // namespace
