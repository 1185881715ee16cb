// The OBS Studio module: checks that it runs in the OBS it was built for and
// registers the Quivelle source.
#include <obs-module.h>

#include "obs/quivelle_source.h"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("quivelle", "en-US")

MODULE_EXPORT const char *obs_module_description(void) {
    return "Quivelle: a music visualization of any audio source";
}

bool obs_module_load(void) {
    // A plugin built against another major version of libobs may not match
    // its structures: it declines to load instead of crashing OBS.
    const uint32_t running = obs_get_version();
    if (running >> 24 != LIBOBS_API_MAJOR_VER) {
        blog(LOG_ERROR,
             "[quivelle] Quivelle %s was built for OBS Studio %d.%d.%d, not %s; it is not "
             "loaded. Install the Quivelle build for this OBS.",
             QUIVELLE_VERSION, LIBOBS_API_MAJOR_VER, LIBOBS_API_MINOR_VER, LIBOBS_API_PATCH_VER,
             obs_get_version_string());
        return false;
    }
    blog(LOG_INFO, "[quivelle] Quivelle %s, built for OBS Studio %d.%d.%d", QUIVELLE_VERSION,
         LIBOBS_API_MAJOR_VER, LIBOBS_API_MINOR_VER, LIBOBS_API_PATCH_VER);
    obs_register_source(&quivelleSourceInfo);
    return true;
}
