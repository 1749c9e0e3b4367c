#pragma once
// Whether this process has a display someone can see. A Qt platform that draws
// nowhere ("offscreen", "minimal"), set for a whole server, is no display: the
// program then runs by its headless rules (no questions, default answers, an exit
// status) instead of waiting for ever on windows nobody sees.
// TESSARON_FORCE_GUI=1 opens the windows anyway; only the tests that drive the real
// program on such a platform set it.

#include <functional>

namespace tess::platform {

// env returns a variable's value or nullptr.
bool haveVisibleDisplay(const std::function<const char*(const char*)>& env);
// The same, from this process's environment.
bool haveVisibleDisplay();

}  // namespace tess::platform
