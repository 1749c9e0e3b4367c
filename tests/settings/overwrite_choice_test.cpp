/*
 * Maps the overwrite setting between its stored number and its button: 0 is Ask, 1 Never and 2
 * Always. Any other stored number falls back to Ask.
 */
#include <gtest/gtest.h>

#include "settings/overwrite_choice.h"

namespace tess {
namespace {

TEST(OverwriteChoiceTest, ButtonsAndStoredValuesMapBothWays) {
    struct Case {
        std::int16_t stored;
        OverwriteButton button;
    };
    const Case cases[] = {{0, OverwriteButton::Ask}, {1, OverwriteButton::Never}, {2, OverwriteButton::Always}};
    for (const Case& c : cases) {
        EXPECT_EQ(overwriteButtonOf(c.stored), c.button) << c.stored;
        EXPECT_EQ(overwriteValueOf(c.button), c.stored) << c.stored;
    }
    for (std::int16_t unknown : {std::int16_t{-1}, std::int16_t{3}, std::int16_t{99}})
        EXPECT_EQ(overwriteButtonOf(unknown), OverwriteButton::Ask) << unknown;
}

}  // namespace
}  // namespace tess
