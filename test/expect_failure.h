// Checks that `run()` throws Failure with exactly `message`, the one line
// a user would read.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/failure.h"

template <typename Run>
void expectFailure(Run run, const std::string &message) {
    try {
        run();
        ADD_FAILURE() << "no failure, expected: " << message;
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.what(), message);
    }
}
