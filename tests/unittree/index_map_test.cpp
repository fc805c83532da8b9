// Lookups in the unit tree's sorted index arrays: a value is found by its own
// index and by no other, whatever indexes the map holds and in what order they
// were inserted, including indexes that are not 0, 1, 2, ... without gaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "tools/unittree/index_map.h"

namespace {

TEST(IndexMap, FindsEachIndexOnlyAsItself) {
    struct Row {
        const char* label;
        std::vector<int32_t> inserted;  // in insertion order
    };
    const Row rows[] = {
        {"empty", {}},
        {"dense from 0", {0, 1, 2, 3}},
        {"dense, inserted backwards", {3, 2, 1, 0}},
        {"gap in the middle", {0, 1, 3, 4}},
        {"starts above 0", {1, 2, 3}},
        {"value equal to a later position", {0, 2, 5, 6, 7, 8}},
        {"negative indexes", {-3, -1, 0, 1}},
        {"extremes", {INT32_MIN, 0, 2, INT32_MAX}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        unittree::IndexMap<int64_t> map;
        std::map<int32_t, int64_t> expected;
        for (int32_t index : row.inserted) {
            map[index] = int64_t{index} * 10 + 7;
            expected[index] = int64_t{index} * 10 + 7;
        }
        ASSERT_EQ(map.size(), expected.size());
        std::vector<int32_t> probes = {INT32_MIN, INT32_MAX, -4, -3, -2, -1};
        for (int32_t index = 0; index <= 10; ++index) probes.push_back(index);
        const unittree::IndexMap<int64_t>& constMap = map;
        for (int32_t probe : probes) {
            SCOPED_TRACE(probe);
            auto want = expected.find(probe);
            auto found = map.find(probe);
            auto constFound = constMap.find(probe);
            if (want == expected.end()) {
                EXPECT_TRUE(found == map.end());
                EXPECT_TRUE(constFound == constMap.end());
                continue;
            }
            ASSERT_TRUE(found != map.end());
            ASSERT_TRUE(constFound != constMap.end());
            EXPECT_EQ(found->first, probe);
            EXPECT_EQ(found->second, want->second);
            EXPECT_EQ(constFound->first, probe);
            EXPECT_EQ(constFound->second, want->second);
        }
        // Kept sorted whatever the insertion order.
        std::vector<int32_t> order;
        for (const auto& entry : map) order.push_back(entry.first);
        std::vector<int32_t> sorted;
        sorted.reserve(expected.size());
        for (const auto& entry : expected) sorted.push_back(entry.first);
        EXPECT_EQ(order, sorted);
    }
}

}  // namespace
