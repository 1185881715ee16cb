#include "engine/module_loader.h"

#include <utility>

#include "engine/failure.h"
#include "engine/file_check.h"

static const std::filesystem::path &checkedModuleFile(const std::filesystem::path &path) {
    const std::string problem = inputFileProblem(path);
    if (!problem.empty()) throw Failure("cannot load module " + path.string() + ": " + problem);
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
    return executablePath().parent_path() / "QuivelleVis.svp";
}
