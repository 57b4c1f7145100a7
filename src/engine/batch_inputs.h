#pragma once
// The inputs of a batch: files found in folders, read from lists and named with "-i", in one
// sorted order with each file once, and the share of them one shard takes.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quarlin::engine {

struct BatchInput {
  std::string path;               // absolute, without "." and ".." steps
  std::string relativeSubfolder;  // its folder below the input folder it was found in, or ""
  std::string refusal;            // why a named file cannot be taken; "" when it can
};

struct BatchSources {
  std::vector<std::string> folders;
  bool recursive = false;
  std::vector<std::string> lists;  // "-" is standard input
  std::vector<std::string> files;  // named one by one
};

struct GatheredInputs {
  std::vector<BatchInput> inputs;  // sorted by path, each once
  std::string error;               // an "Error: " line when a source cannot be read
};

// Every file of each folder whose extension is on the input extension list (below it too
// when recursive; links to folders are not followed, so there are no loops), every path of
// each list (UTF-8, one a line, blank lines and "#" lines skipped, relative to the current
// folder), and the named files. A listed or named file that cannot be an input is kept with
// its refusal, so the run can name it.
GatheredInputs GatherInputs(const BatchSources& sources);

struct Shard {
  std::size_t index = 0;  // 0-based: K-1
  std::size_t count = 1;  // N
};
// "K/N" with 1 <= K <= N; none for anything else.
std::optional<Shard> ParseShard(const std::string& text);
// The inputs whose index modulo N is K-1.
std::vector<BatchInput> TakeShard(std::vector<BatchInput> inputs, const Shard& shard);

}  // namespace quarlin::engine
