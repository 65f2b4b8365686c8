#include "shell/webview2/com.hpp"

#include <cstring>

namespace corvena::shell::webview2 {

HRESULT co_task_mem_copy(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    std::memcpy(*out, text.c_str(), bytes);
    return S_OK;
}

}  // namespace corvena::shell::webview2
