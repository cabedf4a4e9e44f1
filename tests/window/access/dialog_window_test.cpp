/*
 * Puts real GTK message dialogs on an X display and checks the answer given for a key press, a
 * button click, a destroyed window and a worker thread's blocking call. A PageHost shared by the
 * suite supplies the parent window. The tests that show a dialog run the main loop until it is
 * mapped, act on it, then run the loop again until the answer arrives. The death test shows no
 * dialog: it expects the process to end.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "access/native_dialog.h"
#include "page_host.h"

// From gdk/gdkx.h, whose X11 macros clash with the test framework.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace zarvo::access::testing {
namespace {

// Walks GTK's own list of toplevels, since the dialog call hands back no widget. Gives null while
// no message dialog is mapped, and the last one listed if there are several. The list is freed but
// its widgets stay GTK's.
GtkMessageDialog* dialog_on_screen() {
  GtkMessageDialog* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) {
      found = GTK_MESSAGE_DIALOG(item->data);
    }
  }
  g_list_free(toplevels);
  return found;
}

// The dialog must already be realized, because a widget has no GdkWindow before that. The decimal
// X id is what the import and xdotool commands take.
std::string window_id(GtkMessageDialog* dialog) {
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(dialog))));
}

MessageRequest update_prompt() {
  return MessageRequest{
      "ZARVO TV 업데이트", "새 버전 1.15.0 이(가) 있습니다.\n지금 설치하시겠습니까?",
      MessageKind::kInfo, MessageButtons::labels_of("지금 설치", "나중에"), "main"};
}

class MessageDialogTest : public ::testing::Test {
 protected:
  // Runs once per suite, so the tests of a suite share one window and web view.
  static void SetUpTestSuite() { host_ = new PageHost(); }
  static PageHost* host_;
};
PageHost* MessageDialogTest::host_ = nullptr;

TEST_F(MessageDialogTest, EscapeOnTheTwoLabelLayoutGivesTheSecondLabel) {
  std::optional<MessageResult> result;
  show_message_dialog(host_->handle(), update_prompt(),
                      [&result](MessageResult r) { result = std::move(r); });
  ASSERT_TRUE(run_until([] { return dialog_on_screen() != nullptr; }));
  GtkMessageDialog* dialog = dialog_on_screen();
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "ZARVO TV 업데이트");
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_NE(gtk_window_get_transient_for(GTK_WINDOW(dialog)), nullptr);
  run_for(800);  // let it paint

  const std::string shot = std::string(ZARVO_SCREENSHOT_DIR) + "/message-dialog-two-labels.png";
  // Clears a picture left by an earlier run, so the size check below measures the one taken now.
  std::filesystem::remove(shot);
  const std::string id = window_id(dialog);
  ASSERT_EQ(std::system(("import -window " + id + " '" + shot + "'").c_str()), 0);
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);

  // A real key press into the dialog.
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " + id + " key Escape").c_str()), 0);
  ASSERT_TRUE(run_until([&result] { return result.has_value(); }, 10000));
  EXPECT_EQ(*result, MessageResult::of_label("나중에"));
  EXPECT_FALSE(is_yes(update_prompt().buttons, *result));
  EXPECT_TRUE(run_until([] { return dialog_on_screen() == nullptr; }));
}

TEST_F(MessageDialogTest, TheFirstButtonGivesTheFirstLabel) {
  std::optional<MessageResult> result;
  show_message_dialog(host_->handle(), update_prompt(),
                      [&result](MessageResult r) { result = std::move(r); });
  ASSERT_TRUE(run_until([] { return dialog_on_screen() != nullptr; }));
  // Response id 1000 belongs to the first label, which the label check below confirms.
  GtkWidget* first = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog_on_screen()), 1000);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(first)), "지금 설치");
  // Focus depends on the window manager having activated the dialog, so being the default button
  // is accepted as well.
  EXPECT_TRUE(gtk_widget_has_focus(first) || gtk_widget_has_default(first));
  gtk_button_clicked(GTK_BUTTON(first));
  ASSERT_TRUE(run_until([&result] { return result.has_value(); }, 10000));
  EXPECT_EQ(*result, MessageResult::of_label("지금 설치"));
  EXPECT_TRUE(is_yes(update_prompt().buttons, *result));
}

TEST_F(MessageDialogTest, TheBlockingFormWaitsOnAWorkerThread) {
  std::atomic<int> answer = -1;
  // The worker blocks inside the call while this thread keeps running the loop that shows the
  // dialog and handles the click. Joining before the answer is in would stop that loop and leave
  // both threads waiting.
  std::thread worker([&answer] { answer = ask_message_dialog(host_->handle(), update_prompt()); });
  ASSERT_TRUE(run_until([] { return dialog_on_screen() != nullptr; }));
  gtk_button_clicked(
      GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog_on_screen()), 1000)));
  run_until([&answer] { return answer != -1; }, 10000);
  worker.join();
  EXPECT_EQ(answer, 1);
}

TEST_F(MessageDialogTest, TheDefaultTitleIsTheApplicationName) {
  std::optional<MessageResult> result;
  MessageRequest request = update_prompt();
  request.title.reset();
  request.buttons = MessageButtons::labels_of("확인");
  show_message_dialog(host_->handle(), request, [&result](MessageResult r) { result = r; });
  ASSERT_TRUE(run_until([] { return dialog_on_screen() != nullptr; }));
  GtkMessageDialog* dialog = dialog_on_screen();
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))),
            host_->handle().config().product_name);
  gtk_widget_destroy(GTK_WIDGET(dialog));  // gone without an answer: reads as Escape
  ASSERT_TRUE(run_until([&result] { return result.has_value(); }, 10000));
  EXPECT_EQ(*result, MessageResult::cancel());
}

using MessageDialogDeathTest = MessageDialogTest;

TEST_F(MessageDialogDeathTest, TheBlockingFormOnTheMainThreadIsFatal) {
  // The threadsafe style starts the test binary afresh for the child instead of only forking this
  // process, which already has threads. The null handle has no state behind it, so the expected
  // message has to come from the thread check.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH((void)ask_message_dialog(shell::AppHandle(nullptr), update_prompt()),
               "blocking message dialog was called on the main thread");
}

}  // namespace
}  // namespace zarvo::access::testing
