#pragma once
// A scratch directory under /tmp for one test, removed with everything in it
// when the test ends.

#include <filesystem>
#include <string>

class ScratchDir {
 public:
  /// Makes the directory; with `enter`, also makes it the working directory
  /// until the ScratchDir goes (the door looks for its files there).
  explicit ScratchDir(bool enter = false);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The full path of `name` inside the directory.
  std::string At(const std::string& name) const { return (path_ / name).string(); }
  /// Writes `bytes` to `name` (relative to the directory), making folders on the way.
  void Write(const std::string& name, const std::string& bytes) const;
  /// Removes everything inside, keeping the directory.
  void Clear() const;

 private:
  std::filesystem::path path_;
  std::filesystem::path home_;  // working directory to go back to, when entered
};
