#pragma once
// Shortens a path so that it fits the width of a label: the drive root is kept,
// " ..." stands for the folders dropped after it, and whole folder names go one by
// one until the text fits or only the file name is left.

#include <functional>
#include <string>

namespace tess {

// Room kept free inside the control, in pixels.
constexpr int kFitMarginLabel = 8;
constexpr int kFitMarginOther = 4;

// textWidth measures a text in pixels; the result is at most controlWidth - margin
// wide unless even the root, " ..." and the file name are wider.
std::string fitPath(const std::string& path, int controlWidth, int margin,
                    const std::function<int(const std::string&)>& textWidth);

}  // namespace tess
