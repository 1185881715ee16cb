// Loads a visualization module by path and reads its descriptor.
#pragma once

#include <filesystem>

#include "engine/platform.h"
#include "module/core/types.h"

struct LoadedModule {
    explicit LoadedModule(const std::filesystem::path &path);

    DynamicLibrary library;
    QueryModuleFunction queryModule;
    const ModuleDescriptor *descriptor;
};

// QuivelleVis.svp beside the running executable.
std::filesystem::path defaultModulePath();
