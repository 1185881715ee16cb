// Stage tests run once for each form a stage has (module/render/simd_form.h)
// and skip, visibly, the forms this processor lacks:
//
//   class RotateImage : public SimdFormTest {};
//   INSTANTIATE_TEST_SUITE_P(Forms, RotateImage,
//                            testing::Values(simdPlain, simdSse2, simdAvx2), simdFormName);
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "module/render/simd_form.h"

inline std::string simdFormName(const testing::TestParamInfo<SimdForm> &info) {
    switch (info.param) {
        case simdPlain:
            return "plain";
        case simdSse2:
            return "sse2";
        case simdAvx2:
            return "avx2";
        case simdWasm128:
            return "wasm128";
    }
    return "unknown";
}

class SimdFormTest : public testing::TestWithParam<SimdForm> {
  protected:
    void SetUp() override {
        if (!simdFormAvailable(GetParam()))
            GTEST_SKIP() << "this processor lacks the "
                         << simdFormName(testing::TestParamInfo<SimdForm>(GetParam(), 0))
                         << " form";
    }
};
