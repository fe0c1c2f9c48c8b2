/*
 * Holds the table of messages and turns a Failure into text: Japanese as console pieces, English
 * as one string. The public functions look up the row of the failure's message through
 * message_row, then hand one of its templates to japanese_pieces or english_text. Those copy the
 * template and replace its percent marks with the failure's file, number or largest timebase, so
 * these must be set before a text is asked for. The lookup is by plain index, which is why
 * compile-time checks hold the rows to the order of the ids. Nothing here keeps state between
 * calls.
 */
#include "common/messages.h"

#include <iterator>

#include "common/timebases.h"
#include "zanto.h"

namespace zanto {

namespace {

using namespace msg;

// Indexed by msg::Id; the readable Japanese stands above each row.
constexpr MessageRow table[] = {
    {none, ZANTO_OK, "", "", "", false},
    // \nオプションの指定が違います\n
    {bad_option, ZANTO_BAD_OPTION, "\n\x83I\x83v\x83V\x83\x87\x83\x93\x82\xcc\x8ew\x92\xe8\x82\xaa\x88\xe1\x82\xa2\x82\xdc\x82\xb7\n",
     "Unknown option: %f.",
     "Valid options: -t60 -t96 -t120 -t144 -t192 -t240 -t288 -t336 -t384 -t432 -t480 (the new timebase) and -rn (keep same measures and repeats), each also in upper case. Run `zanto --help` for more.", false},
    // \nファイル %s がみつかりません\n
    {not_found, ZANTO_NOT_FOUND, "\n\x83t\x83@\x83" "C\x83\x8b %s \x82\xaa\x82\xdd\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n",
     "Song file %f not found.",
     "", false},
    // \nファイル %s が読み込めません\n
    {cannot_read_input, ZANTO_NOT_A_SONG, "\n\x83t\x83@\x83" "C\x83\x8b %s \x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n",
     "Song file %f cannot be read: it is no regular file, or shorter than the 28 bytes a song starts with.",
     "", false},
    // \nＲＣＭのデータファイルではありません\n
    {not_rcm, ZANTO_NOT_A_SONG, "\n\x82q\x82" "b\x82l\x82\xcc\x83" "f\x81[\x83^\x83t\x83@\x83" "C\x83\x8b\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n",
     "%f is not a song of the sequencer: it does not start as every .RCP and .R36 song does.",
     "", false},
    // \nメモリが足りません\n
    {no_memory, ZANTO_NO_MEMORY, "\n\x83\x81\x83\x82\x83\x8a\x82\xaa\x91\xab\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n",
     "Not enough memory to go on with %f.",
     "", false},
    // \nメモリが足りまん\n
    {no_memory_short, ZANTO_NO_MEMORY, "\n\x83\x81\x83\x82\x83\x8a\x82\xaa\x91\xab\x82\xe8\x82\xdc\x82\xf1\n",
     "Not enough memory to go on with %f.",
     "", false},
    // \nファイル %s オープンできません\n
    {cannot_open_input, ZANTO_CANNOT_READ, "\n\x83t\x83@\x83" "C\x83\x8b %s \x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n",
     "Song file %f cannot be opened.",
     "", false},
    // \nテンポラリファイルが作成できません\n
    {tmp_cannot_create, ZANTO_WORK_FILE, "\n\x83" "e\x83\x93\x83|\x83\x89\x83\x8a\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n",
     "Work file %f could not be made there: its folder is the one TMP names, or the current folder where TMP is unset.",
     "Set TMP to a folder you may write to that has room (TMP=/var/tmp), or run zanto in such a folder.", false,
     // 作成先: %s  TMP に書き込めるフォルダを指定するか、書き込めるフォルダで実行してください\n
     "\x8d\xec\x90\xac\x90\xe6: %s  TMP \x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xe9\x83t\x83H\x83\x8b\x83_\x82\xf0\x8ew\x92\xe8\x82\xb7\x82\xe9\x82\xa9\x81" "A\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xe9\x83t\x83H\x83\x8b\x83_\x82\xc5\x8e\xc0\x8ds\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\n"},
    // \nファイル %s 読み込み異常\n
    {input_read_failure, ZANTO_DAMAGED, "\n\x83t\x83@\x83" "C\x83\x8b %s \x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x88\xd9\x8f\xed\n",
     "Song file %f could not be read to its end: it may be damaged or cut short.",
     "", false},
    // \nファイル %s 読み込み異常 sts:%d\n
    {input_read_failure_sts, ZANTO_DAMAGED, "\n\x83t\x83@\x83" "C\x83\x8b %s \x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x88\xd9\x8f\xed sts:%d\n",
     "Song file %f could not be read to its end (read returned %n): it may be damaged or cut short.",
     "", false},
    // \nテンポラリファイル削除エラー\n
    {tmp_delete_error, ZANTO_WORK_FILE, "\n\x83" "e\x83\x93\x83|\x83\x89\x83\x8a\x83t\x83@\x83" "C\x83\x8b\x8d\xed\x8f\x9c\x83G\x83\x89\x81[\n",
     "Work file %f could not be removed.",
     "", false},
    // \nテンポラリファイルシークエラー\n
    {tmp_seek_error, ZANTO_WORK_FILE, "\n\x83" "e\x83\x93\x83|\x83\x89\x83\x8a\x83t\x83@\x83" "C\x83\x8b\x83V\x81[\x83N\x83G\x83\x89\x81[\n",
     "Work file %f could not be read (seek failed).",
     "", false},
    // \nテンポラリファイル書き込み異常\n
    {tmp_write_failure, ZANTO_WORK_FILE, "\n\x83" "e\x83\x93\x83|\x83\x89\x83\x8a\x83t\x83@\x83" "C\x83\x8b\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x88\xd9\x8f\xed\n",
     "Work file %f could not be written.",
     "Check that its disk (TMP's directory) has room.", false},
    // \nファイル %s が作成できません\n
    {file_cannot_create, ZANTO_OUTPUT_FAILED, "\n\x83t\x83@\x83" "C\x83\x8b %s \x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n",
     "Output %f could not be written.",
     "Check that its directory exists, that you may write to it, and that its disk has room; an existing %f is left as it was.", true},
    // \nテンポラリファイルオープンエラー\n
    {tmp_open_error, ZANTO_WORK_FILE, "\n\x83" "e\x83\x93\x83|\x83\x89\x83\x8a\x83t\x83@\x83" "C\x83\x8b\x83I\x81[\x83v\x83\x93\x83G\x83\x89\x81[\n",
     "Work file %f could not be opened.",
     "", false},
    // \nテンポラリファイルが読み込みできません\n
    {tmp_cannot_read_assembly, ZANTO_WORK_FILE, "\n\x83" "e\x83\x93\x83|\x83\x89\x83\x8a\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n",
     "Work file %f could not be read.",
     "", false},
    // \nファイル %s オープンエラー\n
    {file_open_error, ZANTO_OUTPUT_FAILED, "\n\x83t\x83@\x83" "C\x83\x8b %s \x83I\x81[\x83v\x83\x93\x83G\x83\x89\x81[\n",
     "Output %f could not be opened.",
     "", true},
    // \nファイル %s シークエラー\n
    {file_seek_error, ZANTO_OUTPUT_FAILED, "\n\x83t\x83@\x83" "C\x83\x8b %s \x83V\x81[\x83N\x83G\x83\x89\x81[\n",
     "%f could not be read or written at its place (seek failed).",
     "", false},
    // \nタイムベース書き込みエラー\n
    {timebase_write_error, ZANTO_OUTPUT_FAILED, "\n\x83^\x83" "C\x83\x80\x83x\x81[\x83X\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x83G\x83\x89\x81[\n",
     "The timebase could not be written into output %f.",
     "", true},
    // \nトラック数書き込みエラー\n
    {track_count_write_error, ZANTO_OUTPUT_FAILED, "\n\x83g\x83\x89\x83" "b\x83N\x90\x94\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x83G\x83\x89\x81[\n",
     "The number of tracks could not be written into output %f.",
     "", true},
    // \nテンポラリファイルがありません\n
    {tmp_missing, ZANTO_WORK_FILE, "\n\x83" "e\x83\x93\x83|\x83\x89\x83\x8a\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n",
     "Work file %f is missing: it was removed while the program ran.",
     "", false},
    // \nテンポラリファイル読み込み異常\n
    {tmp_read_failure, ZANTO_WORK_FILE, "\n\x83" "e\x83\x93\x83|\x83\x89\x83\x8a\x83t\x83@\x83" "C\x83\x8b\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x88\xd9\x8f\xed\n",
     "Work file %f could not be read.",
     "", false},
    // \nテンポラリファイルが読み込めません\n
    {tmp_cannot_read, ZANTO_WORK_FILE, "\n\x83" "e\x83\x93\x83|\x83\x89\x83\x8a\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n",
     "Work file %f could not be read.",
     "", false},
    // \nファイル %s 読み込みエラー\n
    {file_read_error, ZANTO_CANNOT_READ, "\n\x83t\x83@\x83" "C\x83\x8b %s \x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x83G\x83\x89\x81[\n",
     "%f could not be read.",
     "", false},
    // \nST+値書き込みエラー\n
    {st_plus_write_error, ZANTO_OUTPUT_FAILED, "\nST+\x92l\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x83G\x83\x89\x81[\n",
     "The ST+ value could not be written into output %f.",
     "", true},
    // \nトラック %d のイベントが多すぎます\n
    {too_many_events, ZANTO_TOO_MANY_EVENTS, "\n\x83g\x83\x89\x83" "b\x83N %d \x82\xcc\x83" "C\x83x\x83\x93\x83g\x82\xaa\x91\xbd\x82\xb7\x82\xac\x82\xdc\x82\xb7\n",
     "Track %n of %f has too many events for the conversion.",
     "Converting with -rn (same measures and repeats kept, not expanded) keeps it smaller.", false,
     // -rn を付けると (same measure と repeat を展開せずに) 小さくなります\n
     "-rn \x82\xf0\x95t\x82\xaf\x82\xe9\x82\xc6 (same measure \x82\xc6 repeat \x82\xf0\x93W\x8aJ\x82\xb9\x82\xb8\x82\xc9) \x8f\xac\x82\xb3\x82\xad\x82\xc8\x82\xe8\x82\xdc\x82\xb7\n"},
    // \nトラック %d のデータが大きすぎます\n
    {track_too_large, ZANTO_TRACK_TOO_LARGE, "\n\x83g\x83\x89\x83" "b\x83N %d \x82\xcc\x83" "f\x81[\x83^\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\n",
     "Track %n of %f grows too large at this timebase:",
     "%l.", false, "%l\n"},
    // \nロックファイルが作成できません\n
    {lock_cannot_create, ZANTO_LOCK, "\n\x83\x8d\x83" "b\x83N\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n",
     "%f was not converted: the lock that keeps runs sharing a work directory apart could not be made, as no directory of yours alone was found for it.",
     "Set XDG_RUNTIME_DIR or HOME to a directory of your own, or set TMP to a private directory.", false},
    // \nファイル %s のタイムベースは %d です 指定できるタイムベース: %r\n
    {timebase_refused, ZANTO_TIMEBASE_REFUSED, "\n\x83t\x83@\x83" "C\x83\x8b %s \x82\xcc\x83^\x83" "C\x83\x80\x83x\x81[\x83X\x82\xcd %d \x82\xc5\x82\xb7 \x8ew\x92\xe8\x82\xc5\x82\xab\x82\xe9\x83^\x83" "C\x83\x80\x83x\x81[\x83X: %r\n",
     "%f is a song at timebase %n (its header says so): from %n it converts, at the same speed, only to %r.",
     "Nothing was written.", false},
    // \nファイル %s のタイムベースは %d です 変換できるタイムベースはありません\n
    {timebase_refused_none, ZANTO_TIMEBASE_REFUSED, "\n\x83t\x83@\x83" "C\x83\x8b %s \x82\xcc\x83^\x83" "C\x83\x80\x83x\x81[\x83X\x82\xcd %d \x82\xc5\x82\xb7 \x95\xcf\x8a\xb7\x82\xc5\x82\xab\x82\xe9\x83^\x83" "C\x83\x80\x83x\x81[\x83X\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n",
     "%f is a song at timebase %n (its header says so): no timebase of the options is one it converts to at the same speed.",
     "Nothing was written.", false},
    // 出力ファイルがすでにあります
    {out_exists, ZANTO_OUTPUT_EXISTS, "\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x82\xb7\x82\xc5\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb7",
     "skipped: the output already exists",
     "(--overwrite replaces it)", true},
    // 出力ファイルが入力ファイルと同じです
    {out_is_input, ZANTO_OUTPUT_IS_INPUT, "\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x93\xfc\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xc6\x93\xaf\x82\xb6\x82\xc5\x82\xb7",
     "refused: the output would be the song itself",
     "", true},
    // RCP R36 のファイルではありません
    {not_song_name, ZANTO_NOT_A_SONG, "RCP R36 \x82\xcc\x83t\x83@\x83" "C\x83\x8b\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
     "refused: not an .RCP or .R36 file",
     "", false},
    // ファイルがみつかりません
    {song_not_found, ZANTO_NOT_FOUND, "\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x82\xdd\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
     "not found",
     "", false},
    // ファイルが読み込めません
    {song_cannot_read, ZANTO_CANNOT_READ, "\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1",
     "the file cannot be read",
     "", false},
    // ファイルが大きすぎます
    {song_too_large, ZANTO_TOO_BIG, "\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7",
     "the file is too large to be a song (over 16 MiB)",
     "", false},
    // 出力ファイルが作成できません
    {out_cannot_create, ZANTO_OUTPUT_FAILED, "\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1",
     "the output cannot be created:",
     "check that you may write to its folder and that its disk has room", true},
    // 出力ファイル書き込み異常
    {out_write_failure, ZANTO_OUTPUT_FAILED, "\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x88\xd9\x8f\xed",
     "the output could not be written:",
     "check that its disk has room", true},
    // フォルダが読み込めません
    {folder_cannot_read, ZANTO_CANNOT_READ, "\x83t\x83H\x83\x8b\x83_\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1",
     "the folder cannot be read",
     "", false},
    // \nフォルダ %s が作成できません\n
    {out_dir_cannot_make, ZANTO_OUTPUT_FAILED, "\n\x83t\x83H\x83\x8b\x83_ %s \x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n",
     "Output folder %f cannot be made: a file stands in its way, or you may not write there.",
     "", true},
    // \n引数 %s が違います\n
    {lib_bad_argument, ZANTO_BAD_ARGUMENT, "\n\x88\xf8\x90\x94 %s \x82\xaa\x88\xe1\x82\xa2\x82\xdc\x82\xb7\n",
     "The argument %f is not one the library takes.",
     "See zanto.h for its values.", false},
    // \nタイムベース %d は指定できません 指定できるタイムベース: %t\n
    {lib_bad_timebase, ZANTO_BAD_TIMEBASE, "\n\x83^\x83" "C\x83\x80\x83x\x81[\x83X %d \x82\xcd\x8ew\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1 \x8ew\x92\xe8\x82\xc5\x82\xab\x82\xe9\x83^\x83" "C\x83\x80\x83x\x81[\x83X: %t\n",
     "Timebase %n is not one of %t.",
     "Give one of them, or 0 for 96.", false},
    // \nファイル %s が大きすぎます\n
    {lib_too_big, ZANTO_TOO_BIG, "\n\x83t\x83@\x83" "C\x83\x8b %s \x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\n",
     "%f is too large to be a song: %n bytes, where the library takes at most 16 MiB.",
     "", false},
    // \n%s はまだできません\n
    {lib_unsupported, ZANTO_UNSUPPORTED, "\n%s \x82\xcd\x82\xdc\x82\xbe\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n",
     "%f is not done by this version of the library.",
     "", false},
    // \nファイル %s が読み込めません\n
    {lib_too_short, ZANTO_NOT_A_SONG, "\n\x83t\x83@\x83" "C\x83\x8b %s \x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n",
     "Song file %f is %n bytes, shorter than the 28 bytes a song starts with.",
     "", false},
    // 出力ファイルが %s と重なります
    {name_collision, ZANTO_NAME_COLLISION, "\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xaa %s \x82\xc6\x8f" "d\x82\xc8\x82\xe8\x82\xdc\x82\xb7",
     "refused: %f has the same output;",
     "rename one of the two", true},
    // 出力ファイルが通常のファイルではありません
    {out_not_regular, ZANTO_OUTPUT_FAILED, "\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x92\xca\x8f\xed\x82\xcc\x83t\x83@\x83" "C\x83\x8b\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
     "refused: the output's name holds something that is not a regular file",
     "(--overwrite replaces only files)", true},
    // 出力フォルダが安全ではありません
    {folder_not_safe, ZANTO_UNSAFE_FOLDER, "\x8fo\x97\xcd\x83t\x83H\x83\x8b\x83_\x82\xaa\x88\xc0\x91S\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
     "refused: a folder on the way to the output is a link, another user's, or one that others may write to",
     "", true},
    // 開いているファイルが多すぎます
    {too_many_files, ZANTO_TOO_MANY_FILES, "\x8aJ\x82\xa2\x82\xc4\x82\xa2\x82\xe9\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x91\xbd\x82\xb7\x82\xac\x82\xdc\x82\xb7",
     "too many files are open:",
     "raise the limit (ulimit -n) or give fewer --jobs", false},
    // \nフォルダ %s は入力フォルダです\n
    {out_dir_is_input, ZANTO_OUTPUT_IS_INPUT, "\n\x83t\x83H\x83\x8b\x83_ %s \x82\xcd\x93\xfc\x97\xcd\x83t\x83H\x83\x8b\x83_\x82\xc5\x82\xb7\n",
     "Output folder %f is also a folder of songs to convert:",
     "name another output folder.", true},
    // \nスレッドが作成できません\n
    {no_thread, ZANTO_NO_THREAD, "\n\x83X\x83\x8c\x83" "b\x83h\x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n",
     "No thread could be started for the conversion:",
     "too many processes or too little memory (see ulimit -u and ulimit -v).", false},
    // \nファイル %s 読み込み異常\n: the old words for a read that failed, told
    // of a song that kept changing while it was read
    {input_changed, ZANTO_CHANGING, "\n\x83t\x83@\x83" "C\x83\x8b %s \x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x88\xd9\x8f\xed\n",
     "Song file %f kept changing while it was read: another program is writing it.",
     "Wait until it is written, then run zanto again. Nothing was written.", false},
    // ファイルが読み込めません: the folder form's words for a file that cannot be read
    {song_changed, ZANTO_CHANGING, "\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1",
     "the file kept changing while it was read:",
     "wait until it is written, then run again", false},
};
// message_row checks an id against count and not against the table's own size, so the two must
// agree. With a row too few, an id that passes that check would read past the end of the table.
static_assert(std::size(table) == count);

// Compares each row's id with its position while compiling. If the rows of bad_option and
// not_found changed places, row 1 would hold id 2 and the result would be false; without the check
// each of the two would show the other's text and code.
constexpr bool in_order() {
  for (size_t i = 0; i < std::size(table); ++i) {
    if (table[i].id != i) return false;
  }
  return true;
}
// The size check above cannot see two rows that changed places, since their number stays right. A
// new message needs its row at the same position as its id.
static_assert(in_order(), "the rows follow msg::Id");

// The options a song at timebase `from` can go to (every timebase for 0):
// "-t120 -t240 -t480" in Japanese, "-t120, -t240 or -t480" in English.
std::string timebase_list(int from, bool english, bool as_options) {
  // If no timebase is reachable the list is empty and so is the text, which would leave a sentence
  // with %r hanging. The row timebase_refused_none has no %r and serves that case.
  const std::vector<int> timebases = from != 0 ? reachable_timebases(from)
                                               : std::vector<int>(std::begin(TARGET_TIMEBASES), std::end(TARGET_TIMEBASES));
  std::string text;
  for (size_t i = 0; i < timebases.size(); ++i) {
    // The last separator in English is " or ", the earlier ones are commas. With the six options
    // for 96, i = 1 to 4 put in ", " and i = 5 puts in " or ", giving "-t384 or -t480" at the end.
    // A single entry gets no separator.
    if (i > 0) text += !english ? " " : i + 1 == timebases.size() ? " or " : ", ";
    // The parentheses are needed: + binds tighter than ?:, so without them the number would be
    // joined to the empty string only and an option would come out as a bare "-t".
    text += (as_options ? "-t" : "") + std::to_string(timebases[i]);
  }
  return text;
}

// The advice has no full stop and starts in lower case, because it goes into the middle of a
// sentence: the fix of track_too_large is "%l." and follows a colon. For 96 it reads "the largest
// timebase it fits at is 96 (-t96)", for 0 or less "try a lower timebase".
std::string largest_advice(int largest) {
  if (largest <= 0) return "try a lower timebase";
  return "the largest timebase it fits at is " + std::to_string(largest) + " (-t" + std::to_string(largest) + ")";
}

// Fills an English template in a single pass. What is put in is not scanned again, so a file named
// "50%n.RCP" appears as it is, with no number in place of its "%n".
std::string english_text(const char* text, const Failure& f) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    // A percent sign at the very end is copied as plain text. Without the test of p[1], the switch
    // would step onto the closing zero and the loop's own ++p would then move beyond the end of
    // the string.
    if (p[0] != '%' || !p[1]) {
      out += *p;
      continue;
    }
    // This step lands on the letter and the loop's ++p passes it, so a mark uses up two characters
    // of the template.
    switch (*++p) {
      case 'f': out += f.file; break;
      case 'n': out += std::to_string(f.number); break;
      // For a refused song the number is the song's own timebase, so it serves for both %n and %r:
      // with 240 the sentence says 240 and offers "-t480".
      case 'r': out += timebase_list(static_cast<int>(f.number), true, true); break;
      // Starting from 0 asks for the full list of targets, and without "-t", as the row that uses
      // this mark speaks of timebase values and not of command line options.
      case 't': out += timebase_list(0, true, false); break;
      case 'l': out += largest_advice(f.largest); break;
      // An unknown letter keeps its percent sign, so a wrong mark stays visible in the text. There
      // is no escape for the sign itself: "%%" comes out as two signs.
      default: out += '%'; out += *p; break;
    }
  }
  return out;
}

