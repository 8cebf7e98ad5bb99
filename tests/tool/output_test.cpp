// What `render` writes and what it never destroys: devices, FIFOs and
// sockets stay what they are, two outputs are never one file, a symbolic
// link loop is refused, and a failure or a signal commits no output and
// leaves no temporary.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "run_tool.h"
#include "tool_fixture.h"
#include "wav_io.h"

namespace veltrano::tool {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::names_in;
using testing::run_tool;
using testing::RunResult;
using testing::TempDir;

const std::string& kPlugin = testing::kPluginOption;


mode_t file_type(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// A folder with a short recording in it.
struct Folder {
    Folder() { write_wav_float(dir.file("in.wav"), testing::stereo_test_signal()); }
    std::string render_to(const std::string& output) const { return "render " + dir.file("in.wav") + " " + output; }
    TempDir dir;
};

// Character devices made in the test's own folder with the numbers of the
// system's null and full devices: a sink, and one whose writes fail.
bool make_device(const std::string& path, unsigned minor) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

TEST(Outputs, ADeviceIsWrittenInPlaceNeverReplaced) {
    const Folder f;
    if (!make_device(f.dir.file("null"), 3) || !make_device(f.dir.file("full"), 7))
        GTEST_SKIP() << "making device nodes needs privileges";
    const RunResult sink = run_tool(f.render_to(f.dir.file("null")) + " --plot " + f.dir.file("plot.png") + kPlugin);
    EXPECT_EQ(sink.exit_code, 0) << sink.output;
    EXPECT_NE(sink.output.find("Level change:"), std::string::npos) << "the statistics still show";
    EXPECT_EQ(file_type(f.dir.file("null")), S_IFCHR);
    EXPECT_TRUE(fs::is_regular_file(f.dir.file("plot.png")));

    // A device that refuses the write: nothing else is committed either.
    const std::string earlier = "an earlier render";
    std::ofstream(f.dir.file("out.wav")) << earlier;
    const auto names = names_in(f.dir.file(""));
    const RunResult full = run_tool(f.render_to(f.dir.file("out.wav")) + " --plot " + f.dir.file("full") + kPlugin);
    EXPECT_EQ(full.exit_code, 1) << full.output;
    EXPECT_NE(full.output.find("No space left on device"), std::string::npos) << full.output;
    EXPECT_EQ(file_type(f.dir.file("full")), S_IFCHR);
    EXPECT_EQ(file_bytes(f.dir.file("out.wav")), earlier);
    EXPECT_EQ(names_in(f.dir.file("")), names) << "no temporary is left behind";
}

TEST(Outputs, AFifoGetsTheWholeWavAndStaysAFifo) {
    const Folder f;
    const std::string fifo = f.dir.file("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto received = std::async(std::launch::async, [&] { return file_bytes(fifo); });
    const RunResult run = run_tool(f.render_to(fifo) + kPlugin);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::string wav = received.get();
    EXPECT_EQ(file_type(fifo), S_IFIFO);
    // The header's sizes are final although a FIFO cannot seek back.
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    uint32_t riff_size = 0;
    std::memcpy(&riff_size, wav.data() + 4, 4);
    EXPECT_EQ(riff_size, wav.size() - 8);
}

TEST(Outputs, ASocketIsNeverReplaced) {
    const Folder f;
    const std::string path = f.dir.file("sock");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const RunResult run = run_tool(f.render_to(path) + kPlugin);
    ::close(fd);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("cannot write '" + path + "'"), std::string::npos) << run.output;
    EXPECT_EQ(file_type(path), S_IFSOCK);
}

TEST(Outputs, OutputsThatAreOneFileOrALoopAreRefused) {
    const Folder f;
    const auto& dir = f.dir;
    fs::create_symlink(dir.file("out.wav"), dir.file("to_out.wav"));  // to a file not yet there
    fs::create_symlink(dir.file("loop"), dir.file("loop"));
    fs::create_symlink(dir.file("b"), dir.file("a"));
    fs::create_symlink(dir.file("a"), dir.file("b"));
    fs::create_directory(dir.file("sub"));
    const std::string out = dir.file("out.wav");
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {f.render_to(out) + " --save-state " + out, "the saved state '" + out + "' is the same file as the output"},
        {f.render_to(out) + " --plot " + out, "is the same file as the output"},
        {f.render_to(out) + " --plot " + dir.file("sub/../out.wav"), "is the same file as the output"},
        {f.render_to(out) + " --plot " + dir.file("to_out.wav"), "is the same file as the output"},
        {f.render_to(out) + " --save-state " + dir.file("s") + " --plot " + dir.file("s"), "is the same file as the saved state"},
        {f.render_to(dir.file("loop")), "the output '" + dir.file("loop") + "' is a symbolic link loop"},
        {f.render_to(out) + " --plot " + dir.file("a"), "is a symbolic link loop"},
        {f.render_to(dir.file("sub")), "is a folder"},
    };
    for (const auto& c : cases) {
        const RunResult run = run_tool(c.arguments + kPlugin);
        EXPECT_EQ(run.exit_code, 2) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
        EXPECT_FALSE(fs::exists(out)) << c.arguments;
        EXPECT_FALSE(fs::exists(dir.file("s"))) << c.arguments;
    }
    EXPECT_TRUE(fs::is_symlink(dir.file("loop")));
    EXPECT_EQ(fs::read_symlink(dir.file("loop")), dir.file("loop"));
}

// Whichever output fails, none of the others is written.
TEST(Outputs, AFailedOutputCommitsNone) {
    const Folder f;
    const auto& dir = f.dir;
    const std::string earlier = "an earlier render";
    for (const char* name : {"out.wav", "s.json", "p.png"}) std::ofstream(dir.file(name)) << earlier;
    const auto names = names_in(dir.file(""));
    const std::string missing = dir.file("no/such/folder/x");
    const std::string cases[] = {
        f.render_to(dir.file("out.wav")) + " --save-state " + missing + " --plot " + dir.file("p.png"),
        f.render_to(dir.file("out.wav")) + " --save-state " + dir.file("s.json") + " --plot " + missing,
        f.render_to(missing) + " --save-state " + dir.file("s.json") + " --plot " + dir.file("p.png"),
    };
    for (const auto& arguments : cases) {
        const RunResult run = run_tool(arguments + kPlugin);
        EXPECT_EQ(run.exit_code, 1) << arguments << "\n" << run.output;
        EXPECT_NE(run.output.find("cannot write '" + missing + "'"), std::string::npos) << run.output;
        for (const char* name : {"out.wav", "s.json", "p.png"}) EXPECT_EQ(file_bytes(dir.file(name)), earlier) << name;
        EXPECT_EQ(names_in(dir.file("")), names) << arguments;
    }
}

// The render's WAV is written to its temporary, then the tool waits to open
// a FIFO given as the plot (no reader yet): a signal then must take the
// temporary with it and commit nothing.
TEST(Outputs, ASignalWhileWritingLeavesNoTemporary) {
    // SIGQUIT would leave a core file of its own.
    const rlimit no_core{0, 0};
    rlimit saved{};
    ::getrlimit(RLIMIT_CORE, &saved);
    ::setrlimit(RLIMIT_CORE, &no_core);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal_number));
        const Folder f;
        const std::string fifo = f.dir.file("plot.fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const auto names = names_in(f.dir.file(""));
        const pid_t pid = testing::start_tool({"render", f.dir.file("in.wav"), f.dir.file("out.wav"), "--plot", fifo});
        ASSERT_GT(pid, 0);
        const auto temporary_made = [&] {
            for (const auto& name : names_in(f.dir.file("")))
                if (name.starts_with(".out.wav.")) return true;
            return false;
        };
        // No fixed wait: the tool gets there whenever it does (a bound only
        // keeps a broken tool from hanging the test).
        for (int polls = 0; !temporary_made(); ++polls) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the tool ended before writing";
            if (polls == 60000) {
                ::kill(pid, SIGKILL);
                FAIL() << "no temporary appeared";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(::kill(pid, signal_number), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "ends as the signal would";
        EXPECT_EQ(names_in(f.dir.file("")), names);
        EXPECT_EQ(file_type(fifo), S_IFIFO);
    }
    ::setrlimit(RLIMIT_CORE, &saved);
}

}  // namespace
}  // namespace veltrano::tool
