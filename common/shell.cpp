#include "common/shell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/report.h"

extern char** environ;

namespace {

// Characters that mean nothing to the shell: a command made only of these
// and blanks is a plain list of words, which the shell would split at the
// blanks and run as it stands (no quoting, expansion, redirection,
// globbing or variable assignment can be in it).
struct PlainChars {
  bool plain[256] = {};
  constexpr PlainChars() {
    for (unsigned char c = 'a'; c <= 'z'; ++c) plain[c] = true;
    for (unsigned char c = 'A'; c <= 'Z'; ++c) plain[c] = true;
    for (unsigned char c = '0'; c <= '9'; ++c) plain[c] = true;
    for (unsigned char c : {'/', '.', '_', '-', '+', ','}) plain[c] = true;
  }
};
constexpr PlainChars kPlainChars;

bool Is_Plain_Word_Char(char c) {
  return kPlainChars.plain[static_cast<unsigned char>(c)];
}

// Words the shell acts on itself (reserved words and builtins that change
// the shell or have no program of their own): a command starting with one
// of them must go to the shell.
bool Is_Shell_Word(std::string_view word) {
  static constexpr std::string_view kShellWords[] = {
      ".",       "alias",    "bg",      "break",  "case",     "cd",
      "command", "continue", "do",      "done",   "elif",     "else",
      "esac",    "eval",     "exec",    "exit",   "export",   "fc",
      "fg",      "fi",       "for",     "getopts", "hash",    "if",
      "in",      "jobs",     "local",   "read",   "readonly", "return",
      "set",     "shift",    "then",    "times",  "trap",     "type",
      "ulimit",  "umask",    "unalias", "unset",  "until",    "wait",
      "while"};
  for (std::string_view shell_word : kShellWords)
    if (word == shell_word) return true;
  return false;
}

// Most words a plain command may have; the programs' commands have five
// at most. A longer command goes to the shell.
constexpr int kMaxWords = 15;

// Cuts `text` into its words in place (blanks become zero bytes) and
// points `argv` at them, ended by a null pointer. False when the text is
// not a plain command.
bool Split_Plain_Command(std::string& text, char* (&argv)[kMaxWords + 1]) {
  int count = 0;
  bool in_word = false;
  for (char& c : text) {
    if (c == ' ') {
      c = '\0';
      in_word = false;
    } else if (!Is_Plain_Word_Char(c)) {
      return false;
    } else if (!in_word) {
      if (count == kMaxWords) return false;
      argv[count++] = &c;
      in_word = true;
    }
  }
  argv[count] = nullptr;
  return count > 0 && !Is_Shell_Word(argv[0]);
}

// Starts the command `argv` (found on PATH, as the shell would find it) and
// waits for it with the signal handling of `system`: the caller ignores
// SIGINT and SIGQUIT and holds SIGCHLD while the command runs, the
// command gets them as usual. Returns false, with the reason in
// `spawn_error`, when the command could not be started at all; otherwise
// true, with its wait status (-1 if waiting failed) in `status`.
bool Spawn_And_Wait(char* const argv[], int& status, int& spawn_error) {
  struct sigaction ignore = {}, old_int = {}, old_quit = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGCHLD);
  sigprocmask(SIG_BLOCK, &block, &old_mask);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  if (old_int.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
  if (old_quit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &old_mask);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t child = 0;
  spawn_error =
      posix_spawnp(&child, argv[0], nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  status = -1;
  if (spawn_error == 0) {
    while (waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) {
        status = -1;
        break;
      }
    }
  }

  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return spawn_error == 0;
}

}  // namespace

int Run_Shell(const std::string& command) {
  std::fflush(stdout);
  // A plain command is started directly: the same command with the same
  // words, in the same order and waited for, without a shell process in
  // between (which would cost about as much as the command itself).
  // Anything else, or a command the system cannot start by itself (a
  // script without an interpreter line), goes to /bin/sh.
  std::string text = command;
  char* argv[kMaxWords + 1];
  if (Split_Plain_Command(text, argv)) {
    int status = -1;
    int spawn_error = 0;
    if (Spawn_And_Wait(argv, status, spawn_error)) return status;
    // What the shell would have said and returned.
    if (spawn_error == ENOENT) {
      Note(std::string(argv[0]) + ": not found");
      return 127 << 8;
    }
    if (spawn_error == EACCES) {
      Note(std::string(argv[0]) + ": permission denied");
      return 126 << 8;
    }
  }
  return std::system(command.c_str());
}
