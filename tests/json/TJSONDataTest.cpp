// SPDX-License-Identifier: GPL-3.0-or-later
#include "json/TJSONData.h"

#include <cmath>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qn {
namespace {

using ::testing::ThrowsMessage;

/// Puts the registry back as the program sets it, whatever a test registered.
class Registry : public ::testing::Test {
protected:
    // The value class registry is shared by every test, so this puts TJSONFloatNumberCustom back
    // in the Float slot after tests that register other classes.
    void TearDown() override {
        RegisterValueClass(JsonValueSlot::Float, &TJSONFloatNumberCustom::ClassType());
    }
};

TEST(JsonValues, ReportTypeAndNumberKindOfTheirClass) {
    const TJSONFloatNumberCustom custom(1.5);
    const TJSONQWordNumber qword(1);
    const TJSONInt64Number int64(1);
    const TJSONIntegerNumber integer(1);
    EXPECT_EQ(custom.ValueType(), JsonType::Number);
    EXPECT_EQ(custom.NumberKind(), JsonNumberKind::Float);
    EXPECT_EQ(qword.NumberKind(), JsonNumberKind::QWord);
    EXPECT_EQ(int64.NumberKind(), JsonNumberKind::Int64);
    EXPECT_EQ(integer.NumberKind(), JsonNumberKind::Integer);
    EXPECT_EQ(TJSONString("x").ValueType(), JsonType::String);
    EXPECT_EQ(TJSONBoolean(true).ValueType(), JsonType::Boolean);
    EXPECT_EQ(TJSONNull().ValueType(), JsonType::Null);
    EXPECT_EQ(TJSONArray().ValueType(), JsonType::Array);
    EXPECT_EQ(TJSONObject().ValueType(), JsonType::Object);
    // Pins the enum's numeric value: reordering JsonType makes this fail.
    EXPECT_EQ(static_cast<int>(JsonType::Object), 6);
}

TEST(JsonValues, ConvertAsTheirClassSays) {
    struct Case {
        std::unique_ptr<TJSONData> value;
        bool boolean;
        double real;
        std::int32_t integer;
        std::int64_t int64;
        std::string text;
    };
    // Cases: 2^32 + 1 gives 1 as a 32-bit integer, the low 32 bits; the largest QWord gives -1 as
    // both signed types; floats round half to even (2.5 to 2, 3.5 to 4, -2.5 to -2); a large float
    // keeps its low 32 bits after rounding; ToText prints floats with more digits than the
    // shortest JSON form and booleans capitalised.
    Case cases[] = {
        {std::make_unique<TJSONIntegerNumber>(-7), true, -7.0, -7, -7, "-7"},
        {std::make_unique<TJSONIntegerNumber>(0), false, 0.0, 0, 0, "0"},
        {std::make_unique<TJSONInt64Number>(4294967297), true, 4294967297.0, 1, 4294967297,
         "4294967297"},
        {std::make_unique<TJSONInt64Number>(-5), true, -5.0, -5, -5, "-5"},
        {std::make_unique<TJSONQWordNumber>(18446744073709551615ULL), true, 18446744073709551615.0,
         -1, -1, "18446744073709551615"},
        {std::make_unique<TJSONFloatNumberCustom>(2.5), true, 2.5, 2, 2, "2.5"},
        {std::make_unique<TJSONFloatNumberCustom>(3.5), true, 3.5, 4, 4, "3.5"},
        {std::make_unique<TJSONFloatNumberCustom>(-2.5), true, -2.5, -2, -2, "-2.5"},
        {std::make_unique<TJSONFloatNumberCustom>(4294967297.4), true, 4294967297.4, 1, 4294967297,
         "4294967297.3999996"},
        {std::make_unique<TJSONBoolean>(true), true, 1.0, 1, 1, "True"},
        {std::make_unique<TJSONBoolean>(false), false, 0.0, 0, 0, "False"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value->ToBoolean(), c.boolean);
        EXPECT_EQ(c.value->ToFloat(), c.real);
        EXPECT_EQ(c.value->ToInteger(), c.integer);
        EXPECT_EQ(c.value->ToInt64(), c.int64);
        EXPECT_EQ(c.value->ToText(), c.text);
    }
}

TEST(JsonValues, FloatsOutsideTheIntegerRangeConvertToTheNearestBound) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // Out-of-range floats clamp: 2^63 and infinity give the largest int64, -2^63 and -1e300 the
    // smallest, and NaN gives 0.
    EXPECT_EQ(TJSONFloatNumberCustom(1e300).ToInt64(), kMax);
    EXPECT_EQ(TJSONFloatNumberCustom(-1e300).ToInt64(), kMin);
    EXPECT_EQ(TJSONFloatNumberCustom(9223372036854775808.0).ToInt64(), kMax);
    EXPECT_EQ(TJSONFloatNumberCustom(-9223372036854775808.0).ToInt64(), kMin);
    EXPECT_EQ(TJSONFloatNumberCustom(std::numeric_limits<double>::infinity()).ToInt64(), kMax);
    EXPECT_EQ(TJSONFloatNumberCustom(std::nan("")).ToInt64(), 0);
}

