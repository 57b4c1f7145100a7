#pragma once
// What the machine lets this process use: cores and memory, as a batch sizes its work.

#include <cstdint>

namespace quarlin::platform {

// The cores this process may run on (its CPU affinity, which a batch scheduler narrows);
// at least 1.
int AvailableCores();

// Memory that can still be had without swapping: the system's available memory, bounded by
// the process's control group limit when it has one; 0 when neither can be told.
std::uint64_t AvailableMemoryBytes();

}  // namespace quarlin::platform
