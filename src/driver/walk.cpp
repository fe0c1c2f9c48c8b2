/*
 * Turns the named files and folders into song tasks, handed to the sink one at a time as they are
 * found, so no full list is built. Named files are judged in walk_inputs, while folders go to
 * walk_folder, which calls itself for each subfolder and extends the input and output paths in
 * step. The sink's stop is asked before each input and each folder entry.
 */
#include "driver/walk.h"

#include <algorithm>

#include "platform/directory.h"
#include "platform/paths.h"

namespace zanto {

namespace {

// `upper` must hold four characters, the dot included. Only ASCII letters are folded, so the
// locale has no say.
bool same_but_case(const std::string& ext, const char* upper) {
  if (ext.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    char c = ext[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

std::string output_name(const std::string& name, const std::string& ext) {
  return merge_name(split_name(name), ext);
}

// The songs below `dir`, whose outputs go below `out`; depth first, so that
// only the names of the folders on the way down are held.
void walk_folder(const std::string& dir, const std::string& out, const OsFileId& out_id, const WalkSink& sink) {
  std::vector<DirEntry> entries;
  // An unreadable folder is refused by itself; the walk goes on with whatever follows it.
  if (dir_entries(dir, entries) != 0) {
    sink.refused(dir, WalkRefusal::folder_unreadable);
    return;
  }
  // Sorting makes the order independent of the file system's. Byte order puts "B.RCP" before
  // "a.RCP".
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  for (const DirEntry& e : entries) {
    if (sink.stop()) return;
    const std::string path = join_name(dir, e.name);
    if (e.kind == EntryKind::file) {
      const std::string ext = song_extension(e.name);
      if (!ext.empty()) sink.song({path, join_name(out, output_name(e.name, ext))});
    } else if (e.kind == EntryKind::directory) {
      OsFileId id;
      // Compared by identity at each level, so the output folder is recognised however deep it
      // lies, and finished outputs are not taken as inputs.
      if (path_kind(path, false, &id) == EntryKind::directory && id == out_id) continue;
      walk_folder(path, join_name(out, e.name), out_id, sink);
    }
  }
}

}  // namespace

std::string song_extension(const std::string& name) {
  const std::string ext = split_name(name).ext;
  if (same_but_case(ext, ".RCP")) return ".RCP";
  if (same_but_case(ext, ".R36")) return ".R36";
  return std::string();
}

void walk_inputs(const std::vector<std::string>& inputs, const std::string& out_dir, const OsFileId& out_id,
                 const WalkSink& sink) {
  for (const std::string& input : inputs) {
    if (sink.stop()) return;
    OsFileId id;
    switch (path_kind(input, true, &id)) {
      case EntryKind::directory:
        // The output folder named as an input holds nothing to convert.
        if (!(id == out_id)) walk_folder(input, out_dir, out_id, sink);
        break;
      case EntryKind::none:
        sink.refused(input, WalkRefusal::not_found);
        break;
      default: {
        const std::string ext = song_extension(input);
        const NameParts parts = split_name(input);
        if (ext.empty()) {
          sink.refused(input, WalkRefusal::not_song_name);
        } else {
          // Only the base name is kept: "in/a.rcp" becomes "a.RCP" directly in the output folder,
          // unlike songs found by a folder walk, which keep their subfolders.
          sink.song({input, join_name(out_dir, parts.base + ext)});
        }
        break;
      }
    }
  }
}

}  // namespace zanto
