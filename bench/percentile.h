// The figures of a benchmark's repeated runs: a percentile of their samples.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// The sample at rank q of `v` (q from 0, the least, to 1, the greatest), as
// the rank q * size rounded down; `v` must not be empty.
template <typename T>
T Percentile(std::vector<T> v, double q) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  return v[i];
}

template <typename T>
T Median(std::vector<T> v) {
  return Percentile(std::move(v), 0.5);
}

}  // namespace bench
