#pragma once
// The two ways the tool fails: the command line was wrong (exit code 2), or
// something went wrong while doing what it asked (exit code 1).

#include <stdexcept>
#include <string>

namespace veltrano::tool {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

}  // namespace veltrano::tool
