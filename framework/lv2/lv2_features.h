#pragma once
// A host feature's data by URI; null when the host does not offer it.

#include <cstring>

#include <lv2/core/lv2.h>

namespace fw::lv2 {

inline const void* find_feature(const LV2_Feature* const* features, const char* uri) {
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

}  // namespace fw::lv2
