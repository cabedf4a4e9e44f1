#pragma once

// The little of COM the web view host needs: an owning pointer, strings the callee allocates, the
// reference count and QueryInterface of its own objects, and completion and event handlers made
// from lambdas. mingw-w64 has no WRL, and its headers know no `__uuidof` for the web view's
// interfaces, so every query names its IID constant.

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/win32/text.h"

namespace zarvo::shell::win32 {

// Owns one reference to a COM object.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : ComPtr(share(other.p_)) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already holds.
  static ComPtr adopt(T* p) {
    ComPtr out;
    out.p_ = p;
    return out;
  }
  // Takes a reference of its own to an object the caller only lends, as an argument of a call.
  static ComPtr share(T* p) {
    if (p != nullptr) {
      p->AddRef();
    }
    return adopt(p);
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // For out-parameters: releases what is held and hands out the slot.
  T** put() {
    reset();
    return &p_;
  }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) {
      p->Release();
    }
  }

  // The object's other interface, or null when it has none.
  template <typename U>
  ComPtr<U> query(const IID& iid) const {
    ComPtr<U> out;
    if (p_ != nullptr) {
      p_->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
    }
    return out;
  }

 private:
  T* p_ = nullptr;
};

// A string the callee allocated with CoTaskMemAlloc.
struct CoTaskMemDeleter {
  void operator()(wchar_t* p) const { ::CoTaskMemFree(p); }
};
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemDeleter>;

// The text a getter hands out in a string of its allocation; empty when the call failed.
template <typename Getter>
std::string text_of(Getter get) {
  wchar_t* raw = nullptr;
  const HRESULT hr = get(&raw);
  CoTaskString owned(raw);
  return SUCCEEDED(hr) && owned ? base::win32::narrow(owned.get()) : std::string();
}

// A copy of `text` that the caller frees with CoTaskMemFree, as COM getters hand out strings.
wchar_t* co_task_copy(const std::wstring& text);

// A failed call in words: the system's text for the code and the code itself.
std::string hresult_text(HRESULT hr);

// One interface a COM object implements, with the IID that names it: mingw's headers give these
// interfaces no `__uuidof`.
template <typename I, const IID& kIid>
struct Implements {
  using Interface = I;
  static constexpr const IID& iid = kIid;
};

// The reference count and QueryInterface of a COM object of this program's, which implements the
// interfaces named (each an Implements<>); the first answers for IUnknown as well. The runtime may
// take and let go of references on threads of its own, hence the atomic count.
template <typename... Interfaces>
class ComObject : public Interfaces::Interface... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<typename First<Interfaces...>::Interface*>(this);
    } else {
      static_cast<void>(((IsEqualIID(iid, Interfaces::iid) &&
                          (*out = static_cast<typename Interfaces::Interface*>(this))) ||
                         ...));
    }
    if (*out == nullptr) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

 protected:
  ComObject() = default;
  // The object goes through this class when its last reference does.
  virtual ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

 private:
  template <typename Head, typename...>
  struct First {
    using Interface = typename Head::Interface;
  };

  std::atomic<ULONG> references_{1};
};

// A handler object with the one Invoke method of `Interface`, which calls a function. Completion
// and event handlers of the web view all have this shape.
template <typename Interface, const IID& kIid, typename Signature = decltype(&Interface::Invoke)>
class Callback;

template <typename Interface, const IID& kIid, typename Owner, typename... Args>
class Callback<Interface, kIid, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> final
    : public ComObject<Implements<Interface, kIid>> {
 public:
  using Function = std::function<HRESULT(Args...)>;

  static ComPtr<Interface> make(Function function) {
    return ComPtr<Interface>::adopt(new Callback(std::move(function)));
  }

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  explicit Callback(Function function) : function_(std::move(function)) {}
  Function function_;
};

}  // namespace zarvo::shell::win32
