// Players often call a module from a drawing thread of their own, with a
// small stack (musl's default is 128 KB). The built library, loaded by
// path, runs every callback at every kind of surface size on a thread
// whose stack is far smaller than that.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/module_loader.h"

namespace {

constexpr size_t smallStack = 48 * 1024;

struct Calls {
    const ModuleDescriptor *module;
    bool finished = false;
};

// Widening with and without the row buffer, narrowing, the widest step.
void *callEverything(void *argument) {
    auto *calls = static_cast<Calls *>(argument);
    const ModuleDescriptor *module = calls->module;
    module->extraCallbackA();
    module->initialize();
    auto frame = std::make_unique<FrameData>();
    std::memset(frame.get(), 0, sizeof(FrameData));
    const int sizes[][2] = {{256, 256}, {1280, 720}, {5000, 9}, {100, 77}, {300001, 1}};
    for (const auto &[width, height] : sizes) {
        std::memset(frame->bandLevels, 180, sizeof frame->bandLevels);
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        module->renderFrame(pixels.data(), width, height, width, frame.get());
    }
    module->extraCallbackB();
    calls->finished = true;
    return nullptr;
}

TEST(ModuleLibrary, EveryCallbackRunsOnASmallStack) {
    const LoadedModule module(QUIVELLE_MODULE_PATH);
    Calls calls{module.descriptor};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, smallStack), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, callEverything, &calls), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(calls.finished);
}

}  // namespace
