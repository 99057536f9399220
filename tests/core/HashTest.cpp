/*
 * Fixes exact values of the string hash and checks that the delete helpers free what they are
 * given.
 */
#include "core/hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

TEST(hashString, Table)
{
    hash::hashString h;
    EXPECT_EQ(h(""), 0u);
    EXPECT_EQ(h("a"), 97u);
    // 583 is 97 * 5 + 98.
    EXPECT_EQ(h("ab"), 583u);
    EXPECT_EQ(h("\xFF"), 4294967295u);
    // Hashing stops at the zero byte, so this equals "ab".
    EXPECT_EQ(h(std::string("ab\0cd", 5)), 583u);
    // Wraps in 32 bits whatever size_t is.
    EXPECT_LE(h(std::string(100, 'z')), 0xFFFFFFFFu);
}

namespace {
int deleted = 0;
struct Counted {
    ~Counted() { ++deleted; }
};
} // namespace

TEST(ContainerHelpers, DeleteItemAndWithData)
{
    delete_item<Counted>(nullptr);
    std::map<int, Counted*> owned{{1, new Counted}, {2, new Counted}};
    // Counting starts here, so only the map's two objects are seen.
    deleted = 0;
    std::for_each(owned.begin(), owned.end(), with_data<int, Counted*, void (*)(Counted*)>(delete_item<Counted>));
    EXPECT_EQ(deleted, 2);
}
