#pragma once

// One event of a web view interface: the handlers the host added, each held with a reference
// until the host removes it by its token or the object is closed, and raised in the order they
// were added. Every add and remove is recorded under the event's name.

#include <windows.h>

#include <eventtoken.h>

#include <string>
#include <utility>
#include <vector>

#include "com.h"
#include "record.h"
#include "ui_thread.h"

namespace zarvo::standin {

// Tokens are unique across all events of the process, so a token handed to the wrong remove_
// method is not taken for another handler.
inline INT64 next_event_token() {
  static INT64 last = 0;
  return ++last;
}

template <typename Handler>
class EventSource {
 public:
  // Made on the UI thread, as every object of the stand-in is: its handlers are added there.
  explicit EventSource(std::string name) : name_(std::move(name)), owner_(::GetCurrentThreadId()) {}

  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (const HRESULT hr = on_thread(owner_, "add_" + name_); FAILED(hr)) {
      return hr;
    }
    if (handler == nullptr || token == nullptr) {
      return E_POINTER;
    }
    token->value = next_event_token();
    handlers_.emplace_back(token->value, ComPtr<Handler>::share(handler));
    record("handler", {{"name", name_}});
    return S_OK;
  }

  HRESULT remove(EventRegistrationToken token) {
    if (const HRESULT hr = on_thread(owner_, "remove_" + name_); FAILED(hr)) {
      return hr;
    }
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
      if (it->first == token.value) {
        handlers_.erase(it);
        record("handlerRemoved", {{"name", name_}});
        return S_OK;
      }
    }
    // Not an error for the host; the record tells the test.
    record("unknownToken", {{"name", name_}, {"token", token.value}});
    return S_OK;
  }

  // Calls every handler with the arguments; how many there were. A handler may add or remove
  // handlers meanwhile: the ones present when the event was raised are called, each kept alive
  // for its call.
  template <typename... Args>
  std::size_t raise(Args... args) {
    std::vector<ComPtr<Handler>> now;
    for (const auto& entry : handlers_) {
      now.push_back(entry.second);
    }
    record("raise", {{"name", name_}, {"handlers", now.size()}});
    for (const auto& handler : now) {
      handler->Invoke(args...);
    }
    return now.size();
  }

  std::size_t size() const { return handlers_.size(); }
  // Lets every handler go, as closing the object does.
  void clear() { handlers_.clear(); }

 private:
  std::string name_;
  DWORD owner_;
  std::vector<std::pair<INT64, ComPtr<Handler>>> handlers_;
};

}  // namespace zarvo::standin

// Declares the add_ and remove_ methods of one event of an interface over an EventSource member.
#define ZARVO_STANDIN_EVENT(Name, Handler, source)                                                 \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    return source.add(handler, token);                                                             \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override {                 \
    return source.remove(token);                                                                   \
  }
