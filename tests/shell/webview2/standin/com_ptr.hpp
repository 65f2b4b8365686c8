#pragma once

#include <cstddef>
#include <utility>

namespace corvena::standin {

// Holds one reference to a COM object. (mingw-w64's WRL ComPtr::Attach takes a reference of
// its own, unlike Microsoft's, so it is not used.)
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a reference of its own.
    ComPtr(T* object) : object_(object) { add_ref(); }
    ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U>& other) : ComPtr(other.Get()) {}
    template <class U>
    ComPtr(ComPtr<U>&& other) noexcept : object_(other.Detach()) {}
    ~ComPtr() { release(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    // Takes over the reference that `object` comes with.
    static ComPtr adopt(T* object) {
        ComPtr result;
        result.object_ = object;
        return result;
    }
    // Gives up the reference without releasing it.
    T* Detach() { return std::exchange(object_, nullptr); }
    // For out-parameters: drops the current object first.
    T** put() {
        release();
        return &object_;
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(std::nullptr_t) const { return object_ == nullptr; }

  private:
    void add_ref() {
        if (object_) object_->AddRef();
    }
    void release() {
        if (T* object = std::exchange(object_, nullptr)) object->Release();
    }

    T* object_ = nullptr;
};

}  // namespace corvena::standin
