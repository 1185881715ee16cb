// The host program's one error type: a message that says what failed and
// with which file. main prints it as one line and exits with status 1.
#pragma once

#include <stdexcept>
#include <string>

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
