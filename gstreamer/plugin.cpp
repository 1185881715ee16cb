// The GStreamer plugin "quivelle": registers the element "quivelle", the
// name players that show factory names show ("Quivelle"), and, for the
// pipelines written before, the same element as "quivellevis".
#include <gst/gst.h>

#include "gstreamer/quivelle_vis.h"

static gboolean registerElements(GstPlugin *plugin) {
    return gst_element_register(plugin, "quivelle", GST_RANK_NONE, quivelle_vis_get_type()) &&
           gst_element_register(plugin, "quivellevis", GST_RANK_NONE,
                                quivelle_vis_legacy_get_type());
}

#define PACKAGE "quivelle"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quivelle,
                  "The Quivelle music visualization", registerElements, QUIVELLE_VERSION, "MIT/X11",
                  QUIVELLE_PACKAGE_NAME, QUIVELLE_ORIGIN)
