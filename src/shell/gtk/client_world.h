#pragma once

// The client's own script world on WebKitGTK, apart from every page's scripts.

namespace zarvo::shell::gtk {

// The script world the client's own page scripts run in. It shares each document's DOM with the
// page but none of its script objects, and the native channels registered in it are invisible to
// page scripts of every frame: only the client's scripts can post to them, and only text that
// they chose crosses into this process.
inline constexpr const char* kClientWorld = "zarvo";

}  // namespace zarvo::shell::gtk
