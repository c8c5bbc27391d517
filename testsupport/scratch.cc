/*
 * Makes a uniquely named directory, optionally enters it, and on destruction goes back before
 * deleting it.
 */
#include "testsupport/scratch.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchDir::ScratchDir(bool enter) {
  char pattern[] = "/tmp/zendralXXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a scratch directory");
  path_ = pattern;
  if (enter) {
    home_ = fs::current_path();
    fs::current_path(path_);
  }
}

ScratchDir::~ScratchDir() {
  // Errors are collected here because a throw from a destructor would end the test program.
  std::error_code ignored;
  // An empty `home_` means the directory was never entered.
  if (!home_.empty()) fs::current_path(home_, ignored);
  fs::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  const fs::path p = path_ / name;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

void ScratchDir::Clear() const {
  for (const auto& entry : fs::directory_iterator(path_)) fs::remove_all(entry.path());
}
