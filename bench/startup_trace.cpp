// Preloaded into a GTK web host by the launch benchmark: writes the moments of its start-up to
// standard error as "zarvo-mark NAME NANOSECONDS" (the monotonic clock, as the benchmark's own
// steady clock). Nothing of it is part of the client: the benchmark preloads it into the same
// binaries that it measures without it.
#include <dlfcn.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

void mark(const char* name) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::fprintf(stderr, "zarvo-mark %s %lld\n", name,
               static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
}

void mark_once(std::atomic<bool>& flag, const char* name) {
  if (!flag.exchange(true)) {
    mark(name);
  }
}

std::atomic<bool> g_mapped{false};
std::atomic<bool> g_map_requested{false};
std::atomic<bool> g_navigated{false};

gboolean on_emission(GSignalInvocationHint*, guint, const GValue* params, gpointer which) {
  GObject* object = G_OBJECT(g_value_get_object(&params[0]));
  if (GTK_IS_WINDOW(object)) {
    if (which != nullptr) {
      mark_once(g_mapped, "window-mapped");
    } else {
      mark_once(g_map_requested, "window-shown");
    }
  }
  return TRUE;
}

std::atomic<bool> g_gtk_ready{false};

// gtk_init may reach gtk_init_check through its own entry: only the first return counts.
void watch_windows() {
  if (g_gtk_ready.exchange(true)) {
    return;
  }
  mark("gtk-ready");
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &on_emission, nullptr,
                             nullptr);
  g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, &on_emission,
                             GINT_TO_POINTER(1), nullptr);
}

using MainFn = int (*)(int, char**, char**);
MainFn g_main = nullptr;

int traced_main(int argc, char** argv, char** envp) {
  mark("main");
  return g_main(argc, argv, envp);
}

}  // namespace

extern "C" {

int __libc_start_main(MainFn main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end) {
  g_main = main;
  using Real = int (*)(MainFn, int, char**, void (*)(), void (*)(), void (*)(), void*);
  auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "__libc_start_main"));
  return real(&traced_main, argc, argv, init, fini, rtld_fini, stack_end);
}

gboolean gtk_init_check(int* argc, char*** argv) {
  using Real = gboolean (*)(int*, char***);
  auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "gtk_init_check"));
  const gboolean ok = real(argc, argv);
  watch_windows();
  return ok;
}

void gtk_init(int* argc, char*** argv) {
  using Real = void (*)(int*, char***);
  auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "gtk_init"));
  real(argc, argv);
  watch_windows();
}

// The steps a host takes between the toolkit and the first navigation, marked as each begins.
#define ZARVO_TRACE_STEP(name, ret, params, args)                       \
  ret name params {                                                     \
    static std::atomic<bool> seen{false};                               \
    mark_once(seen, #name);                                             \
    using Real = ret(*) params;                                         \
    static auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, #name)); \
    return real args;                                                   \
  }
ZARVO_TRACE_STEP(gtk_window_new, GtkWidget*, (GtkWindowType type), (type))
ZARVO_TRACE_STEP(webkit_web_context_new_with_website_data_manager, void*, (void* manager),
                 (manager))
ZARVO_TRACE_STEP(webkit_cookie_manager_set_persistent_storage, void,
                 (void* manager, const char* file, int kind), (manager, file, kind))
ZARVO_TRACE_STEP(webkit_user_content_manager_new, void*, (), ())
ZARVO_TRACE_STEP(webkit_settings_new, void*, (), ())
ZARVO_TRACE_STEP(gtk_widget_show_all, void, (GtkWidget * widget), (widget))
#undef ZARVO_TRACE_STEP

void webkit_web_view_load_uri(void* view, const char* uri) {
  mark_once(g_navigated, "navigation");
  using Real = void (*)(void*, const char*);
  auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  real(view, uri);
}

}  // extern "C"
