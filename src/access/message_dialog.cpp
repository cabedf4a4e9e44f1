/*
 * Turns a button layout into concrete buttons, and a pressed button's id back into an answer.
 * dialog_buttons fixes the ids and their order; outcome_of looks a custom id up in that same list,
 * and apply_layout then replaces standard answers with labels where the layout is custom. No state
 * is kept between the calls, so the layout given for mapping must be the one the dialog was built
 * from.
 */
#include "access/message_dialog.h"

#include <algorithm>

namespace zarvo::access {

std::vector<DialogButton> dialog_buttons(const MessageButtons& buttons) {
  const auto& l = buttons.labels;
  switch (buttons.layout) {
    case ButtonLayout::kOk:
      return {{kButtonOk, {}}};
    case ButtonLayout::kOkCancel:
      return {{kButtonOk, {}}, {kButtonCancel, {}}};
    case ButtonLayout::kYesNo:
      return {{kButtonYes, {}}, {kButtonNo, {}}};
    case ButtonLayout::kYesNoCancel:
      return {{kButtonYes, {}}, {kButtonNo, {}}, {kButtonCancel, {}}};
    case ButtonLayout::kOneLabel:
      // Custom ids must avoid 1, 2, 6 and 7, which outcome_of tests first, and must differ within
      // a layout.
      return {{1000, l[0]}};
    case ButtonLayout::kTwoLabels:
      return {{1000, l[0]}, {1001, l[1]}};
    case ButtonLayout::kThreeLabels:
      return {{1004, l[0]}, {1008, l[1]}, {1001, l[2]}};
  }
  return {{kButtonOk, {}}};
}

MessageResult outcome_of(const MessageButtons& buttons, std::optional<int> pressed) {
  if (!pressed) {
    return MessageResult::cancel();
  }
  switch (*pressed) {
    case kButtonOk:
      return MessageResult::ok();
    case kButtonCancel:
      return MessageResult::cancel();
    case kButtonYes:
      return MessageResult::yes();
    case kButtonNo:
      return MessageResult::no();
    default:
      break;
  }
  const auto shown = dialog_buttons(buttons);
  // With three labels, 1008 finds the second label; an id that is not in the list reads as Cancel.
  const auto custom = std::ranges::find_if(
      shown, [&](const DialogButton& b) { return b.id == *pressed && !b.label.empty(); });
  return custom != shown.end() ? MessageResult::of_label(custom->label) : MessageResult::cancel();
}

MessageResult apply_layout(const MessageButtons& buttons, MessageResult outcome) {
  using Kind = MessageResult::Kind;
  const auto& l = buttons.labels;
  switch (buttons.layout) {
    case ButtonLayout::kOneLabel:
      if (outcome.kind == Kind::kOk) {
        return MessageResult::of_label(l[0]);
      }
      break;
    case ButtonLayout::kTwoLabels:
      if (outcome.kind == Kind::kOk) {
        return MessageResult::of_label(l[0]);
      }
      // Escape in a two-label dialog arrives here as Cancel and leaves as the second label. An
      // outcome that is already a label passes through unchanged.
      if (outcome.kind == Kind::kCancel) {
        return MessageResult::of_label(l[1]);
      }
      break;
    case ButtonLayout::kThreeLabels:
      if (outcome.kind == Kind::kYes) {
        return MessageResult::of_label(l[0]);
      }
      if (outcome.kind == Kind::kNo) {
        return MessageResult::of_label(l[1]);
      }
      if (outcome.kind == Kind::kCancel) {
        return MessageResult::of_label(l[2]);
      }
      break;
    default:
      break;
  }
  return outcome;
}

MessageResult map_result(const MessageButtons& buttons, std::optional<int> pressed) {
  return apply_layout(buttons, outcome_of(buttons, pressed));
}

bool is_yes(const MessageButtons& buttons, const MessageResult& result) {
  using Kind = MessageResult::Kind;
  switch (result.kind) {
    case Kind::kOk:
    case Kind::kYes:
      return true;
    case Kind::kLabel:
      // The first label is recognised by its text. Standard layouts are ruled out first, because
      // their labels are normally empty and mean nothing.
      return buttons.layout != ButtonLayout::kOk && buttons.layout != ButtonLayout::kOkCancel &&
             buttons.layout != ButtonLayout::kYesNo &&
             buttons.layout != ButtonLayout::kYesNoCancel && result.label == buttons.labels[0];
    default:
      return false;
  }
}

}  // namespace zarvo::access
