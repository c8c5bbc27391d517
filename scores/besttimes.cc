#include "scores/besttimes.h"

// The best-times list is not kept yet: a won game leaves no entry.
void UpdateBestTimes() {}
