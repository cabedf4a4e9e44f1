// The native message dialog on Windows: one task dialog on a thread of its own.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "access/native_dialog.h"
#include "access/task_dialog.h"

namespace zarvo::access {
namespace {

static_assert(sizeof(void*) != 8 || sizeof(TASKDIALOGCONFIG) == 160,
              "the task dialog configuration has the layout of 64-bit Windows");

const wchar_t* wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Runs the dialog to its end; none when it was cancelled or could not be shown.
std::optional<int> run_task_dialog(const TaskDialogConfig& c) {
  std::vector<TASKDIALOG_BUTTON> buttons;
  for (const auto& b : c.buttons) {
    buttons.push_back(TASKDIALOG_BUTTON{b.id, wide(b.text)});
  }
  TASKDIALOGCONFIG config{};
  config.cbSize = c.struct_size;
  config.hwndParent = reinterpret_cast<HWND>(c.owner);
  config.dwFlags = static_cast<TASKDIALOG_FLAGS>(c.flags);
  config.dwCommonButtons = static_cast<TASKDIALOG_COMMON_BUTTON_FLAGS>(c.common_buttons);
  config.pszWindowTitle = wide(c.title);
  config.pszMainIcon = MAKEINTRESOURCEW(c.main_icon);
  config.pszMainInstruction = c.main_instruction.empty() ? nullptr : wide(c.main_instruction);
  config.pszContent = wide(c.content);
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.empty() ? nullptr : buttons.data();
  config.nDefaultButton = c.default_button;
  config.cxWidth = c.width;
  int pressed = 0;
  if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) {
    return std::nullopt;
  }
  if (pressed == IDCANCEL) {
    return std::nullopt;  // Escape, the close box or the Cancel button: all read as Cancel
  }
  return pressed;
}

}  // namespace

void show_message_dialog(const shell::AppHandle& app, MessageRequest request,
                         MessageCallback on_result) {
  const std::string name = app.config().product_name;
  app.run_on_main([request = std::move(request), name, on_result = std::move(on_result)]() mutable {
    const HWND owner = request.owner_window ? GetActiveWindow() : nullptr;
    TaskDialogConfig config =
        task_dialog_config(request, name, reinterpret_cast<std::uintptr_t>(owner));
    std::thread([config = std::move(config), buttons = request.buttons,
                 on_result = std::move(on_result)] {
      // The answer often ends the process (the update prompt's "install" does). A thread that
      // showed a window tears down its windows and display connection as it ends, and a process
      // ended in the middle of that can hang in its own exit until it is killed. So the dialog
      // gets a thread of its own, and the answer goes out only once that thread is gone.
      std::optional<int> pressed;
      std::thread dialog([&] { pressed = run_task_dialog(config); });
      dialog.join();
      on_result(map_result(buttons, pressed));
    }).detach();
  });
}

}  // namespace zarvo::access
