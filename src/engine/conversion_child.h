#pragma once
// Each file of a desktop run is converted in a child process: the same program started in a
// private worker mode. A decoder that crashes on a hostile file then takes only that child
// with it; the window fails the file and lives on. The console converts in its own process.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace quarlin::engine {

struct RunContext;
struct FileContext;
struct FileOutcome;

// The first and only argument that starts the program as a conversion child.
inline constexpr const char* kConversionChildArgument = "--conversion-child";
// The child's end of the socket to its parent.
inline constexpr int kConversionChildFd = 3;

// A FileConversion for ConversionWorkerWith: converts `file` in a child process with the
// run's settings and output values, copying its messages and page progress into the run
// status as they come, and files the outcome the child sends. A child that ends by a signal
// fails the file ("the converter stopped unexpectedly (signal N)"), which the run status
// also lists among its stopped files.
void ConvertFileInChild(const RunContext& run, const FileContext& file, FileOutcome& outcome);

// True for the program started as a conversion child: the one argument, and the socket at
// kConversionChildFd. Anything else is an ordinary start.
bool IsConversionChildStart(int argc, char** argv);

// The same check for a worker child started with `mode` as its argument.
bool IsWorkerChildStart(int argc, char** argv, const char* mode);
// Starts the child program with the one argument `mode` and `childEnd` as its
// kConversionChildFd; nothing else of this process is handed down. nullopt when it could not
// be started. The child is sent SIGTERM when the thread that started it ends, so a window
// that dies takes its children with it: start a child only from a thread that waits for it.
std::optional<pid_t> SpawnWorkerChild(int childEnd, const char* mode);

// Every byte of `bytes` sent on the socket `fd`; false when the other end is gone.
bool SendAll(int fd, std::string_view bytes);
// Reads from `fd` until the other end is done; false on a read error or past `limit` bytes.
bool ReceiveAll(int fd, std::string& into, std::size_t limit);

// The child's side: reads its job from kConversionChildFd, converts the file, sends the
// records back. Returns the exit status (0, or 2 for a job it could not read).
int RunConversionChild();

// The program started as the child: "/proc/self/exe", this very program wherever it was
// started from, unless set otherwise (test programs name the real one); "" sets it back.
void SetConversionChildProgram(const std::string& path);

// Called with each child's process id as soon as it runs, before it has its job (tests).
using ChildStartHook = void (*)(pid_t child);
ChildStartHook SetChildStartHook(ChildStartHook hook);

}  // namespace quarlin::engine
