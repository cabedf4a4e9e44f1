#pragma once

// The little of COM the stand-in needs beyond the client's owning pointer: the reference count and
// QueryInterface shared by every class of the stand-in. The stand-in plays the runtime, so its
// objects answer as the runtime's do (every interface of the chain the SDK's header gives them)
// with a template of their own rather than the client's ComObject, whose assumptions are the very
// thing the stand-in tests. Only the owning pointer's template is taken from the client, so the
// runtime links nothing of the client's.

#include <windows.h>

#include <atomic>
#include <type_traits>
#include <utility>

#include "shell/win32/com.h"

namespace zarvo::standin {

using shell::win32::ComPtr;

// The reference count and QueryInterface of one stand-in class. `Stubs` is a generated class that
// derives from the most derived interface the class implements, answers E_NOTIMPL for every
// method of it and its bases, and knows the IIDs of that chain: nothing else is answered.
template <typename Stubs>
class ComObject : public Stubs {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    if (iid == __uuidof(IUnknown) || Stubs::answers(iid)) {
      *out = static_cast<typename Stubs::Top*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

 private:
  std::atomic<ULONG> refs_{1};
};

// A new object of a stand-in class, holding its first reference.
template <typename T, typename... Args>
ComPtr<T> make(Args&&... args) {
  return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

// Hands an interface out through an out-parameter, with the reference the caller then owns.
template <typename T, typename U>
HRESULT hand_out(const ComPtr<U>& object, T** out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = object.get();
  if (*out != nullptr) {
    (*out)->AddRef();
  }
  return S_OK;
}

// Hands a value out through an out-parameter, as a getter does; the value takes the parameter's
// type, so that a bool is handed out as TRUE or FALSE.
template <typename T>
HRESULT give(std::type_identity_t<T> value, T* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = value;
  return S_OK;
}

}  // namespace zarvo::standin
