/*
 * Turns song bytes into SMF bytes in two stages: an optional conversion to another timebase, then
 * the parse by song_music and the writing by smf_bytes. With a timebase given, convert judges the
 * song; without one, the checks here do, before the parse.
 */
#include "api/midi.h"

#include <cstring>

#include "engine/engine.h"
#include "common/messages.h"
#include "common/speak.h"
#include "platform/heap.h"
#include "song/song_format.h"

namespace zanto {

int midi_of_song(const uint8_t* song, size_t size, const MidiOptions& options, const ControlFile* files, Job& job,
                 std::string& smf) {
  if (job.input.empty()) job.input = options.name ? options.name : "SONG.RCP";
  // Declared out here because `song` may point into its bytes until smf_bytes has run.
  Conversion done;
  if (options.timebase != 0) {
    Request request;
    request.song = SongBytes{song, size, SongBytes::Problem::none};
    request.timebase = options.timebase;
    request.keep_repeats = options.keep_repeats;
    request.mend = options.mend;
    name_song(request, job.input.c_str(), 0);
    done = convert(request);
    if (!converted(done)) {
      job.failure = std::move(done.failure);
      return -1;
    }
    song = done.song.data;
    size = done.song.size;
  } else if (size > MAX_SONG_BYTES) {
    // The checks of a song in memory, as a conversion makes them.
    return fail(job, msg::lib_too_big, {}, static_cast<long>(size));
  } else if (!song || size < static_cast<size_t>(SIGNATURE_SIZE)) {
    // This size test comes before the memcmp, which reads SIGNATURE_SIZE bytes.
    return fail(job, msg::lib_too_short, {}, static_cast<long>(size));
  } else if (std::memcmp(song, SIGNATURE, SIGNATURE_SIZE) != 0) {
    return fail(job, msg::not_rcm, job.input);
  }
  Music music;
  if (song_music(job, song, size, music) != 0) return -1;
  // Outlives the if below, since `files` may point at it when add_control_files runs.
  ControlFile missing[2];
  if (!files) {
    for (int k = 0; k < 2; ++k) missing[k].name = music.control_files[k];
    files = missing;
  }
  add_control_files(music, files);
  smf = smf_bytes(music);
  return 0;
}

}  // namespace zanto
