#include "output_file.h"

#include <fcntl.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tool_error.h"

namespace veltrano::tool {
namespace {

namespace fs = std::filesystem;

std::string system_error(const std::string& what, const std::string& path, int error = errno) {
    return "cannot " + what + " '" + path + "': " + std::strerror(error);
}

bool is_link_loop(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 && errno == ELOOP;
}

// Where the file really goes: writing through a link replaces its target,
// one that does not exist yet included. Loops are refused before this.
fs::path final_path(const std::string& path) {
    constexpr int kMaxLinks = 40;  // as the system follows them
    fs::path p = path;
    std::error_code error;
    for (int links = 0; links < kMaxLinks && fs::is_symlink(p, error); ++links) {
        const fs::path target = fs::read_symlink(p, error);
        if (error) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p;
}

// A device, FIFO or socket: written in place, never replaced.
bool is_special(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// The mode a new file gets from the user's umask, or the mode of the file it replaces.
mode_t file_mode(const fs::path& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The path two outputs would both write, for files that do not exist yet.
fs::path resolved(const std::string& path) {
    std::error_code error;
    const fs::path target = fs::weakly_canonical(fs::absolute(final_path(path)), error);
    return error ? fs::path(path) : target;
}

bool same_output(const std::string& a, const std::string& b) { return same_file(a, b) || resolved(a) == resolved(b); }

void write_all(int fd, std::string_view bytes, const std::string& shown) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw ToolError(system_error("write", shown, written < 0 ? errno : ENOSPC));
        bytes.remove_prefix(size_t(written));
    }
}

// The temporaries being written, for the signal handler to remove: fixed
// storage, since a handler may not allocate.
constexpr size_t kMaxTemporaries = 8;
constexpr size_t kMaxTemporaryPath = 4096;
char g_temporary_paths[kMaxTemporaries][kMaxTemporaryPath];
volatile sig_atomic_t g_temporary_made[kMaxTemporaries];
constexpr std::array kCleanupSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_temporaries_and_end(int signal_number) {
    for (size_t i = 0; i < kMaxTemporaries; ++i)
        if (g_temporary_made[i]) ::unlink(g_temporary_paths[i]);
    // Ends the way the signal would have, for the caller's sake.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

sigset_t cleanup_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kCleanupSignals) sigaddset(&set, s);
    return set;
}

// The temporaries of one write and the handlers that remove them; on
// leaving, whatever was not renamed is removed and the handlers restored.
class Temporaries {
public:
    Temporaries() {
        struct sigaction action {};
        action.sa_handler = remove_temporaries_and_end;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < kCleanupSignals.size(); ++i) ::sigaction(kCleanupSignals[i], &action, &saved_[i]);
    }
    ~Temporaries() {
        for (size_t i = 0; i < count_; ++i) forget(i, true);
        for (size_t i = 0; i < kCleanupSignals.size(); ++i) ::sigaction(kCleanupSignals[i], &saved_[i], nullptr);
    }
    Temporaries(const Temporaries&) = delete;
    Temporaries& operator=(const Temporaries&) = delete;

    // A new hidden file beside `target`; returns its slot, the file open in `fd`.
    size_t make(const fs::path& target, const std::string& shown, int& fd) {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        std::string hidden = ".";  // a dot file, out of the user's sight while it is written
        hidden += target.filename().string();
        hidden += ".XXXXXX";
        const std::string pattern = (folder / hidden).string();
        if (count_ == kMaxTemporaries || pattern.size() >= kMaxTemporaryPath)
            throw ToolError(system_error("write", shown, ENAMETOOLONG));
        const size_t slot = count_++;
        std::memcpy(g_temporary_paths[slot], pattern.c_str(), pattern.size() + 1);
        // Made and noted with the signals held, so none falls between the two.
        const sigset_t held = cleanup_signal_set();
        sigset_t before;
        ::sigprocmask(SIG_BLOCK, &held, &before);
        fd = ::mkstemp(g_temporary_paths[slot]);
        const int error = errno;
        g_temporary_made[slot] = fd >= 0;
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        if (fd < 0) throw ToolError(system_error("write", shown, error));
        return slot;
    }
    const char* path(size_t slot) const { return g_temporary_paths[slot]; }
    // After a rename: nothing left to remove.
    void renamed(size_t slot) { forget(slot, false); }

private:
    void forget(size_t slot, bool remove) {
        if (!g_temporary_made[slot]) return;
        if (remove) ::unlink(g_temporary_paths[slot]);
        g_temporary_made[slot] = 0;
    }
    size_t count_ = 0;
    std::array<struct sigaction, kCleanupSignals.size()> saved_{};
};

struct Pending {
    const OutputFile* file;
    fs::path target;
    bool in_place;
    size_t slot = 0;
};

void write_temporary(Temporaries& temporaries, Pending& p) {
    int fd = -1;
    p.slot = temporaries.make(p.target, p.file->path, fd);
    try {
        if (::fchmod(fd, file_mode(p.target)) != 0) throw ToolError(system_error("write", p.file->path));
        write_all(fd, p.file->bytes, p.file->path);
        // Durable before the rename publishes it.
        if (::fsync(fd) != 0) throw ToolError(system_error("write", p.file->path));
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throw ToolError(system_error("write", p.file->path));
}

void write_in_place(const Pending& p) {
    const int fd = ::open(p.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw ToolError(system_error("write", p.file->path));
    try {
        write_all(fd, p.file->bytes, p.file->path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throw ToolError(system_error("write", p.file->path));
}

}  // namespace

void check_outputs(std::span<const OutputFile> outputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputFile& out = outputs[i];
        if (is_link_loop(out.path))
            throw UsageError("the " + std::string(out.role) + " '" + out.path + "' is a symbolic link loop");
        std::error_code error;
        if (fs::is_directory(out.path, error))
            throw UsageError("the " + std::string(out.role) + " '" + out.path + "' is a folder");
        for (size_t j = 0; j < i; ++j)
            if (same_output(outputs[j].path, out.path))
                throw UsageError("the " + std::string(out.role) + " '" + out.path + "' is the same file as the " +
                                 std::string(outputs[j].role) + " '" + outputs[j].path + "'; one would replace the other");
    }
}

void write_output_files(std::span<const OutputFile> outputs) {
    std::vector<Pending> pending;
    for (const OutputFile& out : outputs) {
        if (is_link_loop(out.path)) throw ToolError(system_error("write", out.path, ELOOP));
        const fs::path target = final_path(out.path);
        pending.push_back({&out, target, is_special(target)});
    }
    Temporaries temporaries;
    for (Pending& p : pending)
        if (!p.in_place) write_temporary(temporaries, p);
    // Every regular file is written; what cannot be taken back comes last.
    for (const Pending& p : pending)
        if (p.in_place) write_in_place(p);
    for (const Pending& p : pending) {
        if (p.in_place) continue;
        if (::rename(temporaries.path(p.slot), p.target.c_str()) != 0)
            throw ToolError(system_error("replace", p.file->path));
        temporaries.renamed(p.slot);
    }
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string encode_png(uint32_t width, uint32_t height, std::span<const uint8_t> rgb) {
    constexpr int kComponents = 3;
    std::string png;
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    if (!stbi_write_png_to_func(append, &png, int(width), int(height), kComponents, rgb.data(), int(width) * kComponents))
        throw ToolError("cannot encode a PNG picture");
    return png;
}

void report_write_signals_as_errors() {
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace veltrano::tool
