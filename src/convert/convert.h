// Pass 4: every track loaded into the workspace with its times scaled to the
// new timebase, converted in memory with its length and ST+ set, and written
// to its work file in one call.
#pragma once

namespace zanto {

// All tracks 1 to track_total, with progress; 0, or -1 after a message.
int convert_timebase();
// Pass-3 work file of track t to its converted work file.
int convert_track(int track);

}  // namespace zanto
