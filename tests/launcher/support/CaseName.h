#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

namespace qbtest {

// Base of the case records of value-parameterised tests: the case's name, used as the test's
// name and when the case is printed, so that test listings show names, not bytes.
struct NamedCase {
    const char* name;
};

template <typename Case>
requires std::derived_from<Case, NamedCase>
void PrintTo(const Case& namedCase, std::ostream* out) {
    *out << namedCase.name;
}

// Names each case of a value-parameterised test after its NamedCase name.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& test) const {
        return test.param.name;
    }
};

}  // namespace qbtest
