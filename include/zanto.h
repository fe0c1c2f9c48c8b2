/* zanto: the timebase conversion of PC-98 sequencer songs (.RCP, .R36), as a
 * library. A song's bytes go in, the converted song's bytes come out; the
 * library never prints, never exits and never touches a file, and any number
 * of threads may call it at once on different songs.
 *
 * Every pointer the library returns is freed with zanto_free (an outcome,
 * with zanto_outcome_free; an older result, with zanto_result_free). Texts
 * are NUL-terminated UTF-8 unless said otherwise. */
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
 * otherwise, with *out NULL and *message the message (in Japanese, as the
 * command line gives it where it has one) followed by its English meaning. */
int zanto_convert(const unsigned char* song, size_t size, const char* name, int timebase, int keep_repeats,
                  unsigned char** out, size_t* out_size, char** message);

/* Frees anything the library returned; NULL is allowed. */
void zanto_free(void* p);

/* "1.03" and what follows it in `zanto --version`. Static; not to be freed. */
const char* zanto_version(void);

/* ---- Versions -------------------------------------------------------------- */

/* The version of this header; zanto_version_number() gives the library's. */
#define ZANTO_VERSION_MAJOR 1
#define ZANTO_VERSION_MINOR 1
#define ZANTO_VERSION_NUMBER (ZANTO_VERSION_MAJOR * 1000 + ZANTO_VERSION_MINOR)

/* ZANTO_VERSION_NUMBER of the library as built: a program compares it with
 * the header it was compiled against. */
unsigned zanto_version_number(void);

/* ---- The call built to grow: settings in, an outcome out ---------------- */

/* Why a conversion did not happen. The numbers are stable: a later library
 * only appends codes. The codes after ZANTO_UNSUPPORTED up to
 * ZANTO_TRACK_TOO_LARGE come of the song; those from ZANTO_NOT_FOUND on are
 * the command line's and the folder form's (files, work files, options) and
 * are not given by the library. */
typedef enum zanto_code {
  ZANTO_OK = 0,
  ZANTO_BAD_ARGUMENT,     /* NULL song, settings of an unknown size, a field of no known value */
  ZANTO_BAD_TIMEBASE,     /* a timebase not one of zanto_timebases() (nor 0) */
  ZANTO_TOO_BIG,          /* more bytes than a song can have (16 MiB) */
  ZANTO_NOT_A_SONG,       /* shorter than a song's signature, or the signature is wrong */
  ZANTO_NO_MEMORY,        /* memory ran out */
  ZANTO_UNSUPPORTED,      /* asked of a later library: a settings field this one does not know */
  ZANTO_DAMAGED,          /* the song ends before its data does: damaged or cut short */
  ZANTO_TIMEBASE_REFUSED, /* the song declares a timebase of its own that does not go to the one asked */
  ZANTO_TOO_MANY_EVENTS,  /* a track has too many events (ZANTO_NUMBER_TRACK names it) */
  ZANTO_TRACK_TOO_LARGE,  /* a track grows too large at this timebase (the track, and the largest that fits) */
  ZANTO_NOT_FOUND,        /* the command line: no such file */
  ZANTO_CANNOT_READ,      /* a file or folder cannot be opened or read */
  ZANTO_WORK_FILE,        /* a work file could not be made, written, read or removed */
  ZANTO_OUTPUT_FAILED,    /* the output could not be made or written */
  ZANTO_LOCK,             /* the lock of the work directory could not be made */
  ZANTO_BAD_OPTION,       /* the command line: an option not known */
  ZANTO_OUTPUT_EXISTS,    /* the folder form: the output is there and is kept */
  ZANTO_OUTPUT_IS_INPUT,  /* the folder form: the output would be the song itself */
  ZANTO_NAME_COLLISION,   /* the folder form: two songs would have the same output */
  ZANTO_UNSAFE_FOLDER,    /* the folder form: a folder on the way to the output is a link or open to others */
  ZANTO_TOO_MANY_FILES,   /* the process may open no more files (ulimit -n) */
  ZANTO_NO_THREAD,        /* the folder form: no thread could be started */
  ZANTO_CHANGING          /* a song file kept changing while it was read: another program is writing it */
} zanto_code;

/* "ZANTO_NOT_A_SONG"; NULL for a number that is no code. Static. */
const char* zanto_error_name(int code);
/* The English meaning of the code, with what to do about it; NULL for a
 * number that is no code. Static. */
const char* zanto_error_english(int code);

/* What a conversion makes. */
#define ZANTO_OUTPUT_SONG 0 /* the converted song */
#define ZANTO_OUTPUT_MIDI 1 /* the Standard MIDI File of `zanto --midi [-tN] [-rn]`: timebase 0 exports
                             * the song as it is, another the song converted to it; the control files
                             * the header names are named in it as missing; no reports are made */

/* Zero-initialise, then set size = sizeof(zanto_settings). The library reads
 * `size` bytes: an older, smaller struct is taken with the fields past its
 * end as 0; a newer, larger one is taken when every byte past the fields this
 * library knows is 0, and refused with ZANTO_UNSUPPORTED otherwise. A size
 * that does not hold even `timebase` is refused with ZANTO_BAD_ARGUMENT. */
