#pragma once
// The plug-in's class id as hosts see it: its 16 bytes as declared in plain
// order elsewhere, and in COM GUID order on Windows, where hosts read the same
// bytes as a GUID.

#include <array>
#include <cstddef>

#include "vst3/vst3_abi.h"

namespace fw::vst3_ids {

constexpr vst3::Uid plain_class_id(const std::array<char, 16>& declared) {
    vst3::Uid uid{};
    for (std::size_t i = 0; i < 16; ++i) uid.bytes[i] = static_cast<vst3::int8>(declared[i]);
    return uid;
}

constexpr vst3::Uid windows_class_id(const std::array<char, 16>& declared) {
    return vst3::to_com_guid_order(plain_class_id(declared));
}

constexpr vst3::Uid reported_class_id(const std::array<char, 16>& declared) {
    return vst3::native_order(plain_class_id(declared));
}

}  // namespace fw::vst3_ids
