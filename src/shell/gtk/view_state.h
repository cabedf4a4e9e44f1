#pragma once

// State of the client's that a web view carries for as long as it lives.

#include <webkit2/webkit2.h>

#include <memory>

namespace zarvo::shell::gtk {

// Keeps `state` on the view under `key`; the view deletes it when it goes, and so does keeping
// another state under the same key. Every signal handler is given the view, so the state needs
// no other owner.
template <typename T>
T& keep_on_view(WebKitWebView* view, const char* key, std::unique_ptr<T> state) {
  T* kept = state.release();
  g_object_set_data_full(G_OBJECT(view), key, kept,
                         [](gpointer data) { delete static_cast<T*>(data); });
  return *kept;
}

// The state kept on the view under `key`; null once the view has let it go.
template <typename T>
T* kept_on_view(gpointer view, const char* key) {
  return static_cast<T*>(g_object_get_data(G_OBJECT(view), key));
}

}  // namespace zarvo::shell::gtk
