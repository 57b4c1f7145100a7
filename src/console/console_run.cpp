#include "console/console_run.h"

#include "platform/console.h"

namespace quarlin::console {

// Placeholder until the engine's run lands.
int ValidateAndRun(bool) {
  platform::WriteLine("Conversion stopped");
  return 2;
}

}  // namespace quarlin::console
