#include "player/commands.h"
#include "player/module_loader.h"

void addModuleOption(CLI::App *command, std::filesystem::path *modulePath) {
    *modulePath = defaultModulePath();
    command->add_option("--module", *modulePath, "Module library to load")->capture_default_str();
}
