#pragma once

#include "com_ptr.hpp"
#include "live_objects.hpp"
#include "log.hpp"
#include "text.hpp"
#include "thread_check.hpp"

#include <objbase.h>
#include <windows.h>

#include <initializer_list>
#include <utility>

namespace corvena::standin {

// Reference counting, QueryInterface and the live count of one engine object that implements
// `Interface` and its parents (one chain of versions). The count starts at one: see make().
template <class Interface, Kind kind>
class ComObject : public Interface {
  public:
    ComObject() { object_created(kind); }
    virtual ~ComObject() { object_destroyed(kind); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        check_thread("QueryInterface", kind_name(kind));
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || answers(iid)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        log({{"event", "query_refused"}, {"kind", kind_name(kind)}, {"iid", guid_text(iid)}});
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        check_thread("AddRef", kind_name(kind));
        return ++references_;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        check_thread("Release", kind_name(kind));
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    // The interface identifiers besides IUnknown that QueryInterface answers.
    virtual bool answers(REFIID iid) const = 0;

    static bool one_of(REFIID iid, std::initializer_list<const IID*> known) {
        for (const IID* candidate : known) {
            if (IsEqualIID(iid, *candidate)) return true;
        }
        return false;
    }

    // A method the app has no business calling.
    static HRESULT unexpected(const char* method) {
        check_thread(method);
        log({{"call", method}, {"unexpected", true}});
        return E_NOTIMPL;
    }

  private:
    ULONG references_ = 1;
};

template <class Object, class... Arguments>
ComPtr<Object> make(Arguments&&... arguments) {
    return ComPtr<Object>::adopt(new Object(std::forward<Arguments>(arguments)...));
}

}  // namespace corvena::standin

// Declares (and defines) a method the app never calls: it logs the call and answers E_NOTIMPL.
// The parameter list holds types only.
#define STANDIN_UNEXPECTED(method, ...)                      \
    HRESULT STDMETHODCALLTYPE method(__VA_ARGS__) override { \
        return unexpected(#method);                          \
    }
