/* zanto: the timebase conversion of PC-98 sequencer songs (.RCP, .R36), as a
 * library. A song's bytes go in, the converted song's bytes come out; the
 * library never prints, never exits and never touches a file, and any number
 * of threads may call it at once on different songs.
 *
 * Every pointer the library returns is freed with zanto_free (a result, with
 * zanto_result_free). Texts are NUL-terminated UTF-8 unless said otherwise. */
#ifndef ZANTO_H
#define ZANTO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The simple calls ---------------------------------------------------- */

/* Converts the song's bytes to `timebase` (60, 96, 120, 144, 192, 240, 288,
 * 336, 384, 432 or 480; 0 means 96); `keep_repeats` non-zero keeps
 * same-measure references and repeats as they are (-rn). `name` is the song's
 * file name: an extension ".R36" in any letter case makes it a 36-track song,
 * anything else (or NULL) an ".RCP" one; it also names the song in messages.
 * Returns 0 with *out and *out_size the converted song and *message NULL; non-zero
 * otherwise, with *out NULL and *message the command line's message followed
 * by its English meaning. */
int zanto_convert(const unsigned char* song, size_t size, const char* name, int timebase, int keep_repeats,
                  unsigned char** out, size_t* out_size, char** message);

/* Frees anything the library returned; NULL is allowed. */
void zanto_free(void* p);

/* "1.03" and what follows it in `zanto --version`. Static; not to be freed. */
const char* zanto_version(void);

/* ---- The richer call: one conversion and all it can tell ---------------- */

/* Which reports zanto_convert_ex also makes, from the same conversion. */
#define ZANTO_REPORT_TEXT 1  /* the English report of `zanto --report` */
#define ZANTO_REPORT_JSON 2  /* the JSON of `zanto --report=json` */
#define ZANTO_REPORT_NOTES 4 /* the JSON of `zanto --report=notes` */

typedef struct zanto_options {
  const char* name;  /* as for zanto_convert */
  int timebase;      /* as for zanto_convert */
  int keep_repeats;  /* as for zanto_convert */
  int reports;       /* ZANTO_REPORT_* bits */
} zanto_options;

typedef struct zanto_result {
  int status;                 /* 0: converted; 1: refused (see message) */
  unsigned char* song;        /* the converted song, NULL when refused */
  size_t song_size;
  char* log;                  /* what `zanto NAME NAME` prints, stdout and stderr in order, as a pipe gets it (Shift-JIS) */
  size_t log_size;
  char* log_utf8;             /* the same as a UTF-8 terminal shows it: the program's text converted, names as given */
  char* message;              /* NULL when converted; else the message (UTF-8), a line break, its English meaning */
  char* message_en;           /* NULL when converted; else the English meaning alone, with the fix where there is one */
  int input_timebase;         /* the timebase the song was read at (48 unless its header declares another) */
  int output_timebase;        /* the timebase it was converted to */
  char* report_text;          /* each NULL unless asked for and the song converted */
  char* report_json;
  char* report_notes;
} zanto_result;

/* Converts as zanto_convert does and fills *result (every field; the caller's
 * old contents are not read). Returns result->status. With bad arguments
 * (a NULL song or result, an empty or oversized buffer, a timebase not in the
 * list) the status is non-zero and the message says why. */
int zanto_convert_ex(const unsigned char* song, size_t size, const zanto_options* options, zanto_result* result);

/* Frees every field of *result and clears it; the struct itself is the caller's. */
void zanto_result_free(zanto_result* result);

#ifdef __cplusplus
}
#endif

#endif /* ZANTO_H */
