/*
 * Loads a temporary copy of the module and, when a Failure stops the copying or the loading, turns
 * to the module's own path. A process-wide flag admits one holder of that path at a time, and the
 * destructor gives it back. The file check comes before both attempts, so its Failure reaches the
 * caller with no fallback.
 */
#include "engine/private_module.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/failure.h"

namespace {

std::atomic<bool> originalInUse{false};

// A new file (mode 0600, made exclusively) holding the module's bytes.
std::filesystem::path copyOf(const std::filesystem::path &module) {
    std::ifstream in(module, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (!in.good() && !in.eof()) throw Failure("cannot read module " + module.string());
    std::string name = (std::filesystem::temp_directory_path() / "quivelle-XXXXXX.svp").string();
    // The 4 is the length of ".svp"; mkstemps rewrites the X's inside `name`, which then holds the
    // real path.
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) throw Failure("cannot make a copy of module " + module.string());
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!written) {
        unlink(name.c_str());
        throw Failure("cannot make a copy of module " + module.string());
    }
    return name;
}

}  // namespace

PrivateModule::PrivateModule(const std::filesystem::path &module) {
    checkModuleFile(module);
    try {
        const std::filesystem::path copy = copyOf(module);
        try {
            loaded_.emplace(copy);
        } catch (...) {
            unlink(copy.c_str());
            throw;
        }
        unlink(copy.c_str());
        return;
    } catch (const Failure &) {
        // Below: the module's own path, if no other instance holds it.
    }
    // exchange() sets the flag and returns its old value in one step, so of two threads arriving
    // together at most one goes on.
    if (originalInUse.exchange(true))
        throw Failure("cannot load a copy of module " + module.string() +
                      " for a second instance (the temporary folder " +
                      std::filesystem::temp_directory_path().string() +
                      " does not allow loading code), and one already uses it");
    shared_ = true;
    try {
        loaded_.emplace(module);
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the claim is given up
        // here.
        originalInUse = false;
        throw;
    }
}

PrivateModule::~PrivateModule() {
    // Unloading comes first, or another instance could claim the path while this one still has it
    // loaded.
    loaded_.reset();
    if (shared_) originalInUse = false;
}