TEST(JsonValues, NullAndContainersRefuseEveryConversion) {
    const TJSONNull null;
    const TJSONArray array;
    const TJSONObject object;
    // The messages are matched exactly, including "Null" capitalised but "array" and "object" not.
    const std::pair<const TJSONData*, const char*> cases[] = {
        {&null, "Cannot convert data from Null value"},
        {&array, "Cannot convert data from array value"},
        {&object, "Cannot convert data from object value"},
    };
    for (const auto& c : cases) {
        const TJSONData* value = c.first;
        const char* message = c.second;
        SCOPED_TRACE(message);
        EXPECT_THAT([&] { (void)value->ToBoolean(); }, ThrowsMessage<EJSON>(message));
        EXPECT_THAT([&] { (void)value->ToFloat(); }, ThrowsMessage<EJSON>(message));
        EXPECT_THAT([&] { (void)value->ToInteger(); }, ThrowsMessage<EJSON>(message));
        EXPECT_THAT([&] { (void)value->ToInt64(); }, ThrowsMessage<EJSON>(message));
        EXPECT_THAT([&] { (void)value->ToText(); }, ThrowsMessage<EJSON>(message));
    }
}

TEST(JsonValues, ScalarsHaveNoItemsAndStringsKeepZeroBytes) {
    const std::string bytes("a\0b", 3);
    const TJSONString text(bytes);
    EXPECT_EQ(text.ToText(), bytes);
    // A scalar reports zero items, and Item on it returns nullptr instead of throwing.
    EXPECT_EQ(text.Count(), 0);
    EXPECT_EQ(text.Item(0), nullptr);
    EXPECT_EQ(TJSONBoolean(true).JsonText(), "true");
    EXPECT_EQ(TJSONNull().JsonText(), "null");
}

TEST(JsonObject, FindsMembersByExactNameAndFallsBackToDefaults) {
    TJSONObject object;
    object.AddMember("Width", std::make_unique<TJSONIntegerNumber>(3));
    object.AddMember("x", std::make_unique<TJSONString>("100"));
    object.AddMember("y", std::make_unique<TJSONFloatNumberCustom>(1.5));
    object.AddBoolean("flag", true);
    EXPECT_NE(object.Find("Width"), nullptr);
    // Lookup is case-sensitive, and giving a type makes a member of another type count as absent.
    EXPECT_EQ(object.Find("width"), nullptr);
    EXPECT_EQ(object.Find("Width", JsonType::String), nullptr);
    // GetInteger returns the default for a string member, even one holding digits, but rounds the
    // float 1.5 to 2.
    EXPECT_EQ(object.GetInteger("x", 80), 80);
    EXPECT_EQ(object.GetInteger("y", 80), 2);
    EXPECT_EQ(object.GetInteger("missing", 80), 80);
    EXPECT_EQ(object.GetText("x", "d"), "100");
    EXPECT_EQ(object.GetText("Width", "d"), "d");
    EXPECT_TRUE(object.GetBoolean("flag", false));
    // GetBoolean on a string member also falls back to the default.
    EXPECT_FALSE(object.GetBoolean("x", false));
    // MemberName indexes members in insertion order.
    EXPECT_EQ(object.MemberName(2), "y");
}

TEST(JsonObject, RefusesDuplicateNamesAndStaysUnchanged) {
    TJSONObject object;
    // AddInteger returns the new member's position, 0 for the first.
    EXPECT_EQ(object.AddInteger("a", 1), 0);
    EXPECT_THAT([&] { object.AddMember("a", std::make_unique<TJSONNull>()); },
                ThrowsMessage<EJSON>("Duplicate object member: \"a\""));
    EXPECT_THAT([&] { object.AddBoolean("a", true); },
                ThrowsMessage<EJSON>("Duplicate object member: \"a\""));
    EXPECT_EQ(object.Count(), 1);
    EXPECT_EQ(object.Item(0)->ToInteger(), 1);
}

TEST(JsonObject, LongNamesAreComparedWhole) {
    // Names that agree in their first 255 bytes and differ after them.
    const std::string prefix(255, 'n');
    // The three names are 256, 256 and 255 bytes long, so telling them apart and spotting the
    // duplicate require comparing past the 255th byte.
    TJSONObject object;
    object.AddInteger(prefix + "1", 1);
    object.AddInteger(prefix + "2", 2);
    object.AddInteger(prefix, 0);
    EXPECT_THAT([&] { object.AddInteger(prefix + "2", 3); },
                ThrowsMessage<EJSON>("Duplicate object member: \"" + prefix + "2\""));
    EXPECT_EQ(object.Count(), 3);
    EXPECT_EQ(object.MemberName(1), prefix + "2");
    EXPECT_EQ(object.Find(prefix + "2")->ToInteger(), 2);
    EXPECT_EQ(object.Find(prefix)->ToInteger(), 0);
}

