// A ring of a fixed number of time-stamped entries: the newest replace the oldest once it is
// full, so the trend's memory is set when the ring is made and stays so however long the
// program runs. Entries are kept in the order they were added, which is time order.
#pragma once

#include "protocol/Time.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vetla::gui {

// One value of a quantity at a time; a value that is not a number marks a gap: the device did
// not answer, or its value was not available.
struct TrendPoint {
    vetla::protocol::Microseconds at = 0;
    double value = 0.0;

    bool isGap() const { return std::isnan(value); }
};

template <class Entry>
class Ring {
public:
    explicit Ring(std::size_t capacity)
        : entries(capacity)
    {
    }

    // Adds the newest entry; once full, the oldest is dropped.
    void push(const Entry& entry)
    {
        if (entries.empty()) {
            return;
        }
        entries[(first + count) % entries.size()] = entry;
        if (count < entries.size()) {
            ++count;
        } else {
            first = (first + 1) % entries.size();
        }
    }

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::size_t capacity() const { return entries.size(); }
    // 0 is the oldest entry, size() - 1 the newest.
    const Entry& operator[](std::size_t index) const { return entries[(first + index) % entries.size()]; }
    const Entry& newest() const { return (*this)[count - 1]; }
    // What the ring holds whatever it is filled with.
    std::size_t bytes() const { return entries.size() * sizeof(Entry); }

    // The index of the first entry at or after `time`; size() when there is none.
    std::size_t firstAtOrAfter(vetla::protocol::Microseconds time) const
    {
        std::size_t low = 0;
        std::size_t high = count;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if ((*this)[middle].at < time) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low;
    }

private:
    std::vector<Entry> entries;
    std::size_t first = 0;
    std::size_t count = 0;
};

using TrendRing = Ring<TrendPoint>;

} // namespace vetla::gui
