#pragma once

// The message dialog as a page asks for it: kind, buttons and texts, and the answer it gives.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zarvo::access {

enum class MessageKind { kInfo, kWarning, kError };

enum class ButtonLayout {
  kOk,
  kOkCancel,
  kYesNo,
  kYesNoCancel,
  kOneLabel,    // one custom label
  kTwoLabels,   // two custom labels
  kThreeLabels  // three custom labels
};

// A layout with its custom labels (unused labels stay empty).
struct MessageButtons {
  ButtonLayout layout = ButtonLayout::kOk;
  std::array<std::string, 3> labels;

  static MessageButtons ok() { return {ButtonLayout::kOk, {}}; }
  static MessageButtons ok_cancel() { return {ButtonLayout::kOkCancel, {}}; }
  static MessageButtons yes_no() { return {ButtonLayout::kYesNo, {}}; }
  static MessageButtons yes_no_cancel() { return {ButtonLayout::kYesNoCancel, {}}; }
  static MessageButtons labels_of(std::string first) {
    return {ButtonLayout::kOneLabel, {std::move(first), {}, {}}};
  }
  static MessageButtons labels_of(std::string first, std::string second) {
    return {ButtonLayout::kTwoLabels, {std::move(first), std::move(second), {}}};
  }
  static MessageButtons labels_of(std::string first, std::string second, std::string third) {
    return {ButtonLayout::kThreeLabels, {std::move(first), std::move(second), std::move(third)}};
  }
};

struct MessageRequest {
  std::optional<std::string> title;  // none: the application's name
  std::string message;               // line breaks start new lines
  MessageKind kind = MessageKind::kInfo;
  MessageButtons buttons;
  std::optional<std::string> owner_window;  // label of the window the dialog belongs to
};

// What the user chose: a standard answer or one of the layout's labels.
struct MessageResult {
  enum class Kind { kYes, kNo, kOk, kCancel, kLabel };
  Kind kind = Kind::kCancel;
  std::string label;  // kLabel only

  static MessageResult yes() { return {Kind::kYes, {}}; }
  static MessageResult no() { return {Kind::kNo, {}}; }
  static MessageResult ok() { return {Kind::kOk, {}}; }
  static MessageResult cancel() { return {Kind::kCancel, {}}; }
  static MessageResult of_label(std::string text) { return {Kind::kLabel, std::move(text)}; }

  friend bool operator==(const MessageResult&, const MessageResult&) = default;
};

// Button identifiers, shared by every platform's dialog.
inline constexpr int kButtonOk = 1;
inline constexpr int kButtonCancel = 2;
inline constexpr int kButtonYes = 6;
inline constexpr int kButtonNo = 7;

// One button as a dialog shows it: a standard button (empty label) or a custom one.
struct DialogButton {
  int id;
  std::string label;  // empty for a standard button
  friend bool operator==(const DialogButton&, const DialogButton&) = default;
};

// The layout's buttons in the order shown; the first is the default.
[[nodiscard]] std::vector<DialogButton> dialog_buttons(const MessageButtons& buttons);

// First step: the button pressed (none for Escape, the close box or a dialog that could not be
// shown) as a standard answer, or the custom button's own label.
[[nodiscard]] MessageResult outcome_of(const MessageButtons& buttons, std::optional<int> pressed);

// Second step: with a custom layout, a standard answer becomes the label in its place.
[[nodiscard]] MessageResult apply_layout(const MessageButtons& buttons, MessageResult outcome);

// Both steps.
[[nodiscard]] MessageResult map_result(const MessageButtons& buttons, std::optional<int> pressed);

// True for Ok, Yes and the layout's first label.
[[nodiscard]] bool is_yes(const MessageButtons& buttons, const MessageResult& result);

}  // namespace zarvo::access
