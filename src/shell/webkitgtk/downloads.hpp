#pragma once
// Downloads in the web engine, none of which writes or deletes a file without the user:
//   - a download that `view()` did not start is cancelled;
//   - every other one asks where to save it, in the system's save dialog over `dialog_parent()`
//     (one dialog at a time, in the order the downloads asked, and at most MAX_WAITING_DOWNLOADS
//     waiting beyond the one asked about: more are cancelled unasked; the dialog stays over the
//     window without holding it, so that the window can always be closed), starting in the user's
//     Downloads
//     folder (else the home folder) with the suggested name cleaned by clean_download_name; the
//     dialog confirms before a file is replaced, and cancelling it cancels the download;
//   - the download is written to a hidden temporary file beside the chosen one
//     (temporary_download_name) and renamed over it only when complete; a file that appeared
//     there after the user chose the name is not replaced. A download that fails removes its
//     temporary file and nothing else; when the view goes, its downloads end the same way;
//   - a download that ends complete or fails (other than by the user's cancel) says so, naming
//     the file, in a short message at the bottom of the window (download_saved_text,
//     download_failed_text), which goes after DOWNLOAD_MESSAGE_SECONDS.
// Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace corvena::shell::webkitgtk {

inline constexpr unsigned DOWNLOAD_MESSAGE_SECONDS = 10;

// Handles the downloads of `context` as above for as long as the context lives. Call once, after
// the context exists and before it loads its first page.
void install_downloads(WebKitWebContext* context, std::function<WebKitWebView*()> view,
                       std::function<GtkWindow*()> dialog_parent);

// The text of the download message that the window shows now, if any.
std::optional<std::string> shown_download_message(WebKitWebContext* context);

}  // namespace corvena::shell::webkitgtk
