#pragma once

#include <string>
#include <vector>

namespace veyra::host {

// The arguments after the program name, each as UTF-8, read from the byte strings of a system
// whose command line is UTF-8. An argument that is not valid UTF-8 arrives as an empty text in its
// place; each is cut and checked as on Windows (host_rules.h), so both systems hand the
// application the same texts.
std::vector<std::string> collectCommandLineArguments(int argc, const char *const *argv);

} // namespace veyra::host
