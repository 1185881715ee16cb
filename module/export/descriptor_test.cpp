// The built library, loaded by path as a player loads it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/module_loader.h"
#include "test/run_process.h"

namespace {

TEST(ModuleLibrary, ExportsOnlyQueryModule) {
    const std::string symbols = runProcess("nm -D --defined-only '" QUIVELLE_MODULE_PATH "'").out;
    EXPECT_EQ(symbols.substr(symbols.find(' ') + 1), "T QueryModule\n");
}

TEST(ModuleLibrary, DescriptorHoldsTheFixedRecord) {
    const LoadedModule module(QUIVELLE_MODULE_PATH);
    const ModuleDescriptor *descriptor = module.descriptor;
    EXPECT_EQ(module.queryModule(), descriptor);
    EXPECT_EQ(descriptor->headerWord, 0u);
    EXPECT_STREQ(descriptor->displayName, "Tarrow's Quivelle v1.03 (Speed by Brenn)");
    EXPECT_EQ(descriptor->flagWord, 6);
    EXPECT_NE(descriptor->initialize, nullptr);
    EXPECT_NE(descriptor->renderFrame, nullptr);
    EXPECT_NE(descriptor->extraCallbackA, nullptr);
    EXPECT_EQ(descriptor->extraCallbackA, descriptor->extraCallbackB);
}

TEST(ModuleLibrary, SpareCallbacksChangeNothing) {
    const LoadedModule module(QUIVELLE_MODULE_PATH);
    const ModuleDescriptor *descriptor = module.descriptor;
    EXPECT_EQ(descriptor->extraCallbackA(), 1);  // before initialize, without arguments
    EXPECT_EQ(descriptor->extraCallbackB(1, 2.5, "three", nullptr, 5L), 1);

    auto frame = std::make_unique<FrameData>();
    std::memset(frame.get(), 0, sizeof(FrameData));
    std::memset(frame->bandLevels, 200, sizeof frame->bandLevels);
    auto render = [&] {
        std::vector<uint32_t> surface(64 * 64);
        EXPECT_EQ(descriptor->renderFrame(surface.data(), 64, 64, 64, frame.get()), 1);
        return surface;
    };
    // Two runs of the same frames, one with spare callback calls between them, give
    // the same pictures: the spin and the images were left alone.
    descriptor->initialize();
    const std::vector<uint32_t> plain[] = {render(), render()};
    descriptor->initialize();
    const auto first = render();
    EXPECT_EQ(descriptor->extraCallbackA(7), 1);
    EXPECT_EQ(descriptor->extraCallbackB(), 1);
    EXPECT_EQ(first, plain[0]);
    EXPECT_EQ(render(), plain[1]);
    EXPECT_EQ(module.queryModule(), descriptor);
}

}  // namespace
