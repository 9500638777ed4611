#pragma once
// Names the cases of a parameterised test after their `label`, so that a
// failing case says which row of the table it is.

#include <gtest/gtest.h>

#include <string>

namespace testcase {

struct ByLabel {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return std::string(param.param.label);
    }
};

}  // namespace testcase
