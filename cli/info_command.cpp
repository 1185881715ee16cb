/*
 * Registers the info command, whose callback loads the module at the chosen path and prints its
 * descriptor's fields and two address comparisons.
 */
#include <cstdio>

#include "cli/commands.h"
#include "cli/options.h"
#include "engine/module_loader.h"

static void printInfo(const std::filesystem::path &modulePath) {
    const LoadedModule module(modulePath);
    const ModuleDescriptor *descriptor = module.descriptor;
    // Compares addresses, not contents: an equal descriptor elsewhere would print "no".
    const bool stable = module.queryModule() == descriptor;
    const bool shared = descriptor->extraCallbackA == descriptor->extraCallbackB;
    std::printf("headerWord: %u\n", static_cast<unsigned>(descriptor->headerWord));
    std::printf("displayName: %s\n", descriptor->displayName ? descriptor->displayName : "(null)");
    std::printf("flagWord: %d\n", static_cast<int>(descriptor->flagWord));
    std::printf("spareSlotsShareOneFunction: %s\n", shared ? "yes" : "no");
    std::printf("queryModuleSameAddress: %s\n", stable ? "yes" : "no");
}

void addInfoCommand(CLI::App &app) {
    auto *command = app.add_subcommand("info", "Print the module's descriptor");
    // Shared with the callback, which runs after this function has returned; the option gets a raw
    // pointer, so the path must outlive this scope.
    auto modulePath = std::make_shared<std::filesystem::path>();
    addModuleOption(command, modulePath.get());
    command->callback([modulePath] { printInfo(*modulePath); });
}
