// Host calls out of turn through the CLAP entry points: refused, never a
// crash, the host's buffers left as they were.

#include <gtest/gtest.h>

#include "clap_test_host.h"

namespace {

using clap_test::AudioBlock;
using clap_test::Instance;

constexpr uint32_t kFrames = 256;

AudioBlock loud_block() {
    AudioBlock block(kFrames);
    block.fill_loud();
    return block;
}

// Out of turn, a block is refused and its buffers stay as the host left them.
void expect_refused(Instance& p) {
    AudioBlock block = loud_block();
    const auto before = block.output;
    EXPECT_EQ(p.process(block), CLAP_PROCESS_ERROR);
    EXPECT_EQ(block.output, before);
}

TEST(ClapHostCalls, ProcessBeforeActivationIsRefused) {
    Instance p;
    expect_refused(p);
    EXPECT_FALSE(p.start_processing()) << "nothing to start while inactive";
    expect_refused(p);
}

TEST(ClapHostCalls, ProcessOutsideStartAndStopIsRefused) {
    Instance p;
    ASSERT_TRUE(p.activate());
    expect_refused(p);
    ASSERT_TRUE(p.start_processing());
    AudioBlock block = loud_block();
    EXPECT_EQ(p.process(block), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(block.output, block.input) << "the gain at its defaults";
    p.stop_processing();
    expect_refused(p);
    p.deactivate();
    expect_refused(p);
    // Activated again, it runs as before once started.
    p.run();
    EXPECT_EQ(p.process(block), CLAP_PROCESS_CONTINUE);
}

}  // namespace
