#pragma once
// Host-automatable parameters. The normalized value is derived from the
// plain one in double precision, so that it converts back to exactly that
// plain value; both live in one atomic cell, so any thread reads either the
// old or the new setting, never a mix, even while two threads write (host
// automation on the audio thread, a state load or an edit on the main thread).

#include <algorithm>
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
    double normalized() const {
        const Value value = value_.load(std::memory_order_relaxed);
        return std::clamp(to_normalized(value.plain) + value.residual, 0.0, 1.0);
    }
    float default_plain() const { return default_plain_; }
    double default_normalized() const { return to_normalized(default_plain_); }

    // Plain values are brought into the range; NaN changes nothing.
    void set_plain(float plain);
    void set_normalized(double normalized);

    // Modulation is an offset in the normalized domain that only the signal
    // path sees; saved state and the editor read the unmodulated value.
    void set_modulation(float normalized_offset) {
        modulation_.store(normalized_offset, std::memory_order_relaxed);
        count_change();
    }
    float modulation() const { return modulation_.load(std::memory_order_relaxed); }
    // Inline: the audio thread reads every parameter this way once per
    // block, and an unmodulated one is a single load.
    float modulated_plain() const {
        const float offset = modulation();
        return offset == 0.0f ? plain() : modulated_by(offset);
    }

    // The value this parameter holds for any non-NaN plain reading.
    virtual float clamp_plain(double plain) const = 0;
    // The normalized value of clamp_plain(plain), in [0, 1].
    virtual double to_normalized(double plain) const = 0;
    // The plain value of a normalized one (clamped into [0, 1]), computed in
    // double precision and rounded once.
    virtual float to_plain(double normalized) const = 0;
    // Value text without the unit suffix, and the unit suffix itself.
    virtual std::string format(float plain) const = 0;
    virtual std::string_view unit() const { return {}; }
    // Reads text typed by a user; nullopt when the text names no value.
    virtual std::optional<float> parse(std::string_view text) const = 0;
    // Number of discrete values minus one; 0 for continuous parameters.
    virtual uint32_t step_count() const { return 0; }

    std::string format_with_unit(float plain) const { return format(plain) + std::string(unit()); }

    // From here on every change of value or modulation, and every settle
    // request, adds one to `changes` after it is made, so that a reader who
    // finds the count where it left it knows its readings still hold. Set
    // up before any other thread sees the parameter.
    void count_changes_in(std::atomic<uint32_t>& changes) { changes_ = &changes; }

protected:
    void init_default(float plain);
    // Release: a reader who acquires the new count reads the new value.
    void count_change() {
        if (changes_) changes_->fetch_add(1, std::memory_order_release);
    }

private:
    float modulated_by(float normalized_offset) const;
    std::string_view id_;
    std::string_view name_;
    ParamKind kind_;
    uint32_t host_id_;
    struct Value {
        float plain;
        // What a set normalized value holds beyond the plain value's own
        // normalized value: where many normalized values share one plain
        // value (a skewed range's low end), a knob or a host that moves on
        // from the value it read moves on instead of sticking.
        float residual;
    };
    static_assert(std::atomic<Value>::is_always_lock_free, "the audio thread reads values without a lock");
    void store(Value value) {
        value_.store(value, std::memory_order_relaxed);
        count_change();
    }

    float default_plain_ = 0.0f;
    std::atomic<Value> value_{Value{0.0f, 0.0f}};
    std::atomic<float> modulation_{0.0f};
    std::atomic<uint32_t>* changes_ = nullptr;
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

    float clamp_plain(double plain) const override;
    double to_normalized(double plain) const override;
    float to_plain(double normalized) const override;
    std::string format(float plain) const override;
    std::string_view unit() const override { return spec_.unit; }
    std::optional<float> parse(std::string_view text) const override;

    const FloatSpec& spec() const { return spec_; }
    bool smoothed() const { return spec_.smoothed; }

    // Audio thread only. `begin_block` picks up a new target (or a requested
    // settle) once per block; `next_smoothed` advances one sample. Inline:
    // it runs on every block.
    void begin_block() {
        const float value = modulated_plain();
        // A plain load first: the exchange is a locked instruction, and a
        // request is rare.
        if (settle_requested_.load(std::memory_order_relaxed) &&
            settle_requested_.exchange(false, std::memory_order_relaxed)) {
            smoother_.jump_to(value);
            return;
        }
        if (value != smoother_.target()) smoother_.set_target(value);
    }
    float next_smoothed() { return smoother_.next(); }
    void next_smoothed_run(float* out, uint32_t n) { smoother_.next_run(out, n); }
    // Whether the smoother still moves towards `smoothed_target`; a resting
    // one repeats its target.
    bool ramping() const { return smoother_.steps_left() > 0; }
    float smoothed_target() const { return smoother_.target(); }
    // Jumps the smoother to the current value. Audio thread, or while the
    // audio thread is known to be idle (activation).
    void settle(float sample_rate);
    // Any thread: the audio thread settles at its next block instead of ramping.
    void request_settle() {
        settle_requested_.store(true, std::memory_order_relaxed);
        count_change();
    }

private:
    FloatSpec spec_;
    LinearSmoother smoother_;
    std::atomic<bool> settle_requested_{false};
};

class BoolParam final : public Param {
public:
    BoolParam(std::string_view id, std::string_view name, bool default_value);

    // Every reading, plain or normalized, follows one rule: above 0.5 is on.
    bool on() const { return plain() > 0.5f; }
    float clamp_plain(double plain) const override { return plain > 0.5 ? 1.0f : 0.0f; }
    double to_normalized(double plain) const override { return clamp_plain(plain); }
    float to_plain(double normalized) const override { return clamp_plain(normalized); }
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

    // Plain values are indexes; both readings take the nearest index, halves going up.
    float clamp_plain(double plain) const override;
    double to_normalized(double plain) const override;
    float to_plain(double normalized) const override;
    std::string format(float plain) const override;
    std::optional<float> parse(std::string_view text) const override;
    uint32_t step_count() const override { return static_cast<uint32_t>(variants_.size() - 1); }

private:
    std::span<const EnumVariant> variants_;
};

}  // namespace fw
