#pragma once

// The test's side of the page: the file that ZARVO_STANDIN_CONTROL names, read every 50 ms on the
// UI thread, one JSON command per complete line, each run once, in order, on the newest open web
// view (what a page would do: post a message, ask to close, go full screen, request a resource
// (with the host's answer made to fail, if the test says so), open a child frame, meet a bad
// certificate, navigate by itself, press a key; or what happens under it: a process of the runtime
// failing, its renderer not answering for a while). Without the variable nothing is read.

#include "ui_thread.h"

namespace zarvo::standin {

// Starts reading on the UI thread, once per process.
void start_control(UiThread& ui);

}  // namespace zarvo::standin
