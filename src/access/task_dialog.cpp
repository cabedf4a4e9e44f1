/*
 * Translates a message request into plain task dialog fields, converting its texts from UTF-8 to
 * UTF-16. The buttons come from dialog_buttons, so the ids the dialog reports can go to map_result
 * as they are.
 */
#include "access/task_dialog.h"

#include "base/utf8.h"

namespace zarvo::access {

TaskDialogConfig task_dialog_config(const MessageRequest& request,
                                    std::string_view application_name, std::uintptr_t owner) {
  TaskDialogConfig config;
  config.owner = owner;
  config.title = base::utf8_to_utf16(request.title ? *request.title : application_name);
  switch (request.kind) {
    case MessageKind::kInfo:
      config.main_icon = TaskDialogConfig::kInformationIcon;
      break;
    case MessageKind::kWarning:
      config.main_icon = TaskDialogConfig::kWarningIcon;
      break;
    case MessageKind::kError:
      config.main_icon = TaskDialogConfig::kErrorIcon;
      break;
  }
  config.content = base::utf8_to_utf16(request.message);
  for (const DialogButton& button : dialog_buttons(request.buttons)) {
    if (button.label.empty()) {
      // Standard buttons become flag bits, not list entries: a yes/no layout gives 0x2 | 0x4 = 0x6
      // and leaves the custom list empty.
      switch (button.id) {
        case kButtonOk:
          config.common_buttons |= TaskDialogConfig::kOkButton;
          break;
        case kButtonCancel:
          config.common_buttons |= TaskDialogConfig::kCancelButton;
          break;
        case kButtonYes:
          config.common_buttons |= TaskDialogConfig::kYesButton;
          break;
        case kButtonNo:
          config.common_buttons |= TaskDialogConfig::kNoButton;
          break;
        default:
          break;
      }
    } else {
      config.buttons.push_back({button.id, base::utf8_to_utf16(button.label)});
    }
    // Zero means not yet set, so the first button wins; two custom labels give 1000.
    if (config.default_button == 0) {
      config.default_button = button.id;
    }
  }
  return config;
}

}  // namespace zarvo::access
