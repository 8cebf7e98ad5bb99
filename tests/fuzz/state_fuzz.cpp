// Arbitrary bytes as a saved state, through CLAP's state.load and VST3's
// setState on the built plug-in, and as a user preset file through CLAP's
// preset-load. A refused load leaves the saved document
// byte for byte as it was; an accepted one saves a document that loads and
// saves again to the same bytes; both formats agree on every document; every
// parameter stays finite and in its range.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

#include <unistd.h>

#include "clap_test_host.h"
#include "fuzz_check.h"
#include "vst3_test_host.h"

namespace {

// Where every input starts from: a state away from the defaults.
constexpr std::string_view kBaseline =
    R"({"params":{"thresh":{"f32":-31.5},"style":{"string":"opto"},"bypass":{"bool":true}},)"
    R"("fields":{"editor-state":"{\"size\":[1000,600]}"}})";

constexpr size_t kLengthBytes = 8;  // the CLAP container's length prefix

// The document a CLAP instance saves, without its container.
std::string clap_document(const clap_test::Instance& clap) { return clap.save().substr(kLengthBytes); }

std::string vst3_document(const vst3_test::Plugin& vst3) {
    vst3_test::MemoryStream stream;
    FUZZ_CHECK(vst3.component->getState(&stream) == vst3::kResultOk, "VST3 saves");
    return stream.data;
}

// Loads `bytes` into CLAP from the baseline; returns the document saved after.
std::string load_into_clap(clap_test::Instance& clap, const std::string& bytes, bool& loaded) {
    FUZZ_CHECK(clap.load(clap_test::clap_container(kBaseline)), "the baseline loads");
    const std::string before = clap_document(clap);
    loaded = clap.load(bytes);
    const std::string after = clap_document(clap);
    if (!loaded) FUZZ_CHECK(after == before, "a refused CLAP load changes nothing");
    check_clap_values_in_range(clap);
    return after;
}

// Loads `bytes` as a preset file into CLAP from the baseline: a refused file
// changes nothing, and no file ever sets bypass (the baseline has it on).
void load_as_preset_file(clap_test::Instance& clap, const std::string& bytes) {
    static const std::string file = "/tmp/veltrano-state-fuzz-" + std::to_string(::getpid()) + ".vcpreset";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    FUZZ_CHECK(clap.load(clap_test::clap_container(kBaseline)), "the baseline loads");
    const std::string before = clap_document(clap);
    const auto* preset_load = clap.extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    FUZZ_CHECK(preset_load != nullptr, "CLAP offers preset-load");
    const bool loaded =
        preset_load->from_location(clap.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, file.c_str(), nullptr);
    const std::string after = clap_document(clap);
    if (!loaded) FUZZ_CHECK(after == before, "a refused preset file changes nothing");
    FUZZ_CHECK(after.find(R"("bypass":{"bool":true})") != std::string::npos, "a preset never sets bypass");
    check_clap_values_in_range(clap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static clap_test::Instance clap;
    static vst3_test::Module module;
    static vst3_test::Plugin vst3(module);
    FUZZ_CHECK(vst3.ready(), "the VST3 instance starts");
    const std::string document(reinterpret_cast<const char*>(data), size);

    // The bytes as a whole CLAP stream, container included.
    bool raw_loaded = false;
    load_into_clap(clap, document, raw_loaded);

    // The bytes as the document, in either format's container.
    bool clap_loaded = false;
    const std::string clap_after = load_into_clap(clap, clap_test::clap_container(document), clap_loaded);

    FUZZ_CHECK(vst3.load(std::string(kBaseline)) == vst3::kResultOk, "the baseline loads");
    const std::string vst3_before = vst3_document(vst3);
    const bool vst3_loaded = vst3.load(document) == vst3::kResultOk;
    const std::string vst3_after = vst3_document(vst3);
    if (!vst3_loaded) FUZZ_CHECK(vst3_after == vst3_before, "a refused VST3 load changes nothing");

    FUZZ_CHECK(clap_loaded == vst3_loaded, "CLAP and VST3 accept the same documents");
    FUZZ_CHECK(clap_after == vst3_after, "CLAP and VST3 save the same document");

    if (clap_loaded) {
        FUZZ_CHECK(clap.load(clap_test::clap_container(clap_after)), "a saved document loads");
        FUZZ_CHECK(clap_document(clap) == clap_after, "save, load, save is byte-stable");
    }
    load_as_preset_file(clap, document);
    return 0;
}