// `largest` as the Japanese fix tells it: the timebase twice, or "try a lower one".
std::string largest_advice_japanese(int largest) {
  // Zero or less means that no fitting timebase is known, so there is no number to put in.
  if (largest <= 0) return fix_lower;
  std::string text = fix_largest;
  // Each round replaces the first "%d" that is left, so the second round finds the second one:
  // with 96 both places read 96. fix_largest must hold at least two of them, as a search that
  // finds none makes replace throw std::out_of_range.
  for (int k = 0; k < 2; ++k) text.replace(text.find("%d"), 2, std::to_string(largest));
  return text;
}

// A Japanese text of the table in pieces, the file kept apart from the
// program's text (it is printed as given).
std::vector<ConsolePiece> japanese_pieces(const char* text, const Failure& f) {
  // The flag of a piece is true for the program's own text and false for the file name. Text
  // gathers in `own` until a file name cuts it off, so the pieces, printed one after another, give
  // the whole message.
  std::vector<ConsolePiece> pieces;
  std::string own;
  // Walking byte by byte is sound although the text is Shift-JIS: the second byte of a two-byte
  // character is 0x40 or above, so it cannot be taken for a percent sign, which is 0x25.
  for (const char* p = text; *p; ++p) {
    // The same guard as in english_text: a lone percent sign at the end is plain text, and the
    // walk does not run over the closing zero.
    if (p[0] != '%' || !p[1]) {
      own += *p;
      continue;
    }
    switch (*++p) {
      case 's':
        // The text gathered so far has to go out before the file name, or the order would be lost.
        // For not_found with NONE.R36 the result is three pieces: the words before the name, the
        // name, and the words after it. A mark at the start of a template would put an empty piece
        // first.
        pieces.push_back({own, true});
        pieces.push_back({f.file, false});
        // Without this the words before the name would be repeated in the next piece.
        own.clear();
        break;
      // Numbers and lists are the program's own words, so they join the current piece and do not
      // start a new one. With 300, input_read_failure_sts ends in one piece that holds "sts:300".
      // The letters differ from the English ones: here the file is %s and the number %d.
      case 'd': own += std::to_string(f.number); break;
      // The Japanese list is parted by spaces alone: a song at 96 gets "-t120 -t192 -t240 -t288
      // -t384 -t480".
      case 'r': own += timebase_list(static_cast<int>(f.number), false, true); break;
      case 't': own += timebase_list(0, false, false); break;
      case 'l': own += largest_advice_japanese(f.largest); break;
      // The English letters %f and %n are unknown here and would be shown as written, so a
      // template cannot be moved from one language to the other unchanged.
      default: own += '%'; own += *p; break;
    }
  }
  // The rest is added even when it is empty, so the result has at least one piece. A template
  // without %s gives exactly one.
  pieces.push_back({own, true});
  return pieces;
}

}  // namespace

