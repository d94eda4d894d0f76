#include <Foundation/Foundation.h>

#include <gtest/gtest.h>

TEST(Smoke, Builds) { EXPECT_TRUE("x"_ns->isEqualToString(NSString::stringWithUTF8String("x"))); }
