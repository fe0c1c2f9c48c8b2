// Every message of the program: its code, its Japanese bytes, its English and
// its fix, in one table (messages.cpp). A failure is a value naming its
// message, file and number; it becomes text only where it is shown: on the
// console, in the library's outcome, in the folder form's lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pieces.h"

namespace zanto::msg {

// The messages, in the order of the table.
enum Id : uint8_t {
  none,  // no failure
  bad_option,
  not_found,
  cannot_read_input,
  not_rcm,
  no_memory,
  no_memory_short,
  cannot_open_input,
  tmp_cannot_create,
  input_read_failure,
  input_read_failure_sts,
  tmp_delete_error,
  tmp_seek_error,
  tmp_write_failure,
  file_cannot_create,
  tmp_open_error,
  tmp_cannot_read_assembly,
  file_open_error,
  file_seek_error,
  timebase_write_error,
  track_count_write_error,
  tmp_missing,
  tmp_read_failure,
  tmp_cannot_read,
  file_read_error,
  st_plus_write_error,
  too_many_events,
  track_too_large,
  lock_cannot_create,
  timebase_refused,
  timebase_refused_none,
  out_exists,
  out_is_input,
  not_song_name,
  song_not_found,
  song_cannot_read,
  song_too_large,
  out_cannot_create,
  out_write_failure,
  folder_cannot_read,
  out_dir_cannot_make,
  lib_bad_argument,
  lib_bad_timebase,
  lib_too_big,
  lib_unsupported,
  lib_too_short,
  name_collision,
  out_not_regular,
  folder_not_safe,
  too_many_files,
  out_dir_is_input,
  no_thread,
  input_changed,
  song_changed,
  count
};

// Texts that are no failure, in Shift-JIS; the readable text above each.
// ﾚｺﾝﾎﾟｰｻﾞ98 (RCP R36) FILE TIMEBASE ｺﾝﾊﾞｰﾀ
inline constexpr char banner_line2[] = "\xda\xba\xdd\xce\xdf\xb0\xbb\xde" "98 (RCP R36) FILE TIMEBASE \xba\xdd\xca\xde\xb0\xc0";
// 【使用法】 ZANTO {option} [input filename] [output filename]
inline constexpr char usage_line1[] = "\x81y\x8eg\x97p\x96@\x81z ZANTO {option} [input filename] [output filename]";
//                    -rn : same measure , repeat を展開しない
inline constexpr char usage_line3[] = "                   -rn : same measure , repeat \x82\xf0\x93W\x8aJ\x82\xb5\x82\xc8\x82\xa2";

// The folder form's summary (the output folder follows it) and its progress
// line, with the numbers as printf puts them.
// %ld 曲を変換、%ld 曲をスキップ、%ld 曲が失敗 (%.2f 秒)、出力先 
inline constexpr char batch_summary[] = "%ld \x8b\xc8\x82\xf0\x95\xcf\x8a\xb7\x81" "A%ld \x8b\xc8\x82\xf0\x83X\x83L\x83" "b\x83v\x81" "A%ld \x8b\xc8\x82\xaa\x8e\xb8\x94s (%.2f \x95" "b)\x81" "A\x8fo\x97\xcd\x90\xe6 ";
// The same after a signal, with the songs not started.
// %ld 曲を変換、%ld 曲をスキップ、%ld 曲が失敗、%ld 曲が未開始 (%.2f 秒)、出力先 
inline constexpr char batch_summary_stopped[] = "%ld \x8b\xc8\x82\xf0\x95\xcf\x8a\xb7\x81" "A%ld \x8b\xc8\x82\xf0\x83X\x83L\x83" "b\x83v\x81" "A%ld \x8b\xc8\x82\xaa\x8e\xb8\x94s\x81" "A%ld \x8b\xc8\x82\xaa\x96\xa2\x8aJ\x8en (%.2f \x95" "b)\x81" "A\x8fo\x97\xcd\x90\xe6 ";
// %ld/%ld%s 曲、毎秒 %.0f 曲
inline constexpr char batch_progress[] = "%ld/%ld%s \x8b\xc8\x81" "A\x96\x88\x95" "b %.0f \x8b\xc8";
// 、残り %ld:%02ld
inline constexpr char batch_progress_left[] = "\x81" "A\x8e" "c\x82\xe8 %ld:%02ld";
// The advice of the largest timebase a song fits at, as the Japanese fix of
// a track grown too large gives it (%l there); the readable text above each.
// 収まる最大のタイムベースは %d です (-t%d)
inline constexpr char fix_largest[] = "\x8e\xfb\x82\xdc\x82\xe9\x8d\xc5\x91\xe5\x82\xcc\x83^\x83" "C\x83\x80\x83x\x81[\x83X\x82\xcd %d \x82\xc5\x82\xb7 (-t%d)";
// より低いタイムベースを試してください
inline constexpr char fix_lower[] = "\x82\xe6\x82\xe8\x92\xe1\x82\xa2\x83^\x83" "C\x83\x80\x83x\x81[\x83X\x82\xf0\x8e\x8e\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
}  // namespace zanto::msg

namespace zanto {

// What ended a conversion: the message, the file it is about (where the text
// shows none, the song or the output it concerns), the number its %d shows (a
// track's, the bytes a read got, a song's timebase), and for a track grown
// too large the largest timebase the song fits at, once searched for (0: none
// known).
struct Failure {
  msg::Id message = msg::none;
  std::string file;
  long number = -1;
  int largest = 0;
};

// One row of the table. In `japanese` (Shift-JIS, code page 932, byte for
// byte) %s is the file, %d the number, %r the options a song at timebase %d
// can go to and %t every timebase; `english` and `fix` have %f for the file,
// %n for the number, %r and %t as in Japanese, and %l for the advice of the
// largest timebase that fits.
struct MessageRow {
  msg::Id id;
  int code;  // its zanto_code (zanto.h)
  const char* japanese;
  const char* english;
  const char* fix;  // empty where the English alone tells it
  bool about_output;
  // What a Japanese reader at a terminal is told after the message to mend
  // it, as the English tells it (Shift-JIS; %s and %d as in `japanese`, %l
  // the advice of the largest timebase that fits); empty for none.
  const char* japanese_fix = "";
};
const MessageRow& message_row(msg::Id id);

// The failure's Japanese as the console prints it, the file kept apart from
// the program's text (it is printed as given).
std::vector<ConsolePiece> failure_pieces(const Failure& f);
// Its English, the fix included; and the fix alone (empty where none).
std::string failure_english(const Failure& f);
std::string failure_fix(const Failure& f);
// The fix as a Japanese reader at a terminal is told it after the message,
// as the English tells it; nothing where the message tells none.
std::vector<ConsolePiece> failure_japanese_fix(const Failure& f);

}  // namespace zanto
