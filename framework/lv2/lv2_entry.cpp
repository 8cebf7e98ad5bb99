// The symbols LV2 hosts look up in the library. Compiled into the plug-in
// module itself, like the other formats' entry points, because the module
// hides every symbol that comes from a static library.

#include <lv2/core/lv2.h>

#include "lv2/lv2_adapter.h"
#include "lv2/lv2_ui.h"

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index < fw::lv2::variants(fw::plugin_info()).size() ? &fw::lv2::kDescriptors[index] : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &fw::lv2::kUiDescriptor : nullptr;
}
