/* A program of a developer's, built against the installed library: converts
 * the song file IN to TIMEBASE with zanto_convert and writes it to OUT; on a
 * refusal prints the message and ends with status 1.
 *
 *   convert_song IN OUT TIMEBASE */
#include <stdio.h>
#include <stdlib.h>

#include <zanto.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: convert_song IN OUT TIMEBASE\n");
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  if (!in) {
    perror(argv[1]);
    return 2;
  }
  static unsigned char song[1 << 24];
  size_t size = fread(song, 1, sizeof song, in);
  fclose(in);

  unsigned char* out = NULL;
  size_t out_size = 0;
  char* message = NULL;
  int status = zanto_convert(song, size, argv[1], atoi(argv[3]), 0, &out, &out_size, &message);
  if (status != 0) {
    fprintf(stderr, "%s\n", message ? message : "(no message)");
    zanto_free(message);
    return 1;
  }
  FILE* file = fopen(argv[2], "wb");
  if (!file || fwrite(out, 1, out_size, file) != out_size || fclose(file) != 0) {
    perror(argv[2]);
    return 2;
  }
  zanto_free(out);
  printf("zanto %s\n", zanto_version());
  return 0;
}
