#include "browserhost/app_interface.h"

// The INI reader is wired in once the profile routines are on main; until
// then a dialog starts with the defaults of a missing INI file.
AppServerSettings ReadAppServerSettings() { return AppServerSettings{}; }
