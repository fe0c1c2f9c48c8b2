// The songs of the folder form: every .RCP and .R36 file named, and every
// one found in a named folder and its subfolders, in any letter case, each
// with the name of its output in the output folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/os_file.h"

namespace zanto {

struct SongTask {
  std::string input;   // as found: the name given, or the folder's and the path below it
  std::string output;  // the output folder, the path below the named folder, the extension in upper case
  std::string folder;  // the folders of `output` below the output folder ('/' between them; empty: none)
  std::string name;    // the output's own name
};

// What the walk could not take.
enum class WalkRefusal { not_song_name, not_found, folder_unreadable, too_many_files };

struct WalkSink {
  std::function<void(SongTask&&)> song;
  std::function<void(const std::string& name, WalkRefusal)> refused;
  // A song whose output is that of an earlier song `first` of the run.
  std::function<void(SongTask&&, const std::string& first)> clash;
};

// Walks `inputs` in order. A named file that is no song is refused; inside a
// folder, files of other kinds, symbolic links and anything else that is
// neither a file nor a folder are passed over silently, and so is the folder
// `out_id` (the output folder, when it lies inside an input). The names of
// each folder are taken in byte order. A song whose output is that of an
// earlier one goes to `clash`, unless it is the same file named again, which
// is passed over: each song is taken once. `out_ext`, when not empty, is the
// extension of every output in place of the song's (".mid" for --midi).
void walk_inputs(const std::vector<std::string>& inputs, const std::string& out_dir, const OsFileId& out_id,
                 const WalkSink& sink, const std::string& out_ext = {});

}  // namespace zanto
