#pragma once
// The host side of the VST3 interfaces the checks use: reference holding,
// host objects on the stack, a memory stream and one block's parameter changes.

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "vst3/vst3_abi.h"

namespace cross_check {

template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopted) : p_(adopted) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ref() {
        if (p_ != nullptr) p_->release();
    }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    template <typename U>
    Ref<U> query() const {
        void* obj = nullptr;
        if (p_ == nullptr || p_->queryInterface(U::iid.bytes, &obj) != vst3::kResultOk) return Ref<U>();
        return Ref<U>(static_cast<U*>(obj));
    }

private:
    T* p_ = nullptr;
};

// Lives on the host's stack: reference counting is only bookkeeping.
template <typename Interface>
class HostObject : public Interface {
public:
    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override {
        if (vst3::same_uid(iid, vst3::FUnknown::iid) || vst3::same_uid(iid, Interface::iid)) {
            *obj = this;
            return vst3::kResultOk;
        }
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 VST3_API addRef() override { return 1; }
    vst3::uint32 VST3_API release() override { return 1; }
};

class MemoryStream : public HostObject<vst3::IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string contents) : data(std::move(contents)) {}

    vst3::tresult VST3_API read(void* buffer, vst3::int32 bytes, vst3::int32* bytes_read) override {
        const size_t n = std::min<size_t>(size_t(std::max(bytes, 0)), data.size() - pos);
        std::memcpy(buffer, data.data() + pos, n);
        pos += n;
        if (bytes_read != nullptr) *bytes_read = vst3::int32(n);
        return vst3::kResultOk;
    }
    vst3::tresult VST3_API write(void* buffer, vst3::int32 bytes, vst3::int32* written) override {
        data.append(static_cast<const char*>(buffer), size_t(bytes));
        pos = data.size();
        if (written != nullptr) *written = bytes;
        return vst3::kResultOk;
    }
    vst3::tresult VST3_API seek(vst3::int64 to, vst3::int32 mode, vst3::int64* result) override {
        const vst3::int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? vst3::int64(pos) : vst3::int64(data.size());
        pos = size_t(std::clamp<vst3::int64>(base + to, 0, vst3::int64(data.size())));
        if (result != nullptr) *result = vst3::int64(pos);
        return vst3::kResultOk;
    }
    vst3::tresult VST3_API tell(vst3::int64* at) override {
        if (at != nullptr) *at = vst3::int64(pos);
        return vst3::kResultOk;
    }

    std::string data;
    size_t pos = 0;
};

// One point per parameter: the value from that sample offset on.
class ParamQueue : public HostObject<vst3::IParamValueQueue> {
public:
    ParamQueue(vst3::ParamID id, vst3::int32 offset, double value) : id_(id), offset_(offset), value_(value) {}
    vst3::ParamID VST3_API getParameterId() override { return id_; }
    vst3::int32 VST3_API getPointCount() override { return 1; }
    vst3::tresult VST3_API getPoint(vst3::int32 index, vst3::int32& offset, vst3::ParamValue& value) override {
        if (index != 0) return vst3::kInvalidArgument;
        offset = offset_;
        value = value_;
        return vst3::kResultOk;
    }
    vst3::tresult VST3_API addPoint(vst3::int32, vst3::ParamValue, vst3::int32&) override { return vst3::kResultFalse; }

private:
    vst3::ParamID id_;
    vst3::int32 offset_;
    double value_;
};

class ParamChanges : public HostObject<vst3::IParameterChanges> {
public:
    void add(vst3::ParamID id, vst3::int32 offset, double normalized) { queues_.emplace_back(id, offset, normalized); }
    vst3::int32 VST3_API getParameterCount() override { return vst3::int32(queues_.size()); }
    vst3::IParamValueQueue* VST3_API getParameterData(vst3::int32 index) override {
        return index >= 0 && size_t(index) < queues_.size() ? &queues_[size_t(index)] : nullptr;
    }
    vst3::IParamValueQueue* VST3_API addParameterData(const vst3::ParamID&, vst3::int32&) override { return nullptr; }

private:
    std::deque<ParamQueue> queues_;  // stable addresses
};

}  // namespace cross_check
