// Parameter arrays of model objects.
#include <gtest/gtest.h>

#include <string>

#include "support/BOMParams.h"

namespace {

std::vector<std::string> Names(const TParamsArray& params) {
  std::vector<std::string> names;
  for (int i = 0; i < params.GetCount(); ++i) names.push_back(params[i].Name);
  return names;
}

TEST(BOMParams, GrowsByFourAndFindsNamesIgnoringCase) {
  TParamsArray params;
  for (const char* n : {"name", "a", "b", "c", "d"}) params.Add(n, Variant(n), 1);
  EXPECT_EQ(params.GetCount(), 5);
  EXPECT_EQ(params.GetCapacity(), 8);
  ASSERT_NE(params.FindParam("NAME"), nullptr);
  EXPECT_EQ(params.FindParam("NAME")->Value, Variant("name"));
  EXPECT_EQ(params.FindParam("nam"), nullptr);
  EXPECT_EQ(params.IndexOfName("C"), 3);
  EXPECT_EQ(params.IndexOf(params.FindParam("d")), 4);
  EXPECT_EQ(params.IndexOf(nullptr), -1);
  params.Clear();
  EXPECT_EQ(params.GetCount(), 0);
  EXPECT_EQ(params.GetCapacity(), 0);
}

TEST(BOMParams, ReservedRoomKeepsRecordsInPlaceAndTheCapacityStepOfFour) {
  TParamsArray params;
  params.Reserve(10);
  EXPECT_EQ(params.GetCapacity(), 0);
  const TBOMParam* first = params.Add("p0", Variant(0), 0);
  for (int i = 1; i < 10; ++i) params.Add("p" + std::to_string(i), Variant(i), 0);
  EXPECT_EQ(params.FindParam("p0"), first) << "no record moved within the reserved room";
  EXPECT_EQ(params.GetCapacity(), 12);
  EXPECT_EQ(params.FindParam("P9")->Value, Variant(9));
  params.Reserve(2);  // less than held: nothing changes
  EXPECT_EQ(params.GetCount(), 10);
  EXPECT_EQ(params.FindParam("p0"), first);
}

TEST(BOMParams, DeleteMovesTheLastRecordIntoTheGap) {
  TParamsArray params;
  for (const char* n : {"a", "b", "c"}) params.Add(n, Variant(), 0);
  params.Delete(Variant(0));
  EXPECT_EQ(Names(params), (std::vector<std::string>{"c", "b"}));
  params.Delete(Variant("B"));
  EXPECT_EQ(Names(params), (std::vector<std::string>{"c"}));
  params.Delete(Variant("missing"));
  params.Delete(Variant(7));
  EXPECT_EQ(Names(params), (std::vector<std::string>{"c"}));
}

TEST(BOMParams, KeysByKind) {
  TParamsArray params;
  for (const char* n : {"x", "y", "z", "2"}) params.Add(n, Variant(), 0);
  EXPECT_EQ(params.IndexOfKey(Variant(2)), 2);
  EXPECT_EQ(params.IndexOfKey(Variant::Smallint(1)), 1);
  EXPECT_EQ(params.IndexOfKey(Variant::Byte(0)), 0);
  EXPECT_EQ(params.IndexOfKey(Variant("2")), 3);  // a text key is a name, not an index
  EXPECT_EQ(params.IndexOfKey(Variant(L"y")), 1);
  EXPECT_EQ(params.IndexOfKey(Variant(2.0)), -1);
  EXPECT_EQ(params.IndexOfKey(Variant(true)), -1);
  EXPECT_EQ(params.GetParamRecord(Variant(true)), nullptr);
  EXPECT_EQ(params.GetParamRecord(Variant(9)), nullptr);
  EXPECT_EQ(params.GetParamRecord(Variant("z"))->Name, "z");
}

TEST(BOMParams, ValuesAndFlags) {
  TParamsArray params;
  params.Add("Width", Variant(10), 1);
  EXPECT_TRUE(params.SetValue("width", Variant(20)));
  EXPECT_FALSE(params.SetValue("height", Variant(20)));
  EXPECT_EQ(params.GetCount(), 1);
  EXPECT_EQ(params.GetValueDef("WIDTH", Variant(0)), Variant(20));
  EXPECT_EQ(params.GetValueDef("height", Variant("def")), Variant("def"));
  EXPECT_EQ(params.AddFlags("width", 2), 3);
  EXPECT_EQ(params.AddFlags("height", 2), 0);
  std::string name;
  Variant value;
  EXPECT_TRUE(params.GetParam(0, name, value));
  EXPECT_EQ(name, "Width");
  EXPECT_FALSE(params.GetParam(1, name, value));
}

TEST(BOMParams, ReservedNamesIgnoreCase) {
  for (const char* n : {"name", "type", "Template", "OWNSTORAGE", "condition", "persistable", "partial_load"})
    EXPECT_TRUE(IsReservedParamName(n)) << n;
  for (const char* n : {"names", "", "Caption", "partial"}) EXPECT_FALSE(IsReservedParamName(n)) << n;
}

}  // namespace
