#include "shell/gtk/media_buffers.h"

#include <glib.h>

namespace zarvo::shell::gtk {

void bound_kept_media() {
  // Not overwritten: a value in the environment is the user's own choice.
  g_setenv(kMediaSamplesSwitch, kMediaSamplesKept, FALSE);
}

}  // namespace zarvo::shell::gtk
