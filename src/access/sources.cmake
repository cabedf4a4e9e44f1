# The files of the page-access libraries, relative to this folder: named here once, for this
# folder's CMakeLists.txt and for the fuzz build. The page scripts are embedded beside them.

# zarvo_access_core. The readers of what a page posts over the bridge (the message, the command
# name, the calling document's origin) and the matcher of the grant table's patterns read no build
# setting, so the fuzz build compiles them as they are.
set(access_parsers bridge_message.cpp command_name.cpp glob.cpp origin.cpp)
set(access_core_sources
  bridge.cpp
  channels.cpp
  grant_table.cpp
  message_dialog.cpp
  task_dialog.cpp
)

# zarvo_access_native, with the dialog and opener of the backend it is built for.
set(access_native_sources native_dialog.cpp native_services.cpp page_scripts.cpp)
set(access_native_gtk_sources gtk/message_dialog_gtk.cpp gtk/open_url_gtk.cpp)
set(access_native_win32_sources win32/message_dialog_win32.cpp win32/open_url_win32.cpp)
