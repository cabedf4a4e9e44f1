// The Windows shell with the program's compiled-in configuration, without windows or services.
//   shell_probe dialog|ask TITLE MESSAGE L1 L2  a two-label message dialog from a worker thread;
//                                               prints the result and ends with status 0
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "access/native_dialog.h"
#include "base/fatal.h"
#include "config/app_config.h"
#include "shell/builder.h"

using namespace zarvo;

namespace {

// Uses the real compiled-in settings but turns off the creation of every configured window, so the
// dialog is the only thing to show. The page set is empty since nothing loads a page.
shell::AppContext compiled_context() {
  shell::AppContext context{.compiled = config::build_config(config::compiled_settings()),
                            .pages = {}};
  for (auto& window : context.compiled.config.windows) {
    window.create = false;
  }
  return context;
}

// Turns a result into the word that is printed; only a label result carries text of its own, so
// label "Later" prints as "label:Later". The final return serves values outside the enumerators.
std::string describe(const access::MessageResult& result) {
  switch (result.kind) {
    case access::MessageResult::Kind::kYes:
      return "yes";
    case access::MessageResult::Kind::kNo:
      return "no";
    case access::MessageResult::Kind::kOk:
      return "ok";
    case access::MessageResult::Kind::kCancel:
      return "cancel";
    case access::MessageResult::Kind::kLabel:
      return "label:" + result.label;
  }
  return "?";
}

void print_line(const std::string& line) {
  // Flushed at once because the callers ask the application to exit right after printing, and
  // output sent to a pipe would otherwise wait in the buffer.
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  base::set_thread_name("main");
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if ((mode != "dialog" && mode != "ask") || argc != 6) {
    std::fputs("usage: shell_probe dialog|ask TITLE MESSAGE LABEL1 LABEL2\n", stderr);
    return 2;
  }
  shell::Builder builder;
  access::MessageRequest request{.title = argv[2],
                                 .message = argv[3],
                                 .kind = access::MessageKind::kInfo,
                                 .buttons = access::MessageButtons::labels_of(argv[4], argv[5]),
                                 .owner_window = std::nullopt};
  const bool blocking = mode == "ask";
  builder.set_setup_hook(
      [request, blocking](shell::Application& app) -> std::expected<void, shell::ShellError> {
        std::thread([handle = app.handle(), request, blocking] {
          if (blocking) {
            print_line(std::string("yes=") +
                       (access::ask_message_dialog(handle, request) ? "true" : "false"));
            handle.exit(0);
            return;
          }
          access::show_message_dialog(
              handle, request, [handle, buttons = request.buttons](access::MessageResult r) {
                print_line("result=" + describe(r) +
                           " yes=" + (access::is_yes(buttons, r) ? "true" : "false"));
                handle.exit(0);
              });
        }).detach();
        return {};
      });
  auto application = shell::build(std::move(builder), compiled_context());
  if (!application) {
    base::fatal("ZARVO TV 를 시작하지 못했습니다: " + application.error().message());
  }
  std::move(*application).run();
}
