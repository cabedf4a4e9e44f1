/*
 * Hands an address to the desktop's default application and reports the outcome through a
 * callback, which travels as a heap copy through GIO's user_data.
 */
#include <gio/gio.h>

#include "access/native_services.h"

namespace zarvo::access {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer user_data) {
  // Takes back ownership of the copy made in open_external, so it is freed on both paths.
  std::unique_ptr<OpenCallback> done(static_cast<OpenCallback*>(user_data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    (*done)({});
    return;
  }
  std::string message = error != nullptr ? error->message : "no application opens this address";
  g_clear_error(&error);
  (*done)(std::unexpected(AccessError(AccessError::Kind::kNotOpened, std::move(message))));
}

}  // namespace

void open_external(const std::string& url, OpenCallback done) {
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, &on_launched,
                                          new OpenCallback(std::move(done)));
}

}  // namespace zarvo::access
