#pragma once
// Host-automatable parameters: the plain and the normalized value share one
// atomic cell, so any thread reads either the old or the new setting, never a
// mix, even while two threads write (host automation on the audio thread, a
// state load or an edit on the main thread).

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "params/smoother.h"

namespace fw {

enum class ParamKind : uint8_t { Float, Bool, Enum };

class Param {
public:
    Param(std::string_view id, std::string_view name, ParamKind kind);
    virtual ~Param() = default;
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    std::string_view id() const { return id_; }
    std::string_view name() const { return name_; }
    ParamKind kind() const { return kind_; }
    // Derived from the id; stable across builds and the same for every format.
    uint32_t host_id() const { return host_id_; }

    float plain() const { return value_.load(std::memory_order_relaxed).plain; }
    float normalized() const { return value_.load(std::memory_order_relaxed).normalized; }
    float default_plain() const { return default_plain_; }
    float default_normalized() const { return to_normalized(default_plain_); }

    // Both setters keep the two cells consistent; plain values are clamped.
    void set_plain(float plain);
    void set_normalized(float normalized);

    // Modulation is an offset in the normalized domain that only the signal
    // path sees; saved state and the editor read the unmodulated value.
    void set_modulation(float normalized_offset) { modulation_.store(normalized_offset, std::memory_order_relaxed); }
    float modulation() const { return modulation_.load(std::memory_order_relaxed); }
    float modulated_plain() const;

    // Brings any non-NaN value into the set of values this parameter holds.
    virtual float clamp_plain(float plain) const = 0;
    virtual float to_normalized(float plain) const = 0;
    virtual float to_plain(float normalized) const = 0;
    // Value text without the unit suffix, and the unit suffix itself.
    virtual std::string format(float plain) const = 0;
    virtual std::string_view unit() const { return {}; }
    // Reads text typed by a user; nullopt when the text names no value.
    virtual std::optional<float> parse(std::string_view text) const = 0;
    // Number of discrete values minus one; 0 for continuous parameters.
    virtual uint32_t step_count() const { return 0; }

    std::string format_with_unit(float plain) const { return format(plain) + std::string(unit()); }

protected:
    void init_default(float plain);

private:
    std::string_view id_;
    std::string_view name_;
    ParamKind kind_;
    uint32_t host_id_;
    struct Value {
        float plain;
        float normalized;
    };
    static_assert(std::atomic<Value>::is_always_lock_free, "the audio thread reads values without a lock");
    // Written whole: two separate cells let racing writers leave one view
    // from each, the signal path and the state on one value, hosts and the
    // editor on the other.
    void store(Value value) { value_.store(value, std::memory_order_relaxed); }

    float default_plain_ = 0.0f;
    std::atomic<Value> value_{Value{0.0f, 0.0f}};
    std::atomic<float> modulation_{0.0f};
};

uint32_t host_id_of(std::string_view id);

enum class Mapping : uint8_t { Linear, Skewed };

enum class TextStyle : uint8_t {
    Rounded,    // fixed decimals, never "-0"
    Percent,    // fraction shown as a whole percentage, no suffix
    HertzKilo,  // "Hz" below 1000, "kHz" from there on
};

struct FloatSpec {
    std::string_view id;
    std::string_view name;
    float min;
    float max;
    Mapping mapping;
    float skew;  // exponent of the skewed mapping; ignored when linear
    float default_value;
    std::string_view unit;
    TextStyle text;
    int decimals;
    bool smoothed;
};

class FloatParam final : public Param {
public:
    explicit FloatParam(const FloatSpec& spec);

    float clamp_plain(float plain) const override;
    float to_normalized(float plain) const override;
    float to_plain(float normalized) const override;
    std::string format(float plain) const override;
    std::string_view unit() const override { return spec_.unit; }
    std::optional<float> parse(std::string_view text) const override;

    const FloatSpec& spec() const { return spec_; }
    bool smoothed() const { return spec_.smoothed; }

    // Audio thread only. `begin_block` picks up a new target (or a requested
    // settle) once per block; `next_smoothed` advances one sample.
    void begin_block();
    float next_smoothed() { return smoother_.next(); }
    void next_smoothed_run(float* out, uint32_t n) { smoother_.next_run(out, n); }
    // Jumps the smoother to the current value. Audio thread, or while the
    // audio thread is known to be idle (activation).
    void settle(float sample_rate);
    // Any thread: the audio thread settles at its next block instead of ramping.
    void request_settle() { settle_requested_.store(true, std::memory_order_relaxed); }

private:
    FloatSpec spec_;
    LinearSmoother smoother_;
    std::atomic<bool> settle_requested_{false};
};

class BoolParam final : public Param {
public:
    BoolParam(std::string_view id, std::string_view name, bool default_value);

    bool on() const { return plain() > 0.5f; }
    float clamp_plain(float plain) const override { return plain > 0.5f ? 1.0f : 0.0f; }
    float to_normalized(float plain) const override { return plain > 0.5f ? 1.0f : 0.0f; }
    float to_plain(float normalized) const override { return normalized > 0.5f ? 1.0f : 0.0f; }
    std::string format(float plain) const override { return plain > 0.5f ? "On" : "Off"; }
    std::optional<float> parse(std::string_view text) const override;
    uint32_t step_count() const override { return 1; }
};

struct EnumVariant {
    std::string_view id;    // saved in state documents
    std::string_view name;  // shown to hosts
};

class EnumParam final : public Param {
public:
    EnumParam(std::string_view id, std::string_view name, std::span<const EnumVariant> variants,
              uint32_t default_index);

    uint32_t index() const { return static_cast<uint32_t>(plain()); }
    std::span<const EnumVariant> variants() const { return variants_; }
    std::optional<uint32_t> index_of_variant_id(std::string_view variant_id) const;

    float clamp_plain(float plain) const override;
    float to_normalized(float plain) const override;
    float to_plain(float normalized) const override;
    std::string format(float plain) const override;
    std::optional<float> parse(std::string_view text) const override;
    uint32_t step_count() const override { return static_cast<uint32_t>(variants_.size() - 1); }

private:
    std::span<const EnumVariant> variants_;
};

}  // namespace fw
