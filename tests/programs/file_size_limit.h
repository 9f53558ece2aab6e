#pragma once
// A limit on the size of every file this process writes, so a test can make
// writes fail as on a full disk without a small disk of its own.

#include <cstdint>

// Limits this process's files to bytes; a write past it fails with the
// system's error instead of ending the process. False where the system has
// no such limit (Windows).
bool LimitFileSize(int64_t bytes);

// Lifts the limit again (its hard limit was left alone), so the outcome can
// be printed whole to an output that is itself a file.
void LiftFileSizeLimit();
