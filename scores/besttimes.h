#pragma once
// The best-times list.

/// Enters the game just won (the caller's name and the game clock's elapsed
/// time) into the best-times list.
void UpdateBestTimes();
