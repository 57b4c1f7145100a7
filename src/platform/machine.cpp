/*
 * Works out how many cores and how much memory this process can use, by asking the scheduler and
 * reading the kernel's text files under /proc and /sys. The memory figure is the smaller of the
 * system's available memory and the room left in the process's control group. In both helpers 0
 * means that no figure is known, so it must not be compared as an amount. Nothing is cached: a new
 * call reads the current state.
 */
#include "platform/machine.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

namespace quarlin::platform {

namespace {

// The number after `key` in /proc/meminfo, in bytes; 0 when missing.
std::uint64_t MeminfoBytes(const std::string& key) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  std::uint64_t kib = 0;
  std::string unit;
  // Reads name, number and unit as a triple: "MemAvailable: 2048 kB" gives 2048 * 1024 = 2097152
  // bytes. The key must include the colon, as it is part of the word read. A line without a unit
  // puts the triples out of step, so a key has to stand before the first such line.
  while (in >> name >> kib >> unit) {
    if (name == key) return kib * 1024;
  }
  return 0;
}

// The control group v2 limit less what the group uses; 0 without a limit.
std::uint64_t ControlGroupRoom() {
  std::ifstream groupFile("/proc/self/cgroup");
  std::string line;
  std::string group;
  while (std::getline(groupFile, line)) {
    // The version 2 entry has the id 0 and an empty controller list: "0::/batch/job" leaves
    // "/batch/job" after the three characters are cut.
    if (line.starts_with("0::")) group = line.substr(3);
  }
  if (group.empty()) return 0;
  // The root group is "/", dropped here so that the path does not get a double slash.
  const std::string folder = "/sys/fs/cgroup" + (group == "/" ? std::string() : group);
  std::ifstream maxFile(folder + "/memory.max");
  std::string max;
  // The kernel writes the word "max" for no limit; a file that cannot be read is treated the same
  // way.
  if (!(maxFile >> max) || max == "max") return 0;
  std::uint64_t limit = 0;
  std::uint64_t used = 0;
  try {
    limit = std::stoull(max);
  } catch (const std::exception&) {
    return 0;
  }
  std::ifstream currentFile(folder + "/memory.current");
  currentFile >> used;
  // A group at or over its limit gives 1, not 0, because 0 would tell the caller there is no
  // limit. With a limit of 1000 and 1200 used the result is 1, and the unsigned subtraction that
  // would wrap round is not reached.
  return limit > used ? limit - used : 1;
}

}  // namespace

int AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity call can fail, for instance when the kernel's CPU mask is larger than cpu_set_t;
  // the count of hardware threads then stands in. That count may be 0 when unknown, hence the
  // lower bound of 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::uint64_t AvailableMemoryBytes() {
  const std::uint64_t system = MeminfoBytes("MemAvailable:");
  const std::uint64_t group = ControlGroupRoom();
  // The zeros are sorted out before std::min, which would otherwise pick "unknown" as the smaller
  // amount. With 8 GiB available and no group limit the answer is 8 GiB; with 2 GiB of room in the
  // group it is 2 GiB.
  if (system == 0) return group;
  if (group == 0) return system;
  return std::min(system, group);
}

}  // namespace quarlin::platform
