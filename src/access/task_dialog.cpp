#include "access/task_dialog.h"

namespace zarvo::access {

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto cont = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = byte(i);
    char32_t cp = 0xFFFD;
    std::size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
      cp = ((c & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
      const char32_t v = ((c & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
      if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
        n = 3;
      }
    } else if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      const char32_t v = ((c & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) |
                         ((byte(i + 2) & 0x3Fu) << 6) | (byte(i + 3) & 0x3Fu);
      if (v >= 0x10000 && v <= 0x10FFFF) {
        cp = v;
        n = 4;
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

TaskDialogConfig task_dialog_config(const MessageRequest& request,
                                    std::string_view application_name, std::uintptr_t owner) {
  TaskDialogConfig config;
  config.owner = owner;
  config.title = utf8_to_utf16(request.title ? *request.title : application_name);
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
  config.content = utf8_to_utf16(request.message);
  for (const DialogButton& button : dialog_buttons(request.buttons)) {
    if (button.label.empty()) {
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
      config.buttons.push_back({button.id, utf8_to_utf16(button.label)});
    }
    if (config.default_button == 0) {
      config.default_button = button.id;
    }
  }
  return config;
}

}  // namespace zarvo::access
