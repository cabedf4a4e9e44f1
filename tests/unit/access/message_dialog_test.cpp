/*
 * Checks the two ends of a message dialog: how a request becomes a task dialog configuration, and
 * how the button pressed becomes a result and a yes-or-no answer. The layouts run from plain OK to
 * three custom labels, and the button ids given out in the configuration are the ones map_result
 * must recognise afterwards. Change an id on one side and the other has to follow.
 */
#include <gtest/gtest.h>

#include "access/message_dialog.h"
#include "access/task_dialog.h"

namespace zarvo::access {
namespace {

using R = MessageResult;
// Stands for a dialog dismissed without any button id, which is not the same input as
// kButtonCancel.
const std::optional<int> kEscape = std::nullopt;

TEST(MessageDialogTest, MapsEveryButtonOfEveryLayout) {
  const auto one = MessageButtons::labels_of("Install");
  const auto two = MessageButtons::labels_of("Now", "Later");
  const auto three = MessageButtons::labels_of("A", "B", "C");
  struct Case {
    const char* what;
    MessageButtons buttons;
    std::optional<int> pressed;
    MessageResult result;
    bool yes;
  };
  // Standard layouts turn Escape into cancel, even where no Cancel button is shown. With two or
  // three labels it gives the last label instead: "Later" for two, "C" for three. One label has no
  // second choice to fall back on, so Escape stays cancel there.
  const Case cases[] = {
      {"ok: OK", MessageButtons::ok(), kButtonOk, R::ok(), true},
      {"ok: Escape", MessageButtons::ok(), kEscape, R::cancel(), false},
      {"ok/cancel: OK", MessageButtons::ok_cancel(), kButtonOk, R::ok(), true},
      {"ok/cancel: Cancel", MessageButtons::ok_cancel(), kButtonCancel, R::cancel(), false},
      {"ok/cancel: Escape", MessageButtons::ok_cancel(), kEscape, R::cancel(), false},
      {"yes/no: Yes", MessageButtons::yes_no(), kButtonYes, R::yes(), true},
      {"yes/no: No", MessageButtons::yes_no(), kButtonNo, R::no(), false},
      {"yes/no: Escape", MessageButtons::yes_no(), kEscape, R::cancel(), false},
      {"yes/no/cancel: Yes", MessageButtons::yes_no_cancel(), kButtonYes, R::yes(), true},
      {"yes/no/cancel: No", MessageButtons::yes_no_cancel(), kButtonNo, R::no(), false},
      {"yes/no/cancel: Cancel", MessageButtons::yes_no_cancel(), kButtonCancel, R::cancel(), false},
      {"yes/no/cancel: Escape", MessageButtons::yes_no_cancel(), kEscape, R::cancel(), false},
      {"one label: button", one, 1000, R::of_label("Install"), true},
      {"one label: OK", one, kButtonOk, R::of_label("Install"), true},
      {"one label: Escape", one, kEscape, R::cancel(), false},
      {"two labels: first", two, 1000, R::of_label("Now"), true},
      {"two labels: second", two, 1001, R::of_label("Later"), false},
      {"two labels: OK", two, kButtonOk, R::of_label("Now"), true},
      {"two labels: Cancel", two, kButtonCancel, R::of_label("Later"), false},
      {"two labels: Escape", two, kEscape, R::of_label("Later"), false},
      {"three labels: first", three, 1004, R::of_label("A"), true},
      {"three labels: second", three, 1008, R::of_label("B"), false},
      {"three labels: third", three, 1001, R::of_label("C"), false},
      {"three labels: Yes", three, kButtonYes, R::of_label("A"), true},
      {"three labels: No", three, kButtonNo, R::of_label("B"), false},
      {"three labels: Escape", three, kEscape, R::of_label("C"), false},
      {"three labels: an id of another layout", three, 1000, R::of_label("C"), false},
  };
  for (const auto& c : cases) {
    // Standard ids are accepted in label layouts too: OK stands for the first of two labels, and
    // Yes and No for the first and second of three. Id 1000 belongs to the shorter layouts, so
    // with three labels it falls to the last one and never reads as consent.
    const MessageResult got = map_result(c.buttons, c.pressed);
    EXPECT_EQ(got, c.result) << c.what;
    // Consent is judged from the mapped result, not from the button id, so a slip in the mapping
    // would surface here as well.
    EXPECT_EQ(is_yes(c.buttons, got), c.yes) << c.what;
  }
}

TEST(MessageDialogTest, TheFirstStepKeepsStandardOutcomes) {
  const auto two = MessageButtons::labels_of("Now", "Later");
  // outcome_of still reports cancel here, whereas map_result gives "Later" for the same input.
  // Putting the last label in place of cancel is therefore not the job of outcome_of, and in a
  // standard layout apply_layout leaves cancel alone.
  EXPECT_EQ(outcome_of(two, kEscape), R::cancel());
  EXPECT_EQ(outcome_of(two, 1001), R::of_label("Later"));
  EXPECT_EQ(apply_layout(MessageButtons::ok_cancel(), R::cancel()), R::cancel());
}

TEST(MessageDialogTest, YesFormReadsOnlyTheFirstLabelAsConsent) {
  const auto two = MessageButtons::labels_of("Now", "Later");
  // Consent needs the exact first label, "Now"; an unknown text counts as no.
  EXPECT_FALSE(is_yes(two, R::of_label("Something else")));
  // In the OK layout only the ok result is consent, so a label result is refused.
  EXPECT_FALSE(is_yes(MessageButtons::ok(), R::of_label("")));
}

TEST(TaskDialogTest, ConfiguresTheDialogForEachLayoutAndKind) {
  using C = TaskDialogConfig;
  using B = C::Button;
  struct Case {
    const char* what;
    MessageKind kind;
    MessageButtons buttons;
    // Follows the message kind alone, while the three fields below follow the button layout.
    std::uint16_t icon;
    std::uint32_t common;
    std::vector<B> custom;
    // The affirmative button is the default in each layout: 1 for OK, 6 for Yes, otherwise the id
    // of the first label.
    int default_button;
  };
  // A layout uses either the common button bits or custom buttons, so label layouts have a common
  // value of 0. Three labels take ids 1004, 1008 and 1001 in that order; the ids do not rise with
  // position, so they must not be worked out from the index.
  const Case cases[] = {
      {"ok", MessageKind::kInfo, MessageButtons::ok(), C::kInformationIcon, C::kOkButton, {}, 1},
      {"ok/cancel",
       MessageKind::kWarning,
       MessageButtons::ok_cancel(),
       C::kWarningIcon,
       C::kOkButton | C::kCancelButton,
       {},
       1},
      {"yes/no",
       MessageKind::kError,
       MessageButtons::yes_no(),
       C::kErrorIcon,
       C::kYesButton | C::kNoButton,
       {},
       6},
      {"yes/no/cancel",
       MessageKind::kInfo,
       MessageButtons::yes_no_cancel(),
       C::kInformationIcon,
       C::kYesButton | C::kNoButton | C::kCancelButton,
       {},
       6},
      {"one label",
       MessageKind::kInfo,
       MessageButtons::labels_of("하나"),
       C::kInformationIcon,
       0,
       {B{1000, u"하나"}},
       1000},
      {"two labels",
       MessageKind::kInfo,
       MessageButtons::labels_of("예", "아니오"),
       C::kInformationIcon,
       0,
       {B{1000, u"예"}, B{1001, u"아니오"}},
       1000},
      {"three labels",
       MessageKind::kInfo,
       MessageButtons::labels_of("a", "b", "c"),
       C::kInformationIcon,
       0,
       {B{1004, u"a"}, B{1008, u"b"}, B{1001, u"c"}},
       1004},
  };
  for (const auto& c : cases) {
    // No title is given, so the fallback passed to task_dialog_config has to appear as the title.
    const MessageRequest request{std::nullopt, "line one\nline two", c.kind, c.buttons, {}};
    const TaskDialogConfig config = task_dialog_config(request, "ZARVO TV");
    EXPECT_EQ(config.struct_size, 160u) << c.what;
    EXPECT_EQ(config.flags, 0x1000008u) << c.what;
    EXPECT_EQ(config.owner, 0u) << c.what;
    // Request texts are UTF-8 and the configuration holds UTF-16; the Korean labels above would
    // expose a byte-by-byte conversion.
    EXPECT_EQ(config.title, u"ZARVO TV") << c.what;
    EXPECT_EQ(config.content, u"line one\nline two") << c.what;
    EXPECT_TRUE(config.main_instruction.empty()) << c.what;
    EXPECT_EQ(config.main_icon, c.icon) << c.what;
    EXPECT_EQ(config.common_buttons, c.common) << c.what;
    EXPECT_EQ(config.buttons, c.custom) << c.what;
    EXPECT_EQ(config.default_button, c.default_button) << c.what;
    EXPECT_EQ(config.width, 0u) << c.what;
  }
}

TEST(TaskDialogTest, TakesTheRequestTitleAndOwner) {
  const MessageRequest request{"업데이트", "x", MessageKind::kInfo, MessageButtons::ok(), "main"};
  // The owner comes from the handle argument, 0x1234, not from the label "main" in the request.
  // Without that argument the previous test sees 0.
  const TaskDialogConfig config = task_dialog_config(request, "ZARVO TV", 0x1234);
  EXPECT_EQ(config.title, u"업데이트");
  EXPECT_EQ(config.owner, 0x1234u);
}

}  // namespace
}  // namespace zarvo::access
