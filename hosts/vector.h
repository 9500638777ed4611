#pragma once
// Paged vector of records. Records live in pages of 128 reached through a
// growable table of page pointers, so a record never moves once added; an
// index outside the vector yields the shared `defaultItem` instead of failing.

#include <cstdint>
#include <cstring>
#include <new>

template <typename T>
class Vector {
public:
    // Shared record for out-of-range indexes. Writable and never reset: what a
    // caller writes through it is what later out-of-range accesses see.
    static T defaultItem;

    Vector() = default;
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

    virtual ~Vector() {
        if (table == nullptr) {
            return;
        }
        for (int32_t slot = 0; slot < tableSize; ++slot) {
            delete[] table[slot];
        }
        delete[] table;
        table = nullptr;
    }

    // Appends a copy of `record`. When memory for a page or a larger table
    // cannot be had, the vector stays as it was and the record is not added.
    void Add(const T& record) {
        int32_t page = count >> pageShift;
        int32_t position = count & (pageSize - 1);
        while (page >= tableSize) {
            if (!Grow()) {
                return;
            }
        }
        if (table[page] == nullptr) {
            table[page] = new (std::nothrow) T[pageSize];
            if (table[page] == nullptr) {
                return;
            }
        }
        table[page][position] = record;
        ++count;
    }

    int32_t Count() const { return count; }

    T& operator[](int32_t index) {
        if (index < 0 || index >= count) {
            return defaultItem;
        }
        return table[index >> pageShift][index & (pageSize - 1)];
    }

    // Empties the vector; the table and its pages stay for the next records.
    void Clear() { count = 0; }

    // Slots in the page table, 0 while there is none. Read by the tests
    // only, to see the table grow.
    int32_t TableSize() const { return tableSize; }

private:
    // Enlarges the page table by a quarter (the first table has 128 slots).
    // Only page pointers are copied, never records.
    [[nodiscard]] bool Grow() {
        int32_t newSize =
            table == nullptr ? 128 : static_cast<int32_t>(static_cast<double>(tableSize) * 1.25);
        T** newTable = new (std::nothrow) T*[newSize];
        if (newTable == nullptr) {
            return false;
        }
        for (int32_t slot = 0; slot < newSize; ++slot) {
            newTable[slot] = slot < tableSize ? table[slot] : nullptr;
        }
        delete[] table;
        table = newTable;
        tableSize = newSize;
        return true;
    }

    int32_t count = 0;
    int32_t tableSize = 0;
    int32_t pageSize = 128;
    int32_t pageShift = 7;
    T** table = nullptr;
};

template <typename T>
T Vector<T>::defaultItem{};
