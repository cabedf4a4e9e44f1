# The files of zarvo_config, relative to this folder: named here once, for this folder's
# CMakeLists.txt and for the fuzz build.
#
# The URL parser takes outside input and reads no build setting, so the fuzz build compiles it
# as it is; the rest is made of the compiled-in settings.
set(config_parsers url.cpp)
set(config_sources app_config.cpp icon.cpp updater_config.cpp window_entry.cpp)