TEST(JsonObject, LargeObjectsFindEveryMemberAndEveryDuplicate) {
    TJSONObject object;
    constexpr int kCount = 5000;
    for (int i = 0; i < kCount; ++i) {
        // Each AddInteger returns i, the member's position, for 5,000 names.
        ASSERT_EQ(object.AddInteger("k" + std::to_string(i), i), i);
    }
    // Every seventh name is both found and refused as a duplicate.
    for (int i = 0; i < kCount; i += 7) {
        ASSERT_EQ(object.Find("k" + std::to_string(i))->ToInteger(), i);
        ASSERT_THROW(object.AddInteger("k" + std::to_string(i), 0), EJSON);
    }
    EXPECT_EQ(object.Find("k5000"), nullptr);
    EXPECT_EQ(object.Count(), kCount);
}

TEST_F(Registry, FactoryMakesTheRegisteredClass) {
    // Each CreateJSONFloat call makes an instance of the class registered at that moment.
    RegisterValueClass(JsonValueSlot::Float, &TJSONFloatNumber::ClassType());
    EXPECT_EQ(&CreateJSONFloat(1.0)->ClassOf(), &TJSONFloatNumber::ClassType());
    RegisterValueClass(JsonValueSlot::Float, &TJSONFloatNumberCustom::ClassType());
    EXPECT_EQ(&CreateJSONFloat(1.0)->ClassOf(), &TJSONFloatNumberCustom::ClassType());
    // CreateJSONInt64 is checked against TJSONInt64Number itself after the Float slot changes.
    EXPECT_EQ(&CreateJSONInt64(1)->ClassOf(), &TJSONInt64Number::ClassType());
    EXPECT_EQ(CreateJSONQWord(18446744073709551615ULL)->ToText(), "18446744073709551615");
    EXPECT_EQ(CreateJSONObject()->ValueType(), JsonType::Object);

    TJSONArray array;
    array.AddText("s");
    EXPECT_EQ(array.Item(0)->ToText(), "s");
}

TEST_F(Registry, RefusesClassesOutsideTheSlotFamily) {
    RegisterValueClass(JsonValueSlot::Float, &TJSONFloatNumberCustom::ClassType());
    // A null class is refused too, reported as "Nil" in the message.
    EXPECT_THAT([] { RegisterValueClass(JsonValueSlot::Float, nullptr); },
                ThrowsMessage<EJSON>(
                    "Cannot set instance class: Nil does not descend from TJSONFloatNumber."));
    EXPECT_THAT(
        [] { RegisterValueClass(JsonValueSlot::Float, &TJSONString::ClassType()); },
        ThrowsMessage<EJSON>(
            "Cannot set instance class: TJSONString does not descend from TJSONFloatNumber."));
    // The Integer slot accepts only descendants of TJSONIntegerNumber, so the Int64 class is
    // refused there.
    EXPECT_THAT([] { RegisterValueClass(JsonValueSlot::Integer, &TJSONInt64Number::ClassType()); },
                ThrowsMessage<EJSON>("Cannot set instance class: TJSONInt64Number does not descend "
                                     "from TJSONIntegerNumber."));
    // A refused registration leaves the slot as it was.
    EXPECT_EQ(&RegisteredValueClass(JsonValueSlot::Float), &TJSONFloatNumberCustom::ClassType());
}

TEST(JsonValues, CloneKeepsClassesNamesAndOrder) {
    auto root = std::make_unique<TJSONObject>();
    auto items = std::make_unique<TJSONArray>();
    items->Add(std::make_unique<TJSONFloatNumberCustom>(0.5));
    items->Add(std::make_unique<TJSONQWordNumber>(18446744073709551615ULL));
    items->Add(std::make_unique<TJSONObject>());
    root->AddMember("z", std::move(items));
    root->AddMember("a", std::make_unique<TJSONString>(std::string("x\0y", 3)));
    root->AddMember("n", std::make_unique<TJSONNull>());

    // The copy must keep member order ("z" before "a", not sorted), the zero byte inside a string,
    // each item's class and the full QWord value.
    const std::unique_ptr<TJSONData> copy = root->Clone();
    const TJSONObject* object = copy->AsObject();
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->Count(), 3);
    EXPECT_EQ(object->MemberName(0), "z");
    EXPECT_EQ(object->MemberName(1), "a");
    EXPECT_EQ(object->Item(1)->ToText(), std::string("x\0y", 3));
    const TJSONData* copiedItems = object->Item(0);
    ASSERT_EQ(copiedItems->Count(), 3);
    EXPECT_EQ(&copiedItems->Item(0)->ClassOf(), &TJSONFloatNumberCustom::ClassType());
    EXPECT_EQ(copiedItems->Item(1)->ToText(), "18446744073709551615");
    EXPECT_EQ(copiedItems->Item(2)->ValueType(), JsonType::Object);
    // The copied item is a different object from the one in the original tree.
    EXPECT_NE(copiedItems->Item(0), root->Find("z")->Item(0));
}

} // namespace
} // namespace qn
