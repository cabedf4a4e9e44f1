#pragma once

// The Windows task dialog of a message dialog, described without Windows types to test anywhere.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "access/message_dialog.h"

namespace zarvo::access {

// The fields of the Windows task dialog configuration for one message dialog, free of any
// Windows type so that it can be built and checked anywhere.
struct TaskDialogConfig {
  // Resource ordinals of the stock icons (TD_WARNING_ICON, TD_ERROR_ICON, TD_INFORMATION_ICON).
  static constexpr std::uint16_t kWarningIcon = 0xFFFF;
  static constexpr std::uint16_t kErrorIcon = 0xFFFE;
  static constexpr std::uint16_t kInformationIcon = 0xFFFD;
  // Common button flags.
  static constexpr std::uint32_t kOkButton = 0x1;
  static constexpr std::uint32_t kYesButton = 0x2;
  static constexpr std::uint32_t kNoButton = 0x4;
  static constexpr std::uint32_t kCancelButton = 0x8;
  // Escape and the close box cancel; the dialog sizes itself to its content.
  static constexpr std::uint32_t kAllowCancellation = 0x8;
  static constexpr std::uint32_t kSizeToContent = 0x1000000;

  struct Button {
    int id;
    std::u16string text;
    friend bool operator==(const Button&, const Button&) = default;
  };

  std::uint32_t struct_size = 160;
  std::uintptr_t owner = 0;  // the owner window's handle; 0 for none
  std::uint32_t flags = kAllowCancellation | kSizeToContent;
  std::u16string title;
  std::uint16_t main_icon = kInformationIcon;
  std::u16string main_instruction;  // empty: none
  std::u16string content;
  std::uint32_t common_buttons = 0;
  std::vector<Button> buttons;  // the custom buttons, in order
  int default_button = 0;
  std::uint32_t width = 0;  // chosen by the system
};

// The configuration for a request; the application's name serves when it has no title.
[[nodiscard]] TaskDialogConfig task_dialog_config(const MessageRequest& request,
                                                  std::string_view application_name,
                                                  std::uintptr_t owner = 0);

}  // namespace zarvo::access
