#include "access/native_dialog.h"

#include <future>
#include <memory>
#include <thread>

#include "base/fatal.h"

namespace zarvo::access {
namespace {

// Dynamic initialisation runs on the process's first thread, before main().
const std::thread::id g_main_thread = std::this_thread::get_id();

// The sending end of a one-shot channel. If it is dropped unsent (the dialog never ran to an
// end), the receiver gets Cancel rather than waiting forever.
class OneShot {
 public:
  explicit OneShot(std::promise<MessageResult> promise) : promise_(std::move(promise)) {}
  OneShot(const OneShot&) = delete;
  OneShot& operator=(const OneShot&) = delete;
  ~OneShot() {
    if (!sent_) {
      promise_.set_value(MessageResult::cancel());
    }
  }
  void send(MessageResult result) {
    if (!sent_) {
      sent_ = true;
      promise_.set_value(std::move(result));
    }
  }

 private:
  std::promise<MessageResult> promise_;
  bool sent_ = false;
};

}  // namespace

bool on_main_thread() {
  return std::this_thread::get_id() == g_main_thread;
}

bool ask_message_dialog(const shell::AppHandle& app, MessageRequest request) {
  if (on_main_thread()) {
    base::fatal("the blocking message dialog was called on the main thread, which runs it");
  }
  std::promise<MessageResult> promise;
  auto answer = promise.get_future();
  auto sender = std::make_shared<OneShot>(std::move(promise));
  const MessageButtons buttons = request.buttons;
  show_message_dialog(app, std::move(request),
                      [sender](MessageResult result) { sender->send(std::move(result)); });
  sender.reset();
  return is_yes(buttons, answer.get());
}

}  // namespace zarvo::access
