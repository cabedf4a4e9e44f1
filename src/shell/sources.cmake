# The files of the shell's libraries, relative to this folder: named here once, for this folder's
# CMakeLists.txt and for the fuzz build. The compiled-in pages are generated beside them.

# zarvo_shell_core. The local content answers the request paths any page may ask for and reads no
# build setting, so the fuzz build compiles it as it is.
set(shell_parsers local_content.cpp)
set(shell_core_sources
  page_messages.cpp
  browser_args.cpp
  builder.cpp
  engine_recovery.cpp
  error_page.cpp
  missing_runtime.cpp
  single_instance.cpp
  window_fit.cpp
  window_plan.cpp
)
# The Linux data folder follows the desktop's convention, not the toolkit's: the core carries it,
# so that its tests run without a display.
set(shell_core_linux_sources gtk/data_folder.cpp)

# zarvo_shell_win32.
set(shell_win32_sources
  application.cpp
  win32/backend.cpp
  win32/bridge_transport.cpp
  win32/certificate_trust.cpp
  win32/com.cpp
  win32/data_folder.cpp
  win32/environment_options.cpp
  win32/full_screen.cpp
  win32/handover.cpp
  win32/icon.cpp
  win32/loader.cpp
  win32/local_scheme.cpp
  win32/main_window.cpp
  win32/placement.cpp
  win32/process_failure.cpp
  win32/runtime.cpp
  win32/single_instance.cpp
  win32/web_view_host.cpp
  win32/window.cpp
)

# zarvo_shell_gtk.
set(shell_gtk_sources
  application.cpp
  gtk/backend.cpp
  gtk/bridge_transport.cpp
  gtk/browser_keys.cpp
  gtk/drawing.cpp
  gtk/load_failure.cpp
  gtk/local_scheme.cpp
  gtk/media_buffers.cpp
  gtk/playback_watch.cpp
  gtk/process_failure.cpp
  gtk/screen_awake.cpp
  gtk/single_instance.cpp
  gtk/extra_ca.cpp
  gtk/top_navigation.cpp
  gtk/top_navigation_rule.cpp
  gtk/web_view.cpp
  gtk/window.cpp
)
