/*
 * Writes new versions of published files and puts them in place, undoing any step that did not
 * complete. NewVersion writes into a staging file, or into the published file itself after
 * remembering its earlier text, and Finish keeps or drops the result. Copy_Over and Move_Over then
 * publish a staging file with cp or mv through the runner, and a copy is checked by reading the
 * published file back. Earlier and Put_Back hold and restore what stood there before.
 */
#include "common/publish.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/report.h"

namespace {

// Uses lstat, so a symlink, even a dangling one, counts as something standing there without being
// followed.
bool Stands_At(const char* path) {
  struct stat info;
  return lstat(path, &info) == 0;
}

// True for a missing path or a regular file; a symlink is rejected even when it points at a
// regular file, because lstat does not follow it.
bool Regular_Or_Nothing_At(const char* path) {
  struct stat info;
  return lstat(path, &info) != 0 || S_ISREG(info.st_mode);
}

// What stood at a path before a write.
struct Earlier {
  std::optional<std::string> text;  // a regular file's text
  bool existed;                     // anything at all
};

// Must be taken before the copy runs, because cp truncates the published file before it writes.
Earlier Remember(const char* path) {
  return {Read_Whole_File(path), Stands_At(path)};
}

// Puts back what stood at `path` before a write that did not complete:
// its earlier text, or nothing at all when the write created a partial
// file. Anything that is not a regular file (a directory, a symlink) is
// left alone.
void Put_Back(const char* path, const Earlier& earlier) {
  if (earlier.text) {
    OutFile restore(path);
    restore.Write(*earlier.text);
    restore.Close();
  } else if (!earlier.existed && Read_Whole_File(path)) {
    // Removes the file only when nothing stood there before and a regular file stands there now,
    // so a copy that created a partial file leaves nothing behind.
    std::remove(path);
  }
}

// One cp of `staging` (holding `text`) over `published`, which held
// `earlier`; true when the published file holds `text` afterwards, else it
// is put back.
bool Copied(CommandRunner& runner, const char* staging, const char* published,
            const std::string& text, const Earlier& earlier) {
  runner.Run(std::string("cp ") + staging + " " + published);
  // The copy is judged by content, not by cp's status: any difference, a missing file included,
  // counts as a failure.
  if (Read_Whole_File(published) == text) return true;
  Put_Back(published, earlier);
  return false;
}

std::string Then(const std::string& lost) {
  return lost.empty() ? "" : "; " + lost;
}

}  // namespace

std::optional<std::string> Read_Whole_File(const char* path) {
  struct stat info;
  // Only regular files are read; a directory or device at the path gives nothing, just as a
  // missing file does.
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, got);
  // A read error yields nothing rather than a partial text, so a short read never passes for a
  // complete version.
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  if (!ok) return std::nullopt;
  return text;
}

NewVersion::NewVersion(Publication publication)
    : publication_(std::move(publication)) {
  const char* path = publication_.staging;
  // In place, the earlier text is remembered before OutFile truncates the file, so that Finish can
  // restore it.
  if (path == nullptr) {
    path = publication_.published;
    earlier_text_ = Read_Whole_File(path);
    existed_ = Stands_At(path);
  } else if (publication_.regular_staging_only &&
             !Regular_Or_Nothing_At(path)) {
    refusal_ = "something other than a regular file stands there";
    return;
  }
  file_.emplace(path);
  if (!file_->Opened()) refusal_ = std::strerror(errno);
}

void NewVersion::Write(std::string_view text) {
  if (Opened()) file_->Write(text);
}

void NewVersion::Carry_Lines(LineReader& source, const LineChange& change) {
  std::string line;
  while (source.Next_Line(line)) Write(change(line));
  if (source.Failed()) Source_Failed(source.Path());
}

std::string NewVersion::Lost() const { return Then(publication_.lost); }

Outcome NewVersion::Finish() {
  const bool in_place = publication_.staging == nullptr;
  const std::string file =
      in_place ? publication_.published : publication_.staging;
  const std::string published = publication_.published;
  if (!Opened())
    return Fail("cannot create " + file + ": " + refusal_ +
                (in_place ? "" : "; " + published + " left unchanged") +
                Lost());
  const bool written = file_->Close();
  // A clean close alone is not enough: a source noted through Source_Failed also drops the new
  // version.
  if (written && unread_.empty()) return Outcome::kDone;

  if (in_place)
    Put_Back(publication_.published, {earlier_text_, existed_});
  else
    std::remove(publication_.staging);
  const std::string what =
      !unread_.empty() ? "read " + unread_ : "write " + file;
  return Fail("cannot " + what + " completely; " + published +
              (in_place ? " left as it was" : " left unchanged") + Lost());
}

Outcome Copy_Over(CommandRunner& runner, const Publication& publication) {
  const char* staging = publication.staging;
  const char* published = publication.published;
  const std::optional<std::string> text = Read_Whole_File(staging);
  // Without readable staging text there is nothing to check the copy against, so the result of cp
  // is not looked at.
  if (!text) {
    runner.Run(std::string("cp ") + staging + " " + published);
    return Outcome::kDone;
  }
  const Earlier earlier = Remember(published);
  if (!Copied(runner, staging, published, *text, earlier))
    return Fail(std::string("cannot copy ") + staging + " over " + published +
                " completely; " + published + " left as it was" +
                Then(publication.lost));
  const char* backup = publication.backup;
  if (backup != nullptr &&
      !Copied(runner, staging, backup, *text, Remember(backup))) {
    Put_Back(published, earlier);
    return Fail(std::string("cannot copy ") + staging + " over " + backup +
                " completely; " + published + " and " + backup +
                " left as they were" + Then(publication.lost));
  }
  return Outcome::kDone;
}

Outcome Move_Over(CommandRunner& runner, const Publication& publication) {
  const std::string staging = publication.staging;
  const std::string published = publication.published;
  // Unlike Copy_Over, success is judged only by the exit status of mv; zero means done.
  if (runner.Run("mv " + staging + " " + published) == 0) return Outcome::kDone;
  return Fail("cannot move " + staging + " to " + published + "; " + published +
              " left as it was" + Then(publication.lost));
}

void Remove_Staging(CommandRunner& runner, const Publication& publication) {
  runner.Run(std::string("rm ") + publication.staging);
}
