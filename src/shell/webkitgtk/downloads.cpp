#include "shell/webkitgtk/downloads.hpp"

#include <algorithm>
#include <deque>
#include <expected>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/download_files.hpp"
#include "shell/download_names.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"

namespace corvena::shell::webkitgtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDownloadsKey = "corvena-downloads";
constexpr const char* kEntryKey = "corvena-download";
// The engine writes a download to its destination with this added until it is complete.
constexpr std::string_view kEngineSuffix = ".wkdownload";

// What the shell knows of one download that it handles, kept on the download object.
struct Entry {
    std::string name;        // the name offered, then the chosen file's name, for messages
    fs::path chosen;         // the file the user chose
    fs::path temporary;      // the file the engine writes to, beside `chosen`
    bool replaces = false;   // a file was at `chosen` when the user chose it (and agreed)
    bool cancelled = false;  // cancelled by the shell; anything to say has been said
    bool failed = false;
};

Entry& entry_of(WebKitDownload* download) {
    return *static_cast<Entry*>(g_object_get_data(G_OBJECT(download), kEntryKey));
}

GObjectPtr<WebKitDownload> hold(WebKitDownload* download) {
    return GObjectPtr<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(download)));
}

// A file or folder name as the user reads it (UTF-8 whatever the file name encoding).
std::string display_name(const fs::path& path) {
    GCharPtr name(g_filename_display_basename(path.c_str()));
    return name.get();
}

fs::path start_folder() {
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::error_code error;
    if (downloads && fs::is_directory(downloads, error)) return downloads;
    return g_get_home_dir();
}

// Six letters or digits, for a temporary file's name.
std::string unique_part() {
    static constexpr std::string_view kSymbols =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string unique;
    for (int i = 0; i < 6; ++i) {
        unique += kSymbols[static_cast<std::size_t>(
            g_random_int_range(0, static_cast<gint32>(kSymbols.size())))];
    }
    return unique;
}

void remove_temporary(const Entry& entry) {
    std::error_code ignored;
    if (!entry.temporary.empty()) fs::remove(entry.temporary, ignored);
}

// A short text at the bottom of a web view, in a popover that takes no input and goes by itself.
class WindowMessage {
  public:
    WindowMessage() = default;
    WindowMessage(const WindowMessage&) = delete;
    WindowMessage& operator=(const WindowMessage&) = delete;
    ~WindowMessage() {
        if (timeout_) g_source_remove(timeout_);
        if (popover_) g_signal_handlers_disconnect_by_data(popover_, &popover_);
    }

    void show(WebKitWebView* view, const std::string& text) {
        if (!view) return;
        if (popover_ && gtk_popover_get_relative_to(GTK_POPOVER(popover_)) != GTK_WIDGET(view)) {
            gtk_widget_destroy(popover_);
        }
        if (!popover_) create(view);
        gtk_label_set_text(GTK_LABEL(label_), text.c_str());
        GtkAllocation area;
        gtk_widget_get_allocation(GTK_WIDGET(view), &area);
        const GdkRectangle bottom{area.width / 2, std::max(area.height - 16, 0), 1, 1};
        gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &bottom);
        gtk_popover_popup(GTK_POPOVER(popover_));
        if (timeout_) g_source_remove(timeout_);
        timeout_ = g_timeout_add_seconds(DOWNLOAD_MESSAGE_SECONDS, on_timeout, this);
    }

    std::optional<std::string> shown() const {
        if (!popover_ || !gtk_widget_get_mapped(popover_)) return std::nullopt;
        return std::string(gtk_label_get_text(GTK_LABEL(label_)));
    }

  private:
    // The popover belongs to the view and goes with it.
    void create(WebKitWebView* view) {
        popover_ = gtk_popover_new(GTK_WIDGET(view));
        g_signal_connect(popover_, "destroy", G_CALLBACK(gtk_widget_destroyed), &popover_);
        gtk_popover_set_modal(GTK_POPOVER(popover_), FALSE);
        gtk_popover_set_position(GTK_POPOVER(popover_), GTK_POS_TOP);
        label_ = gtk_label_new(nullptr);
        gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
        // A long file name without spaces wraps too, inside the window.
        gtk_label_set_line_wrap_mode(GTK_LABEL(label_), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_max_width_chars(GTK_LABEL(label_), 60);
        for (auto* set_margin : {gtk_widget_set_margin_start, gtk_widget_set_margin_end,
                                 gtk_widget_set_margin_top, gtk_widget_set_margin_bottom}) {
            set_margin(label_, 8);
        }
        gtk_container_add(GTK_CONTAINER(popover_), label_);
        gtk_widget_show(label_);
    }

    static gboolean on_timeout(gpointer data) {
        auto* self = static_cast<WindowMessage*>(data);
        self->timeout_ = 0;
        if (self->popover_) gtk_popover_popdown(GTK_POPOVER(self->popover_));
        return G_SOURCE_REMOVE;
    }

    GtkWidget* popover_ = nullptr;  // cleared when the popover goes
    GtkWidget* label_ = nullptr;    // inside the popover
    guint timeout_ = 0;
};

