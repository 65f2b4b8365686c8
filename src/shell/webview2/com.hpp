#pragma once
// Owning references to COM objects, strings the engine allocates, event registrations that remove
// themselves, and handler objects made from functions.

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "os/win32/wide_text.hpp"
#include "shell/webview2/win32.hpp"

namespace corvena::shell::webview2 {

// One reference to a COM object: released when it goes.
template <typename T>
class ComPtr {
  public:
    ComPtr() = default;
    // Takes a reference of its own.
    explicit ComPtr(T* object) : object_(object) {
        if (object_) object_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (auto* object = std::exchange(object_, nullptr)) object->Release();
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // For out parameters: releases what it held.
    T** put() {
        reset();
        return &object_;
    }

    // The same object as `U`, or an empty pointer when it is not one.
    template <typename U>
    ComPtr<U> query(const IID& iid) const {
        ComPtr<U> result;
        if (object_) object_->QueryInterface(iid, reinterpret_cast<void**>(result.put()));
        return result;
    }

  private:
    T* object_ = nullptr;
};

// A string that the engine allocated with CoTaskMemAlloc.
class CoTaskMemString {
  public:
    CoTaskMemString() = default;
    CoTaskMemString(const CoTaskMemString&) = delete;
    CoTaskMemString& operator=(const CoTaskMemString&) = delete;
    ~CoTaskMemString() { ::CoTaskMemFree(text_); }

    LPWSTR* put() {
        ::CoTaskMemFree(std::exchange(text_, nullptr));
        return &text_;
    }
    bool empty() const { return !text_ || !*text_; }
    std::string utf8() const { return text_ ? os::to_utf8(text_) : std::string(); }

  private:
    LPWSTR text_ = nullptr;
};

// A copy of `text` in CoTaskMemAlloc memory, as the engine expects string out parameters.
HRESULT co_task_mem_copy(const std::wstring& text, LPWSTR* out);

// An event handler registered with the engine; removed when it goes.
class EventRegistration {
  public:
    using Remove = std::function<void(EventRegistrationToken)>;

    EventRegistration() = default;
    EventRegistration(EventRegistrationToken token, Remove remove)
        : token_(token), remove_(std::move(remove)) {}
    EventRegistration(EventRegistration&& other) noexcept
        : token_(other.token_), remove_(std::exchange(other.remove_, nullptr)) {}
    EventRegistration& operator=(EventRegistration&& other) noexcept {
        if (this != &other) {
            reset();
            token_ = other.token_;
            remove_ = std::exchange(other.remove_, nullptr);
        }
        return *this;
    }
    ~EventRegistration() { reset(); }

    void reset() {
        if (auto remove = std::exchange(remove_, nullptr)) remove(token_);
    }

  private:
    EventRegistrationToken token_{};
    Remove remove_;
};

static_assert(sizeof(EventRegistrationToken) == 8);

// The reference count and IUnknown of an object that implements the one interface `Interface`.
template <typename Interface>
class ComObject : public Interface {
  public:
    explicit ComObject(const IID& iid) : iid_(iid) {}
    virtual ~ComObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

  private:
    const IID& iid_;
    std::atomic<ULONG> references_{1};
};

template <typename Interface, typename Invoke = decltype(&Interface::Invoke)>
class Handler;

// A completion or event handler that calls a function; the engine holds it for as long as it
// wants. Made with one reference, which a ComPtr adopts (make_handler).
template <typename Interface, typename Class, typename... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Class::*)(Args...)> final
    : public ComObject<Interface> {
  public:
    using Function = std::function<HRESULT(Args...)>;
    Handler(const IID& iid, Function function)
        : ComObject<Interface>(iid), function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        return function_ ? function_(args...) : S_OK;
    }

  private:
    Function function_;
};

template <typename Interface, typename Function>
ComPtr<Interface> make_handler(const IID& iid, Function&& function) {
    auto* handler = new Handler<Interface>(iid, std::forward<Function>(function));
    ComPtr<Interface> owned(handler);
    handler->Release();  // the ComPtr's reference is the only one
    return owned;
}

}  // namespace corvena::shell::webview2
