#pragma once
// Runs the built veltrano-comp executable as a user would, from a shell or
// as a child process the test can signal, and reads what it leaves behind.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace veltrano::tool::testing {

struct RunResult {
    int exit_code;       // -1 when the tool did not exit by itself
    std::string output;  // stdout and stderr together
};

// `shell_setup` runs first in the same shell, e.g. to set a limit the tool inherits.
inline RunResult run_tool(const std::string& arguments, const std::string& shell_setup = "") {
    const std::string command = shell_setup + "exec '" + VELTRANO_TOOL_PATH + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::string output;
    std::array<char, 4096> chunk{};
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), got);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

inline const std::string kPluginOption = std::string(" --plugin '") + VELTRANO_PLUGIN_PATH + "'";

// The tool as a child process with these arguments, its output discarded.
inline pid_t start_tool(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {VELTRANO_TOOL_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back("--plugin");
    all.push_back(VELTRANO_PLUGIN_PATH);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    return failed ? -1 : pid;
}

inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace veltrano::tool::testing
