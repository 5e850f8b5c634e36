/*
 * Judges each table file on its own, then compares them. Judge_File opens the path without
 * blocking, refuses anything that is not a regular file, reads a bounded amount and lets
 * Table_Text_Problem decide the verdict. Check_Files judges the paths in the order given, takes
 * the first complete one as the file to restore from, and only then compares every file with it.
 * Report_Text turns the findings into the report's lines.
 */
#include "tablecheck/check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tablecheck/table_format.h"

namespace {

// Reads at most `limit` bytes, plus one to tell that there was more.
bool Read_Up_To(int fd, std::size_t limit, std::string& text) {
  char buffer[4096];
  // The loop stops only once text has passed limit, so a long file can leave up to one buffer
  // beyond it; the caller tests only whether the size exceeds the limit.
  while (text.size() <= limit) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    // Retries a read cut short by a signal; any other error leaves errno set for the caller's
    // strerror.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

const char* Verdict_Word(Verdict verdict) {
  switch (verdict) {
    case Verdict::kComplete: return "complete";
    case Verdict::kIncomplete: return "incomplete";
    case Verdict::kMissing: return "missing";
    case Verdict::kUnreadable: return "unreadable";
  }
  return "";
}

}  // namespace

TableFile Judge_File(const std::string& path) {
  TableFile file;
  file.path = path;
  // Non-blocking, so that a FIFO at the path cannot stall a boot script.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Only ENOENT counts as missing, with no reason; any other open error is unreadable, with the
    // error text.
    file.verdict = errno == ENOENT ? Verdict::kMissing : Verdict::kUnreadable;
    if (file.verdict == Verdict::kUnreadable)
      file.reason = std::strerror(errno);
    return file;
  }
  struct stat info;
  bool read_ok = false;
  if (fstat(fd, &info) != 0) {
    file.reason = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    file.reason = "not a regular file";
  } else {
    read_ok = Read_Up_To(fd, kMaxTableSize, file.text);
    if (!read_ok) file.reason = std::strerror(errno);
  }
  close(fd);
  if (!read_ok) {
    file.verdict = Verdict::kUnreadable;
    return file;
  }
  // With kMaxTableSize N, a file of N bytes goes on to be checked, while one of N+1 bytes is
  // incomplete without being checked.
  if (file.text.size() > kMaxTableSize) {
    file.verdict = Verdict::kIncomplete;
    file.reason = "longer than a table can be (" +
                  std::to_string(kMaxTableSize) + " bytes)";
    return file;
  }
  file.reason = Table_Text_Problem(file.text);
  file.verdict =
      file.reason.empty() ? Verdict::kComplete : Verdict::kIncomplete;
  return file;
}

Findings Check_Files(const std::vector<std::string>& paths) {
  Findings findings;
  for (const std::string& path : paths) {
    findings.files.push_back(Judge_File(path));
    // restore is set only once: verdicts missing, complete, complete give restore 1.
    if (!findings.restore &&
        findings.files.back().verdict == Verdict::kComplete)
      findings.restore = findings.files.size() - 1;
  }
  // With no complete file, agree stays false.
  if (!findings.restore) return findings;
  findings.agree = true;
  for (const TableFile& file : findings.files)
    if (file.verdict != Verdict::kComplete ||
        file.text != findings.files[*findings.restore].text)
      findings.agree = false;
  return findings;
}

std::string Report_Text(const Findings& findings) {
  std::string report;
  for (const TableFile& file : findings.files) {
    report += Verdict_Word(file.verdict);
    report += ' ' + file.path;
    if (!file.reason.empty()) report += " (" + file.reason + ")";
    report += '\n';
  }
  report += findings.agree ? "copies agree\n" : "copies differ\n";
  report += "restore " +
            (findings.restore ? findings.files[*findings.restore].path
                              : std::string("none")) +
            "\n";
  return report;
}
