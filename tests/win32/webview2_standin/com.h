#pragma once

// The little of COM the stand-in needs, since mingw-w64 has no WRL: an owning pointer, and the
// reference count and QueryInterface shared by every class of the stand-in.

#include <windows.h>

#include <atomic>
#include <utility>

namespace zarvo::standin {

// Owns one reference to a COM object.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // A raw interface pointer is shared, never taken over: adopt() takes one over.
  ComPtr(T* p) : p_(p) {
    if (p_ != nullptr) {
      p_->AddRef();
    }
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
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

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // For out-parameters: releases what is held and hands out the slot.
  T** put() {
    reset();
    return &p_;
  }
  // Hands the reference over to the caller, for out-parameters of the stand-in's own methods.
  T* detach() { return std::exchange(p_, nullptr); }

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

}  // namespace zarvo::standin
