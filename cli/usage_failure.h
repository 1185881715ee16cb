// A failure of how the program was asked, not of the work: an option's
// value that cannot be read, options that exclude each other. main says it
// as any failure, points at the command's --help, and exits with 2 (where
// a failure of the work, such as a file that cannot be read, exits with 1).
#pragma once

#include "engine/failure.h"

struct UsageFailure : Failure {
    using Failure::Failure;
};
