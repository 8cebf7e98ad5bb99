/*
 * Builds a table of roots of unity once per size, then transforms in place by reordering the input
 * and merging ever longer blocks.
 */
#include "fft.h"

#include <bit>
#include <cassert>
#include <numbers>
#include <utility>

namespace veltrano::tool {

Fft::Fft(size_t size) : size_(size), twiddles_(size / 2) {
    assert(size >= 2 && std::has_single_bit(size));
    for (size_t k = 0; k < twiddles_.size(); ++k)
        twiddles_[k] = std::polar(1.0, -2.0 * std::numbers::pi * double(k) / double(size));
}

void Fft::transform(std::span<std::complex<double>> data) const {
    assert(data.size() == size_);
    for (size_t i = 1, j = 0; i < size_; ++i) {  // into bit-reversed order
        size_t bit = size_ >> 1;
        // Adds one to j with the carry running downwards: for size 8, j goes 4, 2, 6, 1, 5, 3, 7.
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Swapping only when i < j keeps the second visit from undoing the first.
        if (i < j) std::swap(data[i], data[j]);
    }
    for (size_t half = 1; half < size_; half <<= 1) {
        const size_t stride = size_ / (2 * half);
        for (size_t start = 0; start < size_; start += 2 * half)
            for (size_t k = 0; k < half; ++k) {
                const std::complex<double> odd = twiddles_[k * stride] * data[start + k + half];
                // Must come before the next line, which overwrites data[start + k].
                data[start + k + half] = data[start + k] - odd;
                data[start + k] += odd;
            }
    }
}

}  // namespace veltrano::tool
