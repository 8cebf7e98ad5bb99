#include "plugin/host_faults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace fw {
namespace {

// What a report writes, read back.
std::string reported(HostFaults& faults) {
    std::FILE* file = std::tmpfile();
    faults.report(file, "Gain");
    std::string text(size_t(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

TEST(HostFaults, EachKindIsToldOnceInAnInstancesLife) {
    HostFaults faults;
    EXPECT_EQ(reported(faults), "");
    faults.note(HostFault::kProcessWhileStopped);
    faults.note(HostFault::kProcessWhileStopped);
    EXPECT_TRUE(faults.seen(HostFault::kProcessWhileStopped));
    EXPECT_FALSE(faults.seen(HostFault::kProcessWhileInactive));
    EXPECT_EQ(reported(faults), "Gain: the host processed outside start and stop processing; the call was refused\n");
    EXPECT_EQ(reported(faults), "");

    faults.note(HostFault::kProcessWhileStopped);
    faults.note(HostFault::kProcessWhileInactive);
    EXPECT_EQ(reported(faults), "Gain: the host processed an inactive instance; the call was refused\n");
}

}  // namespace
}  // namespace fw
