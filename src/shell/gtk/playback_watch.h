#pragma once

// The screen kept awake while video plays, on WebKitGTK.

#include <webkit2/webkit2.h>

namespace zarvo::shell::gtk {

// Places the script that tells the shell which frames play video into every frame.
void add_playback_script(WebKitUserContentManager* manager);

// Keeps the screen awake while the view plays video with sound, or any media in fullscreen, and
// lets it sleep again when that stops, the page goes or the view is destroyed. Audio alone (a
// radio stream) does not keep it awake.
void keep_awake_while_playing(WebKitWebView* view);

}  // namespace zarvo::shell::gtk
