#pragma once
// Owning pointers for GObject and GLib values.

#include <glib-object.h>

#include <memory>

namespace corvena::shell::webkitgtk {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace corvena::shell::webkitgtk
