// A copy of the module of one's own, for a plugin that a host may run as
// many times as it likes in one process (OBS sources, GStreamer elements).
// The module keeps its state (the spin, the textures) in static storage,
// so two instances that shared one loaded module would turn one spin
// between them. Each PrivateModule copies the
// module's file to a new temporary file, loads that, and removes the file
// at once (the loaded code stays mapped): two copies, two states.
//
// Where the copy cannot be loaded (a temporary folder mounted noexec), the
// module is loaded from its own path, which only one instance at a time
// can hold; a second one then fails with a message that says why.
#pragma once

#include <filesystem>
#include <optional>

#include "engine/module_loader.h"

class PrivateModule {
  public:
    // Throws Failure naming the module and the problem.
    explicit PrivateModule(const std::filesystem::path &module);
    ~PrivateModule();
    PrivateModule(const PrivateModule &) = delete;
    PrivateModule &operator=(const PrivateModule &) = delete;

    const LoadedModule &loaded() const { return *loaded_; }

  private:
    std::optional<LoadedModule> loaded_;
    bool shared_ = false;  // loaded from the module's own path
};
