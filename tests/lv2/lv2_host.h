#pragma once
// A small LV2 host built on Debian's lilv: finds the built bundle, maps URIs,
// connects every port to buffers of its own (an atom output gets room for
// its events before each run, as hosts give it) and drives one instance the way
// a DAW does (control ports written between runs).

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv2_test {

inline constexpr const char* kPluginUri = "https://veltrano.com/lv2/com.veltrano.comp";
// The same plug-in without the sidechain inputs, and its GStreamer element.
inline constexpr const char* kNoSidechainUri = "https://veltrano.com/lv2/com.veltrano.comp/no-sidechain";
inline constexpr const char* kNoSidechainGstElement = "veltrano-com-lv2-com-veltrano-comp-no-sidechain";
inline constexpr uint32_t kMaxFrames = 4096;

// One URID table for the whole test program, as a host keeps one.
class UridMap {
public:
    static UridMap& instance() {
        static UridMap map;
        return map;
    }
    LV2_URID map(const char* uri) {
        const auto [it, added] = ids_.try_emplace(uri, static_cast<LV2_URID>(ids_.size() + 1));
        if (added) uris_.push_back(it->first);
        return it->second;
    }
    const char* unmap(LV2_URID id) const { return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr; }

    LV2_URID_Map map_feature_data{this, [](LV2_URID_Map_Handle h, const char* uri) {
                                      return static_cast<UridMap*>(h)->map(uri);
                                  }};
    LV2_URID_Unmap unmap_feature_data{this, [](LV2_URID_Unmap_Handle h, LV2_URID id) {
                                          return static_cast<UridMap*>(h)->unmap(id);
                                      }};
    LV2_Feature map_feature{LV2_URID__map, &map_feature_data};
    LV2_Feature unmap_feature{LV2_URID__unmap, &unmap_feature_data};

private:
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> uris_;
};

// The lilv world with only the build's bundle loaded, once per program.
class World {
public:
    static World& get() {
        static World world;
        return world;
    }
    LilvWorld* lilv() const { return world_; }
    // The bundle's plug-in of that URI; throws when it holds none.
    const LilvPlugin* plugin(const char* uri = kPluginUri) const;
    const LilvPort* port(std::string_view symbol, const char* uri = kPluginUri) const;

private:
    World();
    LilvWorld* world_;
};

struct SavedProperty {
    LV2_URID key = 0;
    std::string value;  // as stored, terminator included
    LV2_URID type = 0;
    uint32_t flags = 0;
};

class Host {
public:
    explicit Host(double sample_rate = 48000.0, bool with_map = true, const char* uri = kPluginUri);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    LilvInstance* instance() const { return instance_; }
    uint32_t index(std::string_view symbol) const;
    float& control(std::string_view symbol) { return controls_[index(symbol)]; }
    std::vector<float>& buffer(std::string_view symbol) { return audio_[index(symbol)]; }
    // Connects a port to nothing, to another port's buffer, or back to its own.
    void disconnect(std::string_view symbol);
    void share(std::string_view symbol, std::string_view buffer_of);
    void reconnect(std::string_view symbol);

    void activate() { lilv_instance_activate(instance_); }
    void run(uint32_t frames);
    // The room the display port gets before each run, in bytes of its body.
    void set_display_room(uint32_t bytes) { display_room_ = bytes; }
    // What the plug-in wrote to the display port in the last run.
    const LV2_Atom_Sequence& display() const { return *reinterpret_cast<const LV2_Atom_Sequence*>(display_.data()); }
    // Runs `in` (left, right) through in blocks; returns the output channels.
    std::vector<std::vector<float>> process(const std::vector<std::vector<float>>& in, uint32_t block);

    const LV2_State_Interface* state() const;
    // What the plug-in stores when the host saves it (nullopt: save refused).
    std::optional<SavedProperty> save() const;
    // Hands `property` back as the host's retrieve answer (nullopt: absent).
    LV2_State_Status restore(std::optional<SavedProperty> property);
    // The document the plug-in saves now, without its terminator.
    std::string document() const;

private:
    const char* uri_;
    LilvInstance* instance_ = nullptr;
    uint32_t port_count_ = 0;
    std::vector<float> controls_;  // one cell per port, used by control ports
    std::vector<std::vector<float>> audio_;  // one buffer per port, used by audio ports
    std::vector<bool> is_audio_;
    uint32_t display_index_ = 0;
    std::vector<uint64_t> display_;  // 8-byte aligned, as atoms are
    uint32_t display_room_ = 0;
    LV2_URID chunk_type_ = 0;  // mapped once: a run must not allocate
    void reconnect_index(uint32_t i);
};

// A stereo test signal: a loud decaying burst every quarter second over a
// quieter tone, at `rate`.
std::vector<std::vector<float>> test_signal(uint32_t rate, double seconds);

}  // namespace lv2_test
