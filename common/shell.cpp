#include "common/shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/report.h"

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

// Starts the command `argv` (found on PATH, as the shell finds it) and
// waits for it with the signal handling of `system`: the caller ignores
// SIGINT and SIGQUIT and holds SIGCHLD while the command runs, the
// command gets them as usual. Returns false, with the reason in
// `start_error`, when the command could not be started at all; otherwise
// true, with its wait status (-1 if waiting failed) in `status`.
//
// The child is made with vfork, as the shell makes its own: it shares the
// caller's memory until it runs the command, so it only resets its signal
// state and calls execvp (which also hands a script without an interpreter
// line to /bin/sh). posix_spawn would do the same, but first resets every
// one of the 64 signal dispositions in the child, one system call each,
// which costs about a tenth of a millisecond per command.
bool Spawn_And_Wait(char* const argv[], int& status, int& start_error) {
  struct sigaction ignore = {}, old_int = {}, old_quit = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  // Every signal stays blocked until the child has restored its own
  // dispositions, so no handler can run in the child on the shared memory.
  sigset_t all, old_mask;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old_mask);
  sigset_t wait_mask = old_mask;
  sigaddset(&wait_mask, SIGCHLD);

  volatile int exec_error = 0;  // written by the child before it gives up
  pid_t child = vfork();
  if (child == 0) {
    struct sigaction usual = {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    if (old_int.sa_handler != SIG_IGN) sigaction(SIGINT, &usual, nullptr);
    if (old_quit.sa_handler != SIG_IGN) sigaction(SIGQUIT, &usual, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    execvp(argv[0], argv);
    exec_error = errno;
    _exit(127);
  }
  start_error = child < 0 ? errno : exec_error;
  sigprocmask(SIG_SETMASK, &wait_mask, nullptr);

  status = -1;
  if (child > 0) {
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
  return start_error == 0;
}

}  // namespace

int Run_Shell(const std::string& command) {
  std::fflush(stdout);
  // A plain command is started directly: the same command with the same
  // words, in the same order and waited for, without a shell process in
  // between (which would cost about as much as the command itself).
  // Anything else goes to /bin/sh.
  std::string text = command;
  char* argv[kMaxWords + 1];
  if (Split_Plain_Command(text, argv)) {
    int status = -1;
    int start_error = 0;
    if (Spawn_And_Wait(argv, status, start_error)) return status;
    // What the shell would have said and returned. (The child has ended
    // by now when it could not start the command.)
    if (start_error == ENOENT) {
      Note(std::string(argv[0]) + ": not found");
      return 127 << 8;
    }
    if (start_error == EACCES) {
      Note(std::string(argv[0]) + ": permission denied");
      return 126 << 8;
    }
    return status;  // the child could not be made, or ended otherwise
  }
  return std::system(command.c_str());
}
