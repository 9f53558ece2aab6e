/*
 * No file size limit exists on Windows, so limiting reports false and lifting does nothing.
 */
#include "file_size_limit.h"

bool LimitFileSize(int64_t) { return false; }

void LiftFileSizeLimit() {}