// An id at or past count gets the row of none, whose texts are empty and whose code is ZANTO_OK,
// instead of a read past the table. The reference stays valid for the whole run, as the table is a
// constant with static lifetime.
const MessageRow& message_row(msg::Id id) { return table[id < count ? id : none]; }

// Gives the message without its fix, which failure_japanese_fix returns separately. The newlines
// at either end are part of the templates that have them, so a caller does not get them for the
// rows without.
std::vector<ConsolePiece> failure_pieces(const Failure& f) { return japanese_pieces(message_row(f.message).japanese, f); }

// Joins the sentence and its fix with one space. For track 2 of BIG.RCP with 96 as the largest
// timebase, "Track 2 of BIG.RCP grows too large at this timebase:" and "the largest timebase it
// fits at is 96 (-t96)." become one sentence. No newline is added.
std::string failure_english(const Failure& f) {
  const MessageRow& row = message_row(f.message);
  std::string text = english_text(row.english, f);
  // An empty fix means there is none; skipping it keeps a stray space off the end. The first
  // character is read directly, so a row must hold "" here and not a null pointer.
  if (*row.fix) {
    text += ' ';
    text += english_text(row.fix, f);
  }
  return text;
}

// The second half of failure_english on its own, empty where the row has no fix. Where the row's
// English ends in a colon, as for out_write_failure, this is the tail of that sentence and starts
// in lower case. For some rows it is no advice but a plain statement, such as "Nothing was
// written."
std::string failure_fix(const Failure& f) { return english_text(message_row(f.message).fix, f); }

// Three rows have a Japanese fix: tmp_cannot_create, too_many_events and track_too_large. The
// others leave the field out, and the value it then takes must be an empty string and not null,
// since its first character is read here.
std::vector<ConsolePiece> failure_japanese_fix(const Failure& f) {
  const char* fix = message_row(f.message).japanese_fix;
  // Returning early gives a list with no pieces, which a caller can test for. japanese_pieces
  // would give one empty piece for an empty text.
  if (!*fix) return {};
  return japanese_pieces(fix, f);
}

}  // namespace zanto
