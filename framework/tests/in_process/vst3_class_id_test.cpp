// The VST3 class and interface ids in the byte orders hosts read them.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "vst3/vst3_abi.h"
#include "vst3/vst3_class_id.h"

namespace {

using namespace vst3;

// Sixteen bytes without a terminator, which a string literal of this length would not fit.
constexpr std::array<char, 16> kDeclaredClassId = {'V', 'e', 'l', 't', 'r', 'a', 'n', 'o',
                                                   'C', 'o', 'm', 'p', '0', '0', '0', '1'};

// The length is given because an id has no terminator to stop at.
std::string bytes_of(const int8* bytes) { return std::string(reinterpret_cast<const char*>(bytes), 16); }

TEST(Vst3ClassId, WindowsOrderReversesTheFirstWordAndSwapsTheNextTwoPairs) {
    EXPECT_EQ(bytes_of(fw::vst3_ids::plain_class_id(kDeclaredClassId).bytes), "VeltranoComp0001");
    // "Velt" turns into "tleV", then "ra" into "ar" and "no" into "on".
    const std::string windows = bytes_of(fw::vst3_ids::windows_class_id(kDeclaredClassId).bytes);
    EXPECT_EQ(windows, "tleVaronComp0001");
    EXPECT_EQ(windows.substr(8), "Comp0001");  // the last eight bytes never move
    // The id reported to hosts is the plain order on this build, not the Windows one.
    EXPECT_EQ(bytes_of(fw::vst3_ids::reported_class_id(kDeclaredClassId).bytes), "VeltranoComp0001");
}

TEST(Vst3ClassId, InterfaceIdsFollowThePlatformByteOrder) {
    // IComponent is E831FF31-F2D5-4301-928E-BBEE25697802.
    const Uid words = uid_from_words(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    const unsigned char big_endian[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                          0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    // The same id as a COM GUID: E831FF31 is stored as 31 FF 31 E8, F2D5 as D5 F2 and 4301 as 01
    // 43.
    const unsigned char com_guid[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                        0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    EXPECT_EQ(std::memcmp(words.bytes, big_endian, 16), 0);
    EXPECT_EQ(std::memcmp(to_com_guid_order(words).bytes, com_guid, 16), 0);
    EXPECT_EQ(std::memcmp(IComponent::iid.bytes, big_endian, 16), 0);  // this is a Linux build
}

}  // namespace
