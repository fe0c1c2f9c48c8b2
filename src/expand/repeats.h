// Pass 3: every repeat bracket replaced by its block, written as many times as
// its count says. Copies are read back from the output work file itself.
#pragma once

namespace zanto {

// Expands the repeats of track t from its pass-2 into its pass-3 work file.
int expand_repeats(int track);

}  // namespace zanto
