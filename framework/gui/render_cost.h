#pragma once
// What one render costs, as the pacer charges it: the CPU time of the thread
// that renders (the host's GUI thread) and, for a software renderer, of the
// renderer's own threads (Mesa's llvmpipe rasterises on threads of its own).
// Never the whole process: a host's other threads (other tracks, disk, its
// own drawing) are not the editor's, and charging them would slow the meters
// exactly when a project is big.
//
// The renderer's threads are those that appear while its context is made
// and its first frames drawn. A host thread started in those milliseconds
// would be charged too, which only makes the pacer more careful.

#include <cstdint>
#include <vector>

namespace fw::gui {

// The system's id of one thread of this process.
using ThreadId = int64_t;

// The system's view of this process's threads, behind an interface so the
// charging rule can be shown with readings of a test's choosing.
class ThreadClocks {
public:
    virtual ~ThreadClocks() = default;
    virtual ThreadId current() const = 0;
    // Every thread of the process now (empty where the system cannot list them).
    virtual std::vector<ThreadId> all() const = 0;
    // The thread's CPU time so far; 0 once it has ended.
    virtual double cpu_seconds(ThreadId thread) const = 0;
};

// This system's. Linux counts every thread's CPU time finely. Windows counts
// it in scheduler ticks (15.6 ms), too coarse for one render: there the
// current thread's clock is the wall clock (a render's duration stands for
// its cost, waits for the renderer's threads included) and no threads are
// listed.
const ThreadClocks& system_thread_clocks();

class RenderCost {
public:
    explicit RenderCost(const ThreadClocks& clocks = system_thread_clocks()) : clocks_(clocks) {}

    // Around the renderer's start, on the rendering thread: threads that
    // appear in between are counted as the renderer's when it is a software
    // one.
    void renderer_starting();
    void renderer_started(bool software);
    // The CPU time charged so far: the calling thread's, and the software
    // renderer's threads'.
    double seconds() const;

private:
    const ThreadClocks& clocks_;
    std::vector<ThreadId> before_;
    std::vector<ThreadId> renderer_threads_;
};

}  // namespace fw::gui
