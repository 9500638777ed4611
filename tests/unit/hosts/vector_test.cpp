#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hosts/cad_t.h"
#include "hosts/vector.h"

namespace {

cad_t Record(int n) {
    cad_t record;
    memset(&record, 0, sizeof(record));
    record.version = n;
    return record;
}

TEST(Vector, NewVectorIsEmptyAndYieldsTheDefaultItem) {
    Vector<cad_t> vector;
    EXPECT_EQ(0, vector.Count());
    EXPECT_EQ(0, vector.TableSize());
    EXPECT_EQ(&Vector<cad_t>::defaultItem, &vector[0]);
}

TEST(Vector, TableGrowsByAQuarterAsPagesAreAdded) {
    Vector<cad_t> vector;
    std::vector<int> sizesSeen;
    // Page index p is first needed by record p * 128; the table must then
    // have more than p slots.
    const int lastPage = 607;
    for (int i = 0; i <= lastPage * 128; ++i) {
        vector.Add(Record(i));
        if (sizesSeen.empty() || sizesSeen.back() != vector.TableSize()) {
            sizesSeen.push_back(vector.TableSize());
        }
    }
    EXPECT_EQ((std::vector<int>{128, 160, 200, 250, 312, 390, 487, 608}), sizesSeen);
    EXPECT_EQ(lastPage * 128 + 1, vector.Count());
    EXPECT_EQ(lastPage * 128, vector[lastPage * 128].version);
}

TEST(Vector, RecordsNeverMoveWhenPagesOrTheTableGrow) {
    Vector<cad_t> vector;
    vector.Add(Record(0));
    vector.Add(Record(1));
    cad_t* first = &vector[0];
    cad_t* second = &vector[1];
    for (int i = 2; i <= 128 * 128 + 5; ++i) {  // crosses a page and a table growth
        vector.Add(Record(i));
    }
    EXPECT_EQ(160, vector.TableSize());
    EXPECT_EQ(first, &vector[0]);
    EXPECT_EQ(second, &vector[1]);
    EXPECT_EQ(1, vector[1].version);
    // Records of one page are contiguous; the next page is a block of its own.
    EXPECT_EQ(&vector[0] + 127, &vector[127]);
}

TEST(Vector, ClearKeepsPagesForTheNextRecords) {
    Vector<cad_t> vector;
    for (int i = 0; i < 130; ++i) {
        vector.Add(Record(i));
    }
    cad_t* first = &vector[0];
    cad_t* secondPage = &vector[128];
    vector.Clear();
    EXPECT_EQ(0, vector.Count());
    EXPECT_EQ(&Vector<cad_t>::defaultItem, &vector[0]);
    EXPECT_EQ(128, vector.TableSize());
    for (int i = 0; i < 129; ++i) {
        vector.Add(Record(1000 + i));
    }
    EXPECT_EQ(first, &vector[0]);
    EXPECT_EQ(secondPage, &vector[128]);
    EXPECT_EQ(1128, vector[128].version);
}

TEST(Vector, OutOfRangeIndexesShareOneWritableDefaultItem) {
    Vector<cad_t> vector;
    vector.Add(Record(5));
    const int outside[] = {-1, 1, 2, -2147483647 - 1, 2147483647};
    for (int index : outside) {
        EXPECT_EQ(&Vector<cad_t>::defaultItem, &vector[index]) << index;
    }
    cad_t saved = Vector<cad_t>::defaultItem;
    vector[-1].version = 42;
    EXPECT_EQ(42, vector[vector.Count()].version);
    EXPECT_FALSE(vector[7].ready);
    Vector<cad_t>::defaultItem = saved;
}

TEST(Vector, AddStoresACopy) {
    Vector<cad_t> vector;
    cad_t local = Record(1);
    strcpy(local.name, "first");
    vector.Add(local);
    strcpy(local.name, "changed");
    EXPECT_STREQ("first", vector[0].name);
    strcpy(vector[0].name, "stored");
    EXPECT_STREQ("changed", local.name);
}

}  // namespace
