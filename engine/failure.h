// The one error type of the engine and its front ends: a message that says
// what failed and with which file. quivelle's main prints it as one line
// and exits with status 1.
#pragma once

#include <stdexcept>
#include <string>

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
