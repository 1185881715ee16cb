// Loads a visualization module by path and reads its descriptor.
#pragma once

#include <filesystem>

#include "engine/platform.h"
#include "module/core/types.h"

// Throws Failure unless `path` names a regular file (after links), the
// only kind a module is loaded from: a FIFO would hang whoever opens it, a
// device be read without end. Checked before anything opens the file.
void checkModuleFile(const std::filesystem::path &path);

struct LoadedModule {
    // Checks the file, then loads it.
    explicit LoadedModule(const std::filesystem::path &path);

    DynamicLibrary library;
    QueryModuleFunction queryModule;
    const ModuleDescriptor *descriptor;
};

// QuivelleVis.svp beside the running executable (the build's layout), else
// where an install puts it (LIBDIR/quivelle, found from BINDIR), else the
// one beside it (in the current folder when where that is cannot be found).
std::filesystem::path defaultModulePath();

// For a plugin of another program (the GStreamer element, the OBS source,
// the players' plugins) whose code holds `addressInPlugin`: the nearest
// folder above the plugin's, up to three, that holds the module (the
// build's layout: bin/ and bin/gstreamer-1.0/ or bin/vlc/visualization/)
// or holds quivelle/ with the module (an install's: LIBDIR/quivelle/ beside
// LIBDIR/gstreamer-1.0/ or LIBDIR/vlc/plugins/visualization/), under any
// prefix; else LIBDIR/quivelle/ one folder above.
std::filesystem::path pluginModulePath(const void *addressInPlugin);
