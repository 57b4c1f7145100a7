/*
 * Holds the one session record and resets it to its defaults.
 */
#include "desktop/session.h"

namespace quarlin::desktop {

Session g_session;

void ResetSession() { g_session = Session{}; }

}  // namespace quarlin::desktop
