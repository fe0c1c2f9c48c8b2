// Where each measure of one track starts, for the same-measure events that
// name it. Pass 2 keeps one per track (positions in the pass-1 work file),
// pass 4 another (positions in the converted track).
#pragma once

#include <cstdint>

namespace zanto {

// Measures 0 to 1023, all a same-measure event can name. Boundaries past the
// table are counted by the caller but never recorded.
inline constexpr int MAX_MEASURES = 1024;

struct MeasureTable {
  uint32_t offsets[MAX_MEASURES] = {};

  // Records slot `index` when it lies within the table.
  void set(int index, uint32_t position) {
    if (index >= 0 && index < MAX_MEASURES) offsets[index] = position;
  }
  uint32_t at(int index) const { return offsets[index]; }
};

}  // namespace zanto
