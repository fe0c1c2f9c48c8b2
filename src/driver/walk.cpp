#include "driver/walk.h"

#include <algorithm>
#include <unordered_map>

#include "common/song_names.h"
#include "platform/directory.h"
#include "platform/paths.h"

namespace zanto {

namespace {

std::string below(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// Output names taken, each with the song that took it. Songs of one folder
// can only clash with each other when a single input is walked (the rest of
// its tree lies in other output folders), so that a run over one tree holds
// the names of one folder at a time; with several inputs any two may clash,
// and the names of the whole run are held.
using Claims = std::unordered_map<std::string, std::string>;

struct Walk {
  const std::string& out_dir;
  const OsFileId& out_id;
  const WalkSink& sink;
  bool whole_run;
  const std::string& out_ext;
  Claims run_claims;

  // The output's name of the song `name` of that kind (18 or 36 tracks).
  std::string output_of(const std::string& name, int kind) const {
    return out_ext.empty() ? song_output_name(name, kind == 36) : merge_name(split_name(name), out_ext);
  }

  void take(SongTask&& task, Claims& claims) {
    auto [at, fresh] = claims.try_emplace(task.output, task.input);
    if (fresh) return sink.song(std::move(task));
    OsFileId first, again;
    if (path_kind(at->second, true, &first) == EntryKind::file && path_kind(task.input, true, &again) == EntryKind::file &&
        first == again) {
      return;  // the same song named twice
    }
    sink.clash(std::move(task), at->second);
  }

  // The songs below `dir`, whose outputs go below `out` (`folder` below the
  // output folder); depth first, so that only the names of the folders on
  // the way down are held.
  void folder(const std::string& dir, const std::string& out, const std::string& folder_below) {
    std::vector<DirEntry> entries;
    if (int r = dir_entries(dir, entries); r != 0) {
      sink.refused(dir, r == DIR_TOO_MANY_FILES ? WalkRefusal::too_many_files : WalkRefusal::folder_unreadable);
      return;
    }
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    Claims here;
    Claims& claims = whole_run ? run_claims : here;
    for (const DirEntry& e : entries) {
      const std::string path = join_name(dir, e.name);
      if (e.kind == EntryKind::file) {
        const int kind = song_kind(e.name);
        if (kind == 0) continue;
        const std::string name = output_of(e.name, kind);
        take({path, join_name(out, name), folder_below, name}, claims);
      } else if (e.kind == EntryKind::directory) {
        OsFileId id;
        if (path_kind(path, false, &id) == EntryKind::directory && id == out_id) continue;
        folder(path, join_name(out, e.name), below(folder_below, e.name));
      }
    }
  }
};

}  // namespace

void walk_inputs(const std::vector<std::string>& inputs, const std::string& out_dir, const OsFileId& out_id,
                 const WalkSink& sink, const std::string& out_ext) {
  Walk walk{out_dir, out_id, sink, inputs.size() > 1, out_ext, {}};
  for (const std::string& input : inputs) {
    OsFileId id;
    switch (path_kind(input, true, &id)) {
      case EntryKind::directory:
        // The output folder named as an input holds nothing to convert.
        if (!(id == out_id)) walk.folder(input, out_dir, std::string());
        break;
      case EntryKind::none:
        sink.refused(input, WalkRefusal::not_found);
        break;
      default: {
        const int kind = song_kind(input);
        if (kind == 0) {
          sink.refused(input, WalkRefusal::not_song_name);
        } else {
          const NameParts parts = split_name(input);
          const std::string name = walk.output_of(parts.base + parts.ext, kind);
          walk.take({input, join_name(out_dir, name), std::string(), name}, walk.run_claims);
        }
        break;
      }
    }
  }
}

}  // namespace zanto
