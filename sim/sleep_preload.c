/*
 * The simulated appliance's waits, for the real executables: preloaded
 * (LD_PRELOAD) into a program the tests start, it replaces the C
 * library's sleep. Nothing sleeps: each wait is logged to
 * $SIM_ROOT/.sim/waits as "sleep N", and after as many waits as
 * $SIM_ROOT/.sim/lock_held_for says, the holder of the flash write lock
 * lets go ($SIM_ROOT/tmp/write_mtd is removed). sim/sim_runner.h does
 * the same for in-process runs.
 *
 * Once loaded it takes itself out of the environment, so that the shell
 * commands the program starts do not load it (under qemu-user they are
 * host programs, for which this library, built for the target, would be
 * the wrong kind).
 */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void __attribute__((constructor)) Leave_The_Environment(void) {
  unsetenv("LD_PRELOAD");
}

static int Path_In_Root(char* path, size_t size, const char* name) {
  const char* root = getenv("SIM_ROOT");
  if (root == NULL) return 0;
  int length = snprintf(path, size, "%s/%s", root, name);
  return length > 0 && (size_t)length < size;
}

unsigned int sleep(unsigned int seconds) {
  char path[4096];
  if (!Path_In_Root(path, sizeof path, ".sim/waits")) return 0;
  FILE* log = fopen(path, "a+");
  if (log == NULL) return 0;
  fprintf(log, "sleep %u\n", seconds);
  fflush(log);
  rewind(log);
  unsigned waits = 0;
  for (int c; (c = fgetc(log)) != EOF;)
    if (c == '\n') ++waits;
  fclose(log);

  unsigned held_for = 0;
  if (Path_In_Root(path, sizeof path, ".sim/lock_held_for")) {
    FILE* file = fopen(path, "r");
    if (file != NULL) {
      if (fscanf(file, "%u", &held_for) != 1) held_for = 0;
      fclose(file);
    }
  }
  if (held_for != 0 && waits == held_for &&
      Path_In_Root(path, sizeof path, "tmp/write_mtd"))
    unlink(path);
  return 0;
}
