// quivelle render with several songs: each into a file of its own in one
// folder, `jobs` at a time. Every song renders in a quivelle process of its
// own, since a loaded module has one state; one failure does not stop the
// others. Throws Failure, after all have run, naming the songs that failed.
#pragma once

#include "cli/render_options.h"

void renderBatch(const RenderOptions &options);
