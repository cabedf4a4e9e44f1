#pragma once

// Owning pointers to GObjects.

#include <glib-object.h>

#include <memory>

namespace zarvo::shell::gtk {

// Owns one reference to a GObject and drops it when it goes.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a reference of its own to an object someone else holds.
template <typename T>
[[nodiscard]] GObjectPtr<T> add_ref(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace zarvo::shell::gtk
