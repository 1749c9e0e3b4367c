#include "platform/cores.h"

#include <gtest/gtest.h>

#include <optional>

namespace tess::platform {
namespace {

// A window leaves one core to itself and the desktop for as long as any window's Ui
// lives; with none, work takes every core again.
TEST(WorkCores, OneIsLeftWhileAnyWindowLivesAndNeverNone) {
    const unsigned all = usableCores();
    const unsigned beside = all > 1 ? all - 1 : 1;
    EXPECT_EQ(workCores(), all);
    std::optional<WindowCoreClaim> first(std::in_place);
    EXPECT_EQ(workCores(), beside);
    {
        const WindowCoreClaim second;
        EXPECT_EQ(workCores(), beside);
    }
    EXPECT_EQ(workCores(), beside);
    first.reset();
    EXPECT_EQ(workCores(), all);
}

}  // namespace
}  // namespace tess::platform
