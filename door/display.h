#pragma once
// Screens drawn in advance (menu, intro, help, best times, backdrop), shown
// from their files to the caller and on the local screen while the caller
// may pause or stop them; the paged form asks "More" every screenful. The
// same routine shows a one-key prompt, which the More question is made of.

#include <cstdint>
#include <string>

/// The forms DisplayWithKeys knows.
enum DisplayModes : int16_t {
  kDisplayPrompt = 1,       // a text, then wait for one of the keys
  kDisplayRawStop = 6,      // a file a piece at a time; P pauses, S stops
  kDisplayRawPause = 7,     // a file a piece at a time; P pauses
  kDisplayPagedStop = 8,    // a file line by line with More; P pauses, S stops
  kDisplayPagedPause = 9,   // a file line by line with More; P pauses
};

/// Shows `source` (the text in mode 1, else a file name) in `mode`; `keys`
/// is upper-cased, and replaced by the key that ended a prompt. The paged
/// modes leave `mode` at their raw form (8 becomes 6, 9 becomes 7).
void DisplayWithKeys(const std::string& source, int16_t& mode, std::string& keys);
/// A screen file as it is, in pieces of 12 bytes to 4 KB; S stops it unless `pauseOnly` is 1.
void DoorShowFile(const std::string& fileName, int pauseOnly = 0);
/// A text file line by line with a More prompt every page; S stops it unless `pauseOnly` is not 0.
void DoorShowFilePaged(const std::string& fileName, int pauseOnly = 0);
/// Text made in memory shown as DoorShowFilePaged shows a file (up to its first ^Z).
void DoorShowTextPaged(const std::string& text, int pauseOnly = 0);
/// Shows `prompt` and returns the first key from `keys` pressed, upper case, as one character.
std::string DoorPromptKey(const std::string& prompt, const std::string& keys);
