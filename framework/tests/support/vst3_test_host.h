/*
 * Loads the module, creates its first class and drives it through the VST3 component, processor
 * and controller interfaces. Ref holds references on the plug-in's objects, while HostObject is
 * the base for the host's own objects, which are counted but not deleted by release. Streams,
 * parameter queues and the edit handler derive from it and keep their contents in public fields
 * for tests to fill and inspect. A Module has to outlive the Plugin and any Ref made from it,
 * because their release calls run code inside the library.
 */
#pragma once
// A small VST3 host for tests: loads the built module through its entry
// points and drives one instance the way hosts do. Host objects that the
// plug-in calls during `process` are filled beforehand and never allocate.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vst3/vst3_abi.h"

namespace vst3_test {

using namespace vst3;

// Owns one reference on a COM-style object.
template <typename T>
class Ref {
public:
    Ref() = default;
    // Adopts without addRef: the pointer comes with a reference already counted for the caller, as
    // createInstance and queryInterface hand it out. Passing a borrowed pointer would release one
    // reference too many.
    explicit Ref(T* adopted) : p_(adopted) {}
    Ref(const Ref& other) : p_(other.p_) {
        if (p_) p_->addRef();
    }
    // Taking the argument by value makes the addRef happen first; after the swap, the parameter's
    // destructor releases the old object. Assigning a Ref to itself therefore works.
    Ref& operator=(Ref other) {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ref() {
        if (p_) p_->release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    template <typename U>
    Ref<U> query() const {
        void* obj = nullptr;
        // A successful query has added a reference, which the returned Ref adopts. An empty Ref or
        // a refused interface gives an empty Ref, so the caller tests the result.
        if (!p_ || p_->queryInterface(U::iid.bytes, &obj) != kResultOk) return Ref<U>();
        return Ref<U>(static_cast<U*>(obj));
    }

private:
    T* p_ = nullptr;
};

// A reference count for host objects that live on the test's stack.
template <typename Interface>
class HostObject : public Interface {
public:
    tresult VST3_API queryInterface(const TUID iid, void** obj) override {
        // Answers for its own interface and the root one, and adds a reference as COM rules
        // demand. A refusal clears the pointer.
        if (same_uid(iid, FUnknown::iid) || same_uid(iid, Interface::iid)) {
            *obj = this;
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 VST3_API addRef() override { return ++refs; }
    uint32 VST3_API release() override { return --refs; }
    // Starts at 1 for the test's own hold, so a return to 1 shows that the plug-in gave back what
    // it took. Atomic, because the plug-in may count from more than one thread.
    std::atomic<uint32> refs{1};
};

// The loaded module: ModuleEntry on load, ModuleExit before unloading.
class Module {
public:
    Module() {
        handle_ = dlopen(VELTRANO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        // Nothing throws here: after a failed load the pointers stay null, and the test is meant
        // to check loaded().
        if (!handle_) return;
        entry_ = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
        exit_ = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"));
        get_factory_ = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle_, "GetPluginFactory"));
        // Records whether ModuleEntry succeeded, because ModuleExit may run only after it did.
        entered_ = entry_ && entry_(handle_);
    }
    ~Module() {
        if (entered_) exit_();
        if (handle_) dlclose(handle_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return handle_ && entered_ && exit_ && get_factory_; }
    // GetPluginFactory hands out a counted reference, which the Ref adopts and releases.
    Ref<IPluginFactory> factory() const { return Ref<IPluginFactory>(get_factory_ ? get_factory_() : nullptr); }

private:
    void* handle_ = nullptr;
    bool (*entry_)(void*) = nullptr;
    bool (*exit_)() = nullptr;
    IPluginFactory* (*get_factory_)() = nullptr;
    bool entered_ = false;
};

inline std::string utf8(const char16* text) {
    std::string out;
    // Works on single UTF-16 units, so a character outside ASCII becomes '?' and a surrogate pair
    // becomes two. That is enough for comparing ASCII names.
    for (; *text; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
    return out;
}

// Widens byte by byte without decoding UTF-8, so the text has to be ASCII.
inline std::u16string utf16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// A byte stream over a string. `chunk` limits each read, as some hosts'
// streams deliver data in pieces; `fail_writes` refuses every write.
class MemoryStream : public HostObject<IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string contents) : data(std::move(contents)) {}

    tresult VST3_API read(void* buffer, int32 bytes, int32* bytes_read) override {
        // A negative request counts as 0, and so does what remains when a seek has gone past the
        // end: with 10 bytes and pos 12 the remainder is 10 - min(12, 10) = 0.
        size_t n = std::min<size_t>(size_t(std::max(bytes, 0)), data.size() - std::min(pos, data.size()));
        // A chunk of 0 means no limit.
        if (chunk) n = std::min(n, chunk);
        std::memcpy(buffer, data.data() + pos, n);
        pos += n;
        if (bytes_read) *bytes_read = int32(n);
        // Reading nothing at the end gives kResultFalse, which lets a reading loop stop, while a
        // request for 0 bytes still succeeds.
        return n > 0 || bytes == 0 ? kResultOk : kResultFalse;
    }
    tresult VST3_API write(void* buffer, int32 bytes, int32* written) override {
        if (fail_writes) return kResultFalse;
        // After a seek past the end, the gap is filled with zero bytes.
        if (pos > data.size()) data.resize(pos);
        // Overwrites what lies under the write and appends the rest: with 10 bytes and pos 8,
        // writing 4 replaces 2 bytes and leaves 12.
        data.replace(pos, std::min(size_t(bytes), data.size() - pos), static_cast<const char*>(buffer), size_t(bytes));
        pos += size_t(bytes);
        if (written) *written = bytes;
        return kResultOk;
    }
    tresult VST3_API seek(int64 to, int32 mode, int64* result) override {
        // A mode other than set or current counts from the end.
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? int64(pos) : int64(data.size());
        // A position before the start is refused and pos stays as it was. One past the end is
        // allowed; read and write deal with it.
        if (base + to < 0) return kInvalidArgument;
        pos = size_t(base + to);
        if (result) *result = int64(pos);
        return kResultOk;
    }
    tresult VST3_API tell(int64* at) override {
        if (at) *at = int64(pos);
        return kResultOk;
    }

    std::string data;
    size_t pos = 0;
    size_t chunk = 0;
    bool fail_writes = false;
};

// Points are handed over in the order given and not sorted. VST3 expects rising sample offsets, so
// the test lists them that way.
class ParamQueue final : public HostObject<IParamValueQueue> {
public:
    ParamQueue(ParamID param_id, std::vector<std::pair<int32, double>> points)
        : id(param_id), points(std::move(points)) {}
    ParamID VST3_API getParameterId() override { return id; }
    int32 VST3_API getPointCount() override { return int32(points.size()); }
    tresult VST3_API getPoint(int32 index, int32& offset, ParamValue& value) override {
        // A bad index is refused before offset and value are written.
        if (index < 0 || size_t(index) >= points.size()) return kInvalidArgument;
        offset = points[size_t(index)].first;
        value = points[size_t(index)].second;
        return kResultOk;
    }
    // These queues are input to the plug-in, so adding points to them is refused.
    tresult VST3_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }

    ParamID id;
    std::vector<std::pair<int32, double>> points;
};

// One block's changes; queues are added before the block runs.
class ParamChanges : public HostObject<IParameterChanges> {
public:
    void add(ParamID id, std::vector<std::pair<int32, double>> points) {
        // A ParamQueue holds an atomic count and so cannot be copied or moved; the deque builds it
        // in place and leaves the earlier ones where they are. This may allocate, so it belongs
        // before the block.
        queues.emplace_back(id, std::move(points));
    }
    int32 VST3_API getParameterCount() override { return int32(queues.size()); }
    IParamValueQueue* VST3_API getParameterData(int32 index) override {
        return index >= 0 && size_t(index) < queues.size() ? &queues[size_t(index)] : nullptr;
    }
    // Null refuses a new queue: the plug-in cannot write into its input changes.
    IParamValueQueue* VST3_API addParameterData(const ParamID&, int32&) override { return nullptr; }

    std::deque<ParamQueue> queues;  // stable addresses
};

// Keeps edit calls in arrival order. The list grows as it records, so unlike the parameter queues
// it may allocate during a call.
class RecordingHandler : public HostObject<IComponentHandler> {
public:
    struct Call {
        char kind;  // 'b'egin, 'p'erform, 'e'nd
        ParamID id;
        double value;
        bool operator==(const Call&) const = default;
    };
    tresult VST3_API beginEdit(ParamID id) override { return record('b', id, 0.0); }
    tresult VST3_API performEdit(ParamID id, ParamValue value) override { return record('p', id, value); }
    tresult VST3_API endEdit(ParamID id) override { return record('e', id, 0.0); }
    tresult VST3_API restartComponent(int32) override { return kResultOk; }

    std::vector<Call> calls;

private:
    tresult record(char kind, ParamID id, double value) {
        calls.push_back({kind, id, value});
        return kResultOk;
    }
};

// Planar audio for one bus.
struct BusAudio {
    BusAudio(int32 channel_count, int32 frames) : samples(size_t(channel_count), std::vector<float>(size_t(frames))) {
        // The pointers are taken once samples has its final shape. Resizing a channel later would
        // leave them dangling, and a copied bus would point into the original, so copying is
        // deleted.
        for (auto& channel : samples) pointers.push_back(channel.data());
        buffers.numChannels = channel_count;
        buffers.silenceFlags = 0;
        buffers.channelBuffers32 = pointers.data();
    }
    BusAudio(const BusAudio&) = delete;
    BusAudio& operator=(const BusAudio&) = delete;
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
    AudioBusBuffers buffers{};
};

inline uint32 host_id_of(std::string_view id) {
    // Wraps at 32 bits; "gain" gives 3165055. Clearing bit 31 keeps the id in the lower half of
    // the range, as VST3 reserves the upper half for the host.
    uint32 h = 0;
    for (const char c : id) h = h * 31u + static_cast<unsigned char>(c);
    return h & 0x7FFFFFFFu;
}

// One instance created through the factory, as a host sets it up.
class Plugin {
public:
    // Each early return leaves initialized false, so the test has to check ready() before it uses
    // the instance.
    explicit Plugin(const Module& module) {
        auto factory = module.factory();
        if (!factory) return;
        PClassInfo info{};
        if (factory->getClassInfo(0, &info) != kResultOk) return;
        void* obj = nullptr;
        if (factory->createInstance(reinterpret_cast<FIDString>(info.cid), reinterpret_cast<FIDString>(IComponent::iid.bytes),
                                    &obj) != kResultOk)
            return;
        component = Ref<IComponent>(static_cast<IComponent*>(obj));
        // Processor and controller are queried from the component itself, so ready() holds only
        // for a plug-in that serves all three interfaces from one object.
        processor = component.query<IAudioProcessor>();
        controller = component.query<IEditController>();
        // Initialises with a null host context, so the plug-in has to start without one.
        initialized = component->initialize(nullptr) == kResultOk;
    }
    ~Plugin() {
        if (component) {
            // Deactivates and terminates while the references are still held. Afterwards the
            // members are destroyed in reverse order, the component's reference last.
            component->setActive(false);
            component->terminate();
        }
    }

    bool ready() const { return component && processor && controller && initialized; }

    tresult setup_and_activate(double sample_rate = 48000.0, int32 max_block = 1024) {
        ProcessSetup setup{kRealtime, kSample32, max_block, sample_rate};
        // VST3 wants the setup made while inactive, then activation, then processing. The first
        // step to fail ends the sequence and its result is returned.
        if (const auto r = processor->setupProcessing(setup); r != kResultOk) return r;
        if (const auto r = component->setActive(true); r != kResultOk) return r;
        return processor->setProcessing(true);
    }

    std::string state() const {
        MemoryStream stream;
        // A failed save marks the test as failed but does not stop it; whatever was written is
        // still returned.
        EXPECT_EQ(component->getState(&stream), kResultOk);
        return stream.data;
    }
    tresult load(std::string document) const {
        // The stream is a local variable, so a reference that the plug-in kept beyond setState
        // would be left dangling.
        MemoryStream stream(std::move(document));
        return component->setState(&stream);
    }

    ParamValue normalized(std::string_view id) const { return controller->getParamNormalized(host_id_of(id)); }
    ParamValue plain(std::string_view id) const {
        return controller->normalizedParamToPlain(host_id_of(id), normalized(id));
    }
    void set_plain(std::string_view id, double plain) const {
        const ParamID pid = host_id_of(id);
        // The plug-in's own conversion supplies the normalized value, so the test can think in
        // plain units without knowing the parameter's range.
        controller->setParamNormalized(pid, controller->plainParamToNormalized(pid, plain));
    }

    Ref<IComponent> component;
    Ref<IAudioProcessor> processor;
    Ref<IEditController> controller;
    bool initialized = false;
};

// Runs one block: `in` and `out` may be the same bus (processing in place).
inline tresult run_block(IAudioProcessor& processor, int32 frames, BusAudio* in, BusAudio* out,
                         BusAudio* sidechain = nullptr, IParameterChanges* changes = nullptr) {
    AudioBusBuffers inputs[2]{};
    int32 num_inputs = 0;
    // Copies the bus description but not the samples, so the plug-in still reads the bus's own
    // channels. Without a main input, the sidechain moves into slot 0.
    if (in) inputs[num_inputs++] = in->buffers;
    if (sidechain) inputs[num_inputs++] = sidechain->buffers;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    // frames has to fit both the buses and the maximum block given to setup_and_activate; nothing
    // here checks it.
    data.numSamples = frames;
    data.numInputs = num_inputs;
    data.numOutputs = out ? 1 : 0;
    data.inputs = num_inputs ? inputs : nullptr;
    // Points at the bus's own struct, so silence flags set by the plug-in can be read there after
    // the call. On inputs they would land in the local copy.
    data.outputs = out ? &out->buffers : nullptr;
    data.inputParameterChanges = changes;
    return processor.process(data);
}

}  // namespace vst3_test
