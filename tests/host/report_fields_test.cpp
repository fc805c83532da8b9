// How the views of the report read the values of its events: a string as it
// is, anything else as the library prints it on one line, and a member that
// is missing, or asked of a value that is not an object, as null.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tools/host/json/json_value.h"
#include "tools/host/report/report_fields.h"

namespace {

using host::Json;

TEST(ReportFieldsTest, ValuesPrintAsTheLibraryPrintsThem) {
    const struct {
        const char* label;
        Json value;
    } cases[] = {
        {"zero", 0u},
        {"unsigned", 4294967295u},
        {"largest_unsigned", std::numeric_limits<uint64_t>::max()},
        {"negative", -3},
        {"smallest_signed", std::numeric_limits<int64_t>::min()},
        {"true", true},
        {"false", false},
        {"null", nullptr},
        {"real", 0.25},
        {"array", Json::array({1, "two", nullptr})},
        {"object", {{"mask", 5u}, {"datasets", {0, 2}}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(host::ReportValue(row.value), row.value.dump());
    }
    EXPECT_EQ(host::ReportValue(Json("a \"quoted\" name")), "a \"quoted\" name");
}

TEST(ReportFieldsTest, MembersAreFoundByTheirWholeName) {
    const Json event = {{"unit", "M0"}, {"units", 2}, {"stored", false}};
    EXPECT_EQ(host::Member(event, "unit"), "M0");
    EXPECT_EQ(host::Member(event, "units"), 2);
    EXPECT_EQ(host::Member(event, "stored"), false);
    EXPECT_TRUE(host::Member(event, "uni").is_null());
    EXPECT_TRUE(host::Member(event, "unitss").is_null());
    EXPECT_TRUE(host::Member(Json::array({event}), "unit").is_null());
    EXPECT_TRUE(host::Member(Json("unit"), "unit").is_null());
}

TEST(ReportFieldsTest, DatasetBitsPrintAsNumbers) {
    const Json record = {{"record", "drive"},
                         {"hex", "00"},
                         {"usedDatasets", {{"mask", 5u}, {"datasets", {0, 2}}}},
                         {"highPriority", {{"mask", 1u}, {"datasets", {0}}}},
                         {"usage1", {{"mask", 0u}, {"datasets", Json::array()}}}};
    std::string used;
    std::string high;
    std::string usage;
    for (const host::ReportField& field : host::RecordFields(record)) {
        if (field.label == "used datasets") used = field.value;
        if (field.label == "high priority") high = field.value;
        if (field.label == "usage 1") usage = field.value;
    }
    EXPECT_EQ(used, "0x05  datasets 0 2");
    EXPECT_EQ(high, "0x01  dataset 0");
    EXPECT_EQ(usage, "0x00  no dataset");
}

}  // namespace
