// Pass 3: every repeat bracket replaced by its block, written as many times as
// its count says. The track is built whole in memory and the copies made
// there, then written to its work file in one call.
#pragma once

namespace zanto {

// Expands the repeats of track t from its pass-2 into its pass-3 work file.
int expand_repeats(int track);

}  // namespace zanto
