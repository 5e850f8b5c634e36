/* Measures one run of a program for the benchmark (bench/run.sh).
 *
 *   measure wall -- PROGRAM ARGS...   prints the run's wall time in ns
 *   measure peak -- PROGRAM ARGS...   prints the program's own peak
 *                                     resident memory (VmHWM) in KiB
 *
 * The program's standard input is /dev/null; its standard output and error
 * go to /dev/null too, so that terminal output costs nothing.
 *
 * "peak" reads VmHWM of the program itself at its exit (a ptrace exit
 * stop), so the shell commands it starts are not counted, unlike
 * ru_maxrss from wait4, which also covers waited-for descendants. The
 * children are not traced.
 *
 * Exit status: the program's, or 125 when the measurement failed. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static void quiet_io(void) {
  int null_in = open("/dev/null", O_RDONLY);
  int null_out = open("/dev/null", O_WRONLY);
  if (null_in < 0 || null_out < 0) _exit(126);
  dup2(null_in, 0);
  dup2(null_out, 1);
  dup2(null_out, 2);
}

static long vm_hwm_kib(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* status = fopen(path, "r");
  if (status == NULL) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, status) != NULL)
    if (strncmp(line, "VmHWM:", 6) == 0) kib = strtol(line + 6, NULL, 10);
  fclose(status);
  return kib;
}

static int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

int main(int argc, char** argv) {
  if (argc < 4 || strcmp(argv[2], "--") != 0 ||
      (strcmp(argv[1], "wall") != 0 && strcmp(argv[1], "peak") != 0)) {
    fprintf(stderr, "usage: measure wall|peak -- PROGRAM ARGS...\n");
    return 125;
  }
  char** command = argv + 3;
  int peak = strcmp(argv[1], "peak") == 0;

  struct timespec start, end;
  fflush(NULL);
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child < 0) return 125;
  if (child == 0) {
    quiet_io();
    if (peak) {
      if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0) _exit(126);
      raise(SIGSTOP);
    }
    execvp(command[0], command);
    _exit(127);
  }

  int status = 0;
  if (!peak) {
    if (waitpid(child, &status, 0) != child) return 125;
    clock_gettime(CLOCK_MONOTONIC, &end);
    long long ns = (long long)(end.tv_sec - start.tv_sec) * 1000000000LL +
                   (end.tv_nsec - start.tv_nsec);
    printf("%lld\n", ns);
    return exit_code(status);
  }

  /* Peak: stopped before exec; ask for an exit stop, then let it run.
   * Exec and other stops are passed through until the exit stop. */
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return 125;
  ptrace(PTRACE_SETOPTIONS, child, NULL,
         (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC));
  ptrace(PTRACE_CONT, child, NULL, NULL);
  long kib = -1;
  for (;;) {
    if (waitpid(child, &status, 0) != child) return 125;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int deliver = 0;
    if (WIFSTOPPED(status)) {
      int event = status >> 16;
      if (event == PTRACE_EVENT_EXIT) {
        kib = vm_hwm_kib(child);
      } else if (event == 0 && WSTOPSIG(status) != SIGTRAP) {
        deliver = WSTOPSIG(status);
      }
    }
    ptrace(PTRACE_CONT, child, NULL, (void*)(long)deliver);
  }
  if (kib < 0) return 125;
  printf("%ld\n", kib);
  return exit_code(status);
}
