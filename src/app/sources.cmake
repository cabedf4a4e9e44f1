# The files of zarvo_app, relative to this folder, as every module names its own. main.cpp is the
# client's, built into each client program.
set(app_sources error_line.cpp queued_writer.cpp services.cpp startup.cpp task_runtime.cpp update_task.cpp)
set(app_linux_sources posix/stderr_posix.cpp)
set(app_win32_sources win32/stderr_win32.cpp)
