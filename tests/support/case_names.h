#pragma once
// Names the cases of a parameterised test after their `label`, so that a
// failing case says which row of the table it is, in its test's name and in
// GoogleTest's "where GetParam() = ..." line.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testcase {

struct ByLabel {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return std::string(param.param.label);
    }
};

// Prints any case by its label. A stream operator rather than a PrintTo
// template, which GoogleTest's own PrintTo template would make ambiguous; a
// test file brings it to its cases with `using testcase::operator<<;`.
template <typename Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(os << c.label) {
    return os << c.label;
}

}  // namespace testcase
