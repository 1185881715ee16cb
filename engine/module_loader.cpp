/*
 * Finds the module file, checks it and turns it into a descriptor that is ready to call. The path
 * functions only choose a path; loading checks the file, opens the library, asks its entry point
 * for the descriptor and tests the callbacks, in that order. A step that fails throws Failure with
 * the path in its message.
 */
#include "engine/module_loader.h"

#include <utility>

#include "engine/failure.h"
#include "engine/file_check.h"

void checkModuleFile(const std::filesystem::path &path) {
    const std::string problem = regularFileProblem(path);
    if (!problem.empty()) throw Failure("cannot load module " + path.string() + ": " + problem);
}

// Hands the path back so that the check can run inside the initializer list, before the library
// member opens the file.
static const std::filesystem::path &checkedModuleFile(const std::filesystem::path &path) {
    checkModuleFile(path);
    return path;
}

LoadedModule::LoadedModule(const std::filesystem::path &path) : library(checkedModuleFile(path)) {
    queryModule = reinterpret_cast<QueryModuleFunction>(library.findEntry("QueryModule", 1));
    if (!queryModule)
        throw Failure("cannot load module " + path.string() + ": no QueryModule export");
    descriptor = queryModule();
    if (!descriptor)
        throw Failure("cannot load module " + path.string() +
                      ": QueryModule returned no descriptor");
    // Every host calls these two; the spare ones only trace --spare.
    for (const auto &[callback, name] : {std::pair{descriptor->initialize != nullptr, "initialize"},
                                         {descriptor->renderFrame != nullptr, "renderFrame"}})
        if (!callback)
            throw Failure("cannot load module " + path.string() + ": its descriptor has no " +
                          name + " callback");
}

std::filesystem::path defaultModulePath() {
    const std::filesystem::path folder = executablePath().parent_path();
    const std::filesystem::path beside = folder / "QuivelleVis.svp";
#ifdef QUIVELLE_MODULE_FROM_BINDIR
    std::error_code error;
    const std::filesystem::path installed =
        folder / QUIVELLE_MODULE_FROM_BINDIR / "QuivelleVis.svp";
    // With neither file present the path beside the executable is returned, so a later load names
    // that one.
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error))
        return installed.lexically_normal();
#endif
    return beside;
}

std::filesystem::path pluginModulePath(const void *addressInPlugin) {
    const std::filesystem::path plugin = libraryContaining(addressInPlugin);
    if (plugin.empty()) return "QuivelleVis.svp";
    std::error_code error;
    // From the plugin's own file: a plugin linked into a player's folder
    // finds the module beside where it really lies.
    const std::filesystem::path real = std::filesystem::canonical(plugin, error);
    std::filesystem::path above = (error ? plugin : real).parent_path();
    // From lib/vlc/plugins/visualization/ the passes look in plugins, vlc and then lib, where
    // quivelle/ is found. The walk ends early at the root.
    for (int level = 0; level < 3 && above.has_relative_path(); level++) {
        above = above.parent_path();
        for (const std::filesystem::path &candidate :
             {above / "QuivelleVis.svp", above / "quivelle" / "QuivelleVis.svp"})
            if (std::filesystem::exists(candidate, error)) return candidate;
    }
    // Built without testing that the file exists; loading it reports a missing module.
    return plugin.parent_path().parent_path() / "quivelle" / "QuivelleVis.svp";
}
