// Pass 2: every same-measure event replaced by a copy of the measure it names,
// read back by seeking in the track's pass-1 work file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace zanto {

// Every measure that a same-measure event can name, 0 to 1023. Boundaries past
// the table are counted but never recorded. Filled afresh per track by pass 2
// (positions in the pass-1 work file) and again by pass 4 (converted track).
inline constexpr int MAX_MEASURES = 1024;
extern uint32_t measure_offsets[MAX_MEASURES];

// Records slot `index` when it lies within the table.
inline void set_measure_offset(int index, uint32_t position) {
  if (index >= 0 && index < MAX_MEASURES) measure_offsets[index] = position;
}

// Expands track t, read from `input` (standing at its track header), into its
// pass-2 work file; 0, or -1 after its message.
int expand_same_measures(File& input, const std::string& input_name, int track);

}  // namespace zanto
