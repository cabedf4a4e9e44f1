/*
 * Answers a handler's questions about one raised event, mainly from values stored when the
 * arguments object was made, with strings going out through co_task_copy and plain values through
 * give. Handlers answer back through put_Cancel and put_Handled, whose flags the raising side can
 * read once the handlers have returned. Deferrable counts the deferrals still open and holds the
 * settle callback; Deferral::Complete lowers that count. The callback runs once the count is zero
 * and when_settled has been called, so the raiser calls when_settled after raising.
 */
#include "event_args.h"

#include "record.h"
#include "text.h"

namespace zarvo::standin {

HRESULT WebMessageArgs::get_Source(LPWSTR* source) {
  return co_task_copy(source_, source);
}

HRESULT WebMessageArgs::get_WebMessageAsJson(LPWSTR* json) {
  return co_task_copy(json_, json);
}

HRESULT WebMessageArgs::TryGetWebMessageAsString(LPWSTR* text) {
  if (text == nullptr) {
    return E_POINTER;
  }
  // Tests for presence, not for length: a page that posted an empty string still has a text, and
  // takes the copy below.
  if (!text_) {
    // As documented: a message that is not a string is refused, with no text handed out.
    *text = nullptr;
    return E_INVALIDARG;
  }
  return co_task_copy(*text_, text);
}

HRESULT NavigationStartingArgs::get_Uri(LPWSTR* uri) {
  return co_task_copy(std::wstring_view(uri_), uri);
}
HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* user_initiated) {
  return give(user_initiated_, user_initiated);
}
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* redirected) {
  return give(false, redirected);
}
HRESULT NavigationStartingArgs::get_Cancel(BOOL* cancel) {
  return give(cancel_, cancel);
}
HRESULT NavigationStartingArgs::put_Cancel(BOOL cancel) {
  // BOOL is an int, so any nonzero value counts as true. With several handlers the last write
  // stands.
  cancel_ = cancel != FALSE;
  return S_OK;
}
HRESULT NavigationStartingArgs::get_NavigationId(UINT64* id) {
  return give(id_, id);
}

HRESULT SourceChangedArgs::get_IsNewDocument(BOOL* new_document) {
  return give(new_document_, new_document);
}

HRESULT ContentLoadingArgs::get_IsErrorPage(BOOL* error_page) {
  return give(false, error_page);
}
HRESULT ContentLoadingArgs::get_NavigationId(UINT64* id) {
  return give(id_, id);
}

HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* success) {
  return give(success_, success);
}
HRESULT NavigationCompletedArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) {
  return give(status_, status);
}
HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* id) {
  return give(id_, id);
}

HRESULT ProcessExitedArgs::get_BrowserProcessExitKind(
    COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) {
  return give(kind_, kind);
}
HRESULT ProcessExitedArgs::get_BrowserProcessId(UINT32* id) {
  // The stand-in's "browser" runs in the host's own process.
  return give(static_cast<UINT32>(::GetCurrentProcessId()), id);
}

HRESULT ProcessFailedArgs::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) {
  return give(kind_, kind);
}
HRESULT ProcessFailedArgs::get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* reason) {
  return give(reason_, reason);
}
HRESULT ProcessFailedArgs::get_ExitCode(int* exit_code) {
  return give(exit_code_, exit_code);
}
HRESULT ProcessFailedArgs::get_ProcessDescription(LPWSTR* description) {
  // Empty for the processes the runtime gives no description, which is all of the stand-in's.
  return co_task_copy(std::string_view(), description);
}

