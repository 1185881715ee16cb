/*
 * Opens a module in steps: the file is checked, the library loaded, then its QueryModule entry
 * called for the descriptor. Each check that fails throws a Failure naming the path.
 */
#include "player/module_loader.h"

#include <system_error>

#include "player/failure.h"

static const std::filesystem::path &checkedModuleFile(const std::filesystem::path &path) {
    std::error_code error;
    // The error_code overload does not throw, so a missing file gets the message below.
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        throw Failure("cannot load module " + path.string() + ": no such file");
    if (std::filesystem::is_directory(status))
        throw Failure("cannot load module " + path.string() + ": is a directory");
    return path;
}

// The check runs inside the initializer, before the loader sees the path. If the body throws, the
// library member is still destroyed.
LoadedModule::LoadedModule(const std::filesystem::path &path) : library(checkedModuleFile(path)) {
    queryModule = reinterpret_cast<QueryModuleFunction>(library.findEntry("QueryModule", 1));
    if (!queryModule)
        throw Failure("cannot load module " + path.string() + ": no QueryModule export");
    descriptor = queryModule();
    if (!descriptor)
        throw Failure("cannot load module " + path.string() +
                      ": QueryModule returned no descriptor");
}

std::filesystem::path defaultModulePath() {
    return executableDirectory() / "QuivelleVis.svp";
}
