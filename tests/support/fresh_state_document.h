#pragma once
// The state document a fresh instance writes, byte for byte, in every format.

#include <string_view>

namespace test_support {

inline constexpr std::string_view kFreshStateDocument =
    R"({"version":"1.2.0","params":{"all_btn":{"bool":false},"atk":{"f32":10.0},"auto_makeup":{"bool":false},)"
    R"("auto_rel":{"bool":false},"bypass":{"bool":false},"hold":{"f32":0.0},"hq":{"bool":false},)"
    R"("knee":{"f32":6.0},)"
    R"("loud_match":{"bool":false},"makeup":{"f32":0.0},"mix":{"f32":1.0},"range":{"f32":36.0},)"
    R"("ratio":{"f32":4.0},"rel":{"f32":120.0},"sc_hpf":{"f32":20.0},"sc_listen":{"bool":false},)"
    R"("sc_lpf":{"f32":20000.0},"sc_src":{"string":"internal"},"split":{"string":"full"},)"
    R"("stereo_mode":{"string":"stereo"},"style":{"string":"clean"},"thresh":{"f32":-18.0}},)"
    R"("fields":{"editor-state":"{\"size\":[880,500]}"}})";

}  // namespace test_support