class Downloads {
  public:
    Downloads(std::function<WebKitWebView*()> view, std::function<GtkWindow*()> dialog_parent)
        : view_(std::move(view)), dialog_parent_(std::move(dialog_parent)) {}
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;
    ~Downloads() {
        close_dialog();
        if (watched_view_) g_signal_handlers_disconnect_by_data(watched_view_, this);
    }

    std::optional<std::string> shown_message() const { return message_.shown(); }

    static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
        auto* self = static_cast<Downloads*>(data);
        WebKitWebView* view = webkit_download_get_web_view(download);
        if (!view || view != self->view_()) {
            // Should the engine still ask for a destination, the answer is no.
            g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_refused),
                             nullptr);
            webkit_download_cancel(download);
            return;
        }
        g_object_set_data_full(G_OBJECT(download), kEntryKey, new Entry,
                               [](gpointer entry) { delete static_cast<Entry*>(entry); });
        g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
        g_signal_connect(download, "failed", G_CALLBACK(on_failed), self);
        g_signal_connect(download, "finished", G_CALLBACK(on_finished), self);
        if (view != self->watched_view_) {
            self->watched_view_ = view;
            g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), self);
        }
    }

  private:
    static gboolean on_decide_refused(WebKitDownload* download, gchar*, gpointer) {
        webkit_download_cancel(download);
        return TRUE;
    }

    // Answered later, from the dialog: until then the engine writes nothing.
    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested,
                                          gpointer data) {
        auto* self = static_cast<Downloads*>(data);
        Entry& entry = entry_of(download);
        entry.name = clean_download_name(suggested ? suggested : "");
        // A page cannot queue dialogs without end: beyond the one asked about, one waits; more
        // are cancelled unasked.
        if (self->dialog_ && self->waiting_.size() >= MAX_WAITING_DOWNLOADS) {
            entry.cancelled = true;
            webkit_download_cancel(download);
            return TRUE;
        }
        self->waiting_.push_back(hold(download));
        if (!self->dialog_) self->ask_next();
        return TRUE;
    }

    static void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* self = static_cast<Downloads*>(data);
        GCharPtr filename(response == GTK_RESPONSE_ACCEPT
                              ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                              : nullptr);
        const GObjectPtr<WebKitDownload> download = std::move(self->asking_);
        self->close_dialog();
        if (filename) {
            self->save(download.get(), filename.get());
        } else {
            entry_of(download.get()).cancelled = true;
            webkit_download_cancel(download.get());
        }
        self->ask_next();
    }

    // Downloads end with the window: none stays half asked or half written.
    static void on_view_destroyed(GtkWidget*, gpointer data) {
        auto* self = static_cast<Downloads*>(data);
        self->watched_view_ = nullptr;
        self->close_dialog();
        std::vector<GObjectPtr<WebKitDownload>> ending;
        if (self->asking_) ending.push_back(std::move(self->asking_));
        for (auto* list : {&self->waiting_, &self->saving_}) {
            std::ranges::move(*list, std::back_inserter(ending));
            list->clear();
        }
        for (const auto& download : ending) {
            Entry& entry = entry_of(download.get());
            entry.cancelled = true;
            remove_temporary(entry);
            webkit_download_cancel(download.get());
        }
    }

    static void on_failed(WebKitDownload* download, GError* error, gpointer data) {
        auto* self = static_cast<Downloads*>(data);
        const auto held = hold(download);  // what forget lets go of
        Entry& entry = entry_of(download);
        entry.failed = true;
        self->forget(download);
        if (self->asking_.get() == download) {
            self->asking_.reset();
            self->close_dialog();
            self->ask_next();
        }
        remove_temporary(entry);
        if (!entry.cancelled) {
            self->report(
                download_failed_text(entry.name, error ? error->message : "unknown error"));
        }
    }

    static void on_finished(WebKitDownload* download, gpointer data) {
        auto* self = static_cast<Downloads*>(data);
        const auto held = hold(download);  // what forget lets go of
        const Entry& entry = entry_of(download);
        self->forget(download);
        if (entry.failed || entry.temporary.empty()) return;
        if (auto moved = move_download_into_place(entry.temporary, entry.chosen, entry.replaces);
            !moved) {
            remove_temporary(entry);
            self->report(download_failed_text(entry.name, moved.error()));
            return;
        }
        self->report(download_saved_text(entry.name, display_name(entry.chosen.parent_path())));
    }

    void ask_next() {
        if (dialog_ || waiting_.empty()) return;
        asking_ = std::move(waiting_.front());
        waiting_.pop_front();
        GtkWindow* parent = dialog_parent_ ? dialog_parent_() : nullptr;
        dialog_ = gtk_file_chooser_native_new("Save Download", parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                              "_Save", "_Cancel");
        auto* chooser = GTK_FILE_CHOOSER(dialog_);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_folder(chooser, start_folder().c_str());
        gtk_file_chooser_set_current_name(chooser, entry_of(asking_.get()).name.c_str());
        // Over the window but not modal: the window can always be closed, which cancels it.
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog_), FALSE);
        g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_));
    }

    void close_dialog() {
        if (!dialog_) return;
        auto* dialog = GTK_NATIVE_DIALOG(std::exchange(dialog_, nullptr));
        g_signal_handlers_disconnect_by_data(dialog, this);
        gtk_native_dialog_destroy(dialog);
        g_object_unref(dialog);
    }

    void save(WebKitDownload* download, const fs::path& chosen) {
        Entry& entry = entry_of(download);
        entry.chosen = chosen;
        entry.name = display_name(chosen);
        std::error_code error;
        entry.replaces = fs::exists(fs::symlink_status(chosen, error));
        auto temporary = reserve_download_file(chosen, unique_part, kEngineSuffix.size());
        if (!temporary) {
            entry.cancelled = true;
            webkit_download_cancel(download);
            report(download_failed_text(entry.name, temporary.error()));
            return;
        }
        entry.temporary = std::move(*temporary);
        // The engine replaces the empty file reserved for it.
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, entry.temporary.c_str());
        saving_.push_back(hold(download));
    }

    void forget(WebKitDownload* download) {
        for (auto* list : {&waiting_, &saving_}) {
            std::erase_if(*list, [download](const auto& held) { return held.get() == download; });
        }
    }

    void report(const std::string& text) { message_.show(view_(), text); }

    std::function<WebKitWebView*()> view_;
    std::function<GtkWindow*()> dialog_parent_;
    WebKitWebView* watched_view_ = nullptr;           // the view whose downloads these are
    std::deque<GObjectPtr<WebKitDownload>> waiting_;  // for the dialog, in order
    GObjectPtr<WebKitDownload> asking_;               // the one the dialog asks about
    std::deque<GObjectPtr<WebKitDownload>> saving_;   // being written to their temporary files
    GtkFileChooserNative* dialog_ = nullptr;
    WindowMessage message_;
};

}  // namespace

void install_downloads(WebKitWebContext* context, std::function<WebKitWebView*()> view,
                       std::function<GtkWindow*()> dialog_parent) {
    auto* downloads = new Downloads(std::move(view), std::move(dialog_parent));
    g_object_set_data_full(G_OBJECT(context), kDownloadsKey, downloads,
                           [](gpointer data) { delete static_cast<Downloads*>(data); });
    g_signal_connect(context, "download-started", G_CALLBACK(Downloads::on_started), downloads);
}

std::optional<std::string> shown_download_message(WebKitWebContext* context) {
    const auto* downloads =
        context ? static_cast<Downloads*>(g_object_get_data(G_OBJECT(context), kDownloadsKey))
                : nullptr;
    return downloads ? downloads->shown_message() : std::nullopt;
}

}  // namespace corvena::shell::webkitgtk
