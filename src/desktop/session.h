#pragma once
// What the desktop window remembers between runs of one session and the engine never reads.

#include <string>

namespace quarlin::desktop {

struct Session {
  std::string rememberedInputPath;  // the last input a run accepted; the file chooser opens there
  int preferencesPage = 0;          // the page the preferences window opens on
};

extern Session g_session;

// A new session, as at start and after File > New.
void ResetSession();

}  // namespace quarlin::desktop