// Builds the status from the event kind and the repeat flag; get_KeyEventLParam packs the same
// result, so the two getters agree.
COREWEBVIEW2_PHYSICAL_KEY_STATUS AcceleratorKeyArgs::status() const {
  const bool up = kind_ == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP ||
                  kind_ == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
  status.RepeatCount = 1;
  status.ScanCode = ::MapVirtualKeyW(key_, MAPVK_VK_TO_VSC);
  status.IsExtendedKey = FALSE;
  status.IsMenuKeyDown = FALSE;
  // A key being released was necessarily down before, so up sets this even without a repeat; a
  // first press leaves it FALSE.
  status.WasKeyDown = repeated_ || up ? TRUE : FALSE;
  status.IsKeyReleased = up ? TRUE : FALSE;
  return status;
}
HRESULT AcceleratorKeyArgs::get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) {
  return give(kind_, kind);
}
HRESULT AcceleratorKeyArgs::get_VirtualKey(UINT* key) {
  return give(key_, key);
}
HRESULT AcceleratorKeyArgs::get_KeyEventLParam(INT* lparam) {
  // The window message's LPARAM, laid out as WM_KEYDOWN's.
  const COREWEBVIEW2_PHYSICAL_KEY_STATUS s = status();
  // Repeat count in the low word, scan code from bit 16, previous state in bit 30, release in bit
  // 31. With scan code 0x1E a first press gives 0x001E0001 and its release 0xC01E0001, which is
  // negative as an INT.
  const auto bits = static_cast<UINT32>(s.RepeatCount) | (static_cast<UINT32>(s.ScanCode) << 16) |
                    (s.WasKeyDown ? 1u << 30 : 0u) | (s.IsKeyReleased ? 1u << 31 : 0u);
  return give(static_cast<INT>(bits), lparam);
}
HRESULT AcceleratorKeyArgs::get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status_out) {
  return give(status(), status_out);
}
HRESULT AcceleratorKeyArgs::get_Handled(BOOL* handled) {
  return give(handled_, handled);
}
HRESULT AcceleratorKeyArgs::put_Handled(BOOL handled) {
  handled_ = handled != FALSE;
  return S_OK;
}

// Does not run the callback: the count in Deferrable stays raised and its settle callback never
// runs. After Complete the member is empty and nothing is recorded.
Deferral::~Deferral() {
  if (on_complete_) {
    // The event stays open for good, as it would in the runtime.
    record("deferralReleasedOpen");
  }
}

HRESULT Deferral::Complete() {
  if (!on_complete_) {
    record("deferralCompletedAgain");
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  record("deferralCompleted");
  // Let go of the event before telling it, so that its arguments can go with it.
  const auto done = std::move(on_complete_);
  // A moved-from std::function has no specified content, so it is emptied explicitly; the check
  // above relies on that to refuse a second call.
  on_complete_ = nullptr;
  done();
  return S_OK;
}

HRESULT Deferrable::take(IUnknown* owner, ICoreWebView2Deferral** deferral) {
  if (deferral == nullptr) {
    return E_POINTER;
  }
  // Zero open deferrals alone is not too late: while handlers still run, one may be taken and
  // completed and another taken after it. Once they have returned, a new one is granted as long as
  // another is open.
  if (returned_ && open_ == 0) {
    // Too late: the event has been settled.
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  ++open_;
  record("deferralTaken");
  // The callback captures a bare this, so it depends on this reference to keep the owner, and the
  // Deferrable with it, alive. Complete holds the callback in a local until it returns, which
  // covers the settling too.
  const auto keep = ComPtr<IUnknown>::share(owner);
  return hand_out(make<Deferral>([this, keep] {
                    --open_;
                    settle_if_done();
                  }),
                  deferral);
}

// With no deferral open, settle runs inside this call. With one open, it runs later, inside the
// Complete that brings the count to zero.
void Deferrable::when_settled(std::function<void()> settle) {
  returned_ = true;
  settle_ = std::move(settle);
  settle_if_done();
}

void Deferrable::settle_if_done() {
  if (returned_ && open_ == 0 && settle_) {
    const auto settle = std::move(settle_);
    // Emptied before the call, so that settling happens once even if the callback leads back here.
    settle_ = nullptr;
    settle();
  }
}

}  // namespace zarvo::standin
