#pragma once
// Writing a whole file so that nobody ever sees half of it: the new contents
// go to a temporary file beside it, onto the disk, and are renamed over it.

#include <string>
#include <string_view>

/// A file being replaced, its new contents written piece by piece.
struct FileReplacement {
  std::string target;  // the file that will be replaced
  std::string temp;    // where the new contents go first
  int fd;              // the temporary file, -1 once closed or when it could not be made
  int error;           // the first errno met, 0 while all is well
};

/// The temporary file written before it is renamed to `target`; the process
/// id keeps two doors apart.
std::string TemporaryNameFor(const std::string& target);
/// Opens the temporary file; the new file takes the old one's permissions.
FileReplacement BeginFileReplacement(const std::string& target);
void AppendToFileReplacement(FileReplacement& r, std::string_view bytes);
/// Flushes the temporary file to the disk and renames it over the target.
/// On failure the target is as it was, the temporary file is gone and
/// `r.error` says why.
bool FinishFileReplacement(FileReplacement& r);

/// The whole of `bytes` as `path`; on failure `why` says what went wrong.
bool SaveFile(const std::string& path, std::string_view bytes, std::string* why);
