#include "output_file.h"

#include <fcntl.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tool_error.h"

namespace veltrano::tool {
namespace {

namespace fs = std::filesystem;

std::string system_error(const std::string& what, const std::string& path) {
    return "cannot " + what + " '" + path + "': " + std::strerror(errno);
}

// Where the file really goes: writing through a link replaces its target.
fs::path final_path(const std::string& path) {
    std::error_code error;
    if (fs::is_symlink(path, error)) {
        const fs::path target = fs::weakly_canonical(path, error);
        if (!error) return target;
    }
    return path;
}

// The mode a new file gets from the user's umask, or the mode of the file it replaces.
mode_t file_mode(const fs::path& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Makes the data durable before the rename publishes it.
bool sync_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

}  // namespace

void write_complete_file(const std::string& path, const std::function<void(const std::string& temp_path)>& write) {
    const fs::path target = final_path(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string hidden = ".";  // a dot file, out of the user's sight while it is written
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    const std::string pattern = (folder / hidden).string();
    std::vector<char> name(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw ToolError(system_error("write", path));
    const std::string temp(name.data());
    const bool made = ::fchmod(fd, file_mode(target)) == 0;
    ::close(fd);

    try {
        if (!made) throw ToolError(system_error("write", path));
        write(temp);
        if (!sync_file(temp)) throw ToolError(system_error("write", path));
        if (::rename(temp.c_str(), target.c_str()) != 0) throw ToolError(system_error("replace", path));
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

void write_complete_file(const std::string& path, std::string_view bytes) {
    write_complete_file(path, [&](const std::string& temp) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) throw ToolError(system_error("write", path));
        std::string_view rest = bytes;
        while (!rest.empty()) {
            const ssize_t written = ::write(fd, rest.data(), rest.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                const int failure = errno;
                ::close(fd);
                errno = failure;
                throw ToolError(system_error("write", path));
            }
            rest.remove_prefix(size_t(written));
        }
        if (::close(fd) != 0) throw ToolError(system_error("write", path));
    });
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void write_png_file(const std::string& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgb) {
    constexpr int kComponents = 3;
    std::string png;
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    if (!stbi_write_png_to_func(append, &png, int(width), int(height), kComponents, rgb.data(), int(width) * kComponents))
        throw ToolError("cannot encode " + path);
    write_complete_file(path, png);
}

}  // namespace veltrano::tool