typedef struct zanto_settings {
  size_t size;
  int timebase;     /* 60, 96, ..., 480 (zanto_timebases()); 0: 96 (for ZANTO_OUTPUT_MIDI: no conversion) */
  int keep_repeats; /* non-zero: same-measure references and repeats kept as they are (-rn) */
  int mend;         /* non-zero: --mend, written so that it sounds as the input where the old tool's rules would change it */
  int kind;         /* 18 (.RCP) or 36 (.R36) tracks; 0: from the name's extension (".R36" in any case: 36) */
  const char* name; /* the song's file name, for messages only; NULL: "SONG.RCP" or "SONG.R36" */
  int reports;      /* ZANTO_REPORT_* bits: the reports made from the same conversion */
  int want_log;     /* non-zero: the console text of the command line is kept (ZANTO_TEXT_LOG*) */
  int output;       /* ZANTO_OUTPUT_SONG or ZANTO_OUTPUT_MIDI */
} zanto_settings;

/* Which reports are also made, from the same conversion. */
#define ZANTO_REPORT_TEXT 1  /* the English report of `zanto --report` */
#define ZANTO_REPORT_JSON 2  /* the JSON of `zanto --report=json` */
#define ZANTO_REPORT_NOTES 4 /* the JSON of `zanto --report=notes` */

/* One conversion and all it tells; made by zanto_run, read through the calls
 * below, freed with zanto_outcome_free. */
typedef struct zanto_outcome zanto_outcome;

/* Converts `size` bytes of a song as `settings` say (NULL: every field 0).
 * Answers NULL only when there is no memory even for the outcome. */
zanto_outcome* zanto_run(const unsigned char* song, size_t size, const zanto_settings* settings);

/* A zanto_code: ZANTO_OK when converted; ZANTO_NO_MEMORY for NULL. */
int zanto_outcome_code(const zanto_outcome* outcome);

/* The converted song, `*size` its bytes (when size is not NULL); NULL, with
 * *size 0, when not converted. Owned by the outcome. */
const unsigned char* zanto_outcome_data(const zanto_outcome* outcome, size_t* size);

/* Texts of the outcome, NUL-terminated, owned by it; NULL where there is none. */
#define ZANTO_TEXT_MESSAGE 0      /* the failure's message (Japanese, UTF-8) */
#define ZANTO_TEXT_ENGLISH 1      /* its English meaning, with the fix */
#define ZANTO_TEXT_FIX 2          /* the fix alone, where there is one */
#define ZANTO_TEXT_LOG 3          /* with want_log: what `zanto NAME NAME` prints, as a pipe gets it (Shift-JIS) */
#define ZANTO_TEXT_LOG_UTF8 4     /* with want_log: the same as a UTF-8 terminal shows it */
#define ZANTO_TEXT_REPORT 5       /* with ZANTO_REPORT_TEXT, when converted */
#define ZANTO_TEXT_REPORT_JSON 6  /* with ZANTO_REPORT_JSON, when converted */
#define ZANTO_TEXT_REPORT_NOTES 7 /* with ZANTO_REPORT_NOTES, when converted */
/* A report that memory ran out for is NULL: the song still stands, ZANTO_OK. */
const char* zanto_outcome_text(const zanto_outcome* outcome, int which);

/* Numbers of the outcome; 0 where there is none. */
#define ZANTO_NUMBER_INPUT_TIMEBASE 0   /* the timebase the song was read at (48 unless its header says another) */
#define ZANTO_NUMBER_OUTPUT_TIMEBASE 1  /* the timebase it was (or would have been) converted to */
#define ZANTO_NUMBER_TRACK 2            /* the track of the failure */
#define ZANTO_NUMBER_LARGEST_FITTING 3  /* ZANTO_TRACK_TOO_LARGE: the largest timebase the song fits at */
#define ZANTO_NUMBER_TRACKS 4           /* 18 or 36 */
long zanto_outcome_number(const zanto_outcome* outcome, int which);

/* Frees the outcome and everything it holds; NULL is allowed. */
void zanto_outcome_free(zanto_outcome* outcome);

/* The timebases a conversion goes to, ascending, written to out[0..capacity);
 * answers how many there are (out may be NULL to ask). */
size_t zanto_timebases(int* out, size_t capacity);

/* ---- The older richer call, kept for the programs that use it ----------- */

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
  char* report_text;          /* each NULL unless asked for and the song converted (or when memory ran out for it) */
  char* report_json;
  char* report_notes;
} zanto_result;

/* zanto_run with the options and the log, its outcome copied into *result
 * (every field; the caller's old contents are not read). Returns
 * result->status. With bad arguments (a NULL song or result, an empty or
 * oversized buffer, a timebase not in the list) the status is non-zero and
 * the message says why. */
int zanto_convert_ex(const unsigned char* song, size_t size, const zanto_options* options, zanto_result* result);

/* Frees every field of *result and clears it; the struct itself is the caller's. */
void zanto_result_free(zanto_result* result);

#ifdef __cplusplus
}
#endif

#endif /* ZANTO_H */
