/*
 * Checks that SystemError::text gives a known code a non-empty message without line breaks and
 * gives an unknown code an empty string.
 */
#include "SystemError.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(SystemError, TextIsTheSystemsWithoutItsLineEnd) {
    const std::string text = SystemError::text(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

TEST(SystemError, CodeWithoutTextGivesNothing) {
    EXPECT_EQ(SystemError::text(0x2FFFFFFF), "");
}

}  // namespace
