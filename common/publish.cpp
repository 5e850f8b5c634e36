#include "common/publish.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

#include "common/shell.h"
#include "common/text.h"

std::optional<std::string> Read_Whole_File(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, got);
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  if (!ok) return std::nullopt;
  return text;
}

namespace {

bool Exists_At_All(const char* path) {
  struct stat info;
  return lstat(path, &info) == 0;
}

}  // namespace

CopyOutcome Copy_Checked(const char* staging, const char* published) {
  std::optional<std::string> text = Read_Whole_File(staging);
  bool existed = Exists_At_All(published);
  std::optional<std::string> earlier = Read_Whole_File(published);

  Run_Shell(std::string("cp ") + staging + " " + published);
  if (!text) return CopyOutcome::kNoStaging;
  if (Read_Whole_File(published) == text) return CopyOutcome::kCopied;

  // Put back what stood there: the earlier text, or nothing at all when
  // the copy created a partial file. Anything that is not a regular file
  // (a directory, say) is left alone.
  if (earlier) {
    OutFile restore(published);
    restore.Write(*earlier);
    restore.Close();
  } else if (!existed && Read_Whole_File(published)) {
    std::remove(published);
  }
  return CopyOutcome::kFailed;
}
