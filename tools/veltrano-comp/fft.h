#pragma once
// A plain radix-2 FFT in double precision, for the tool's spectrum: exact
// twiddles from a table (no recurrence to drift), so rounding stays near
// 1e-16 of full scale, far below the quietest level the spectrum shows.

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace veltrano::tool {

class Fft {
public:
    // `size` is a power of two, at least 2.
    explicit Fft(size_t size);

    // X[k] = sum over n of x[n] e^(-2 pi i k n / size), in place.
    void transform(std::span<std::complex<double>> data) const;

private:
    size_t size_;
    std::vector<std::complex<double>> twiddles_;  // e^(-2 pi i k / size), k < size / 2
};

}  // namespace veltrano::tool
