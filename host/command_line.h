#pragma once

#include <string>
#include <vector>

namespace veyra::host {

// The arguments after the program name, each as UTF-8. An argument that is not valid UTF-8
// arrives as an empty text in its place, so the others keep their positions.
std::vector<std::string> collectCommandLineArguments(int argc, const char *const *argv);

bool isValidUtf8(const std::string &text);

} // namespace veyra::host
