// How table rows and requests appear in test listings and failure messages: a row by its
// `name`, a request by its kind and payload rather than as raw memory.
#pragma once

#include "protocol/Request.hpp"

#include <ostream>
#include <string>

namespace vetla::test {

// Table rows print as their names, so that test listings and failure messages stay readable.
// A test file brings it in with a using-declaration in the namespace of its rows.
template <class Row>
requires requires(const Row& row)
{
    std::string(row.name);
}
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// Names the rows of a parameterised test after their `name` field.
struct RowName {
    template <class TestInfo>
    std::string operator()(const TestInfo& test) const
    {
        return test.param.name;
    }
};

} // namespace vetla::test

namespace vetla::protocol {

// Failed comparisons print the request, not its bytes as raw memory.
inline void PrintTo(const Request& request, std::ostream* out)
{
    *out << "kind " << static_cast<int>(request.kind) << " payload";
    for (const std::uint8_t byte : request.payload) {
        *out << ' ' << static_cast<int>(byte);
    }
}

} // namespace vetla::protocol
