#pragma once
// Engine-independent rules for saving a download: the file name offered to the user, the hidden
// name under which it is written until complete, and the texts that report how it ended.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvena::shell {

// The longest file name, in bytes, that common file systems take for one folder entry.
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 255;

// How many downloads of a window wait for their save dialog beyond the one it asks about; more are
// cancelled unasked, so that a page cannot queue dialogs without end.
inline constexpr std::size_t MAX_WAITING_DOWNLOADS = 1;

// Offered when nothing usable is left of a suggested name.
inline constexpr std::string_view FALLBACK_DOWNLOAD_NAME = "download";

// The file name to offer for a download whose page or server suggested `suggested`:
//   1. bytes that are not UTF-8 become U+FFFD;
//   2. control characters (U+0000-U+001F, U+007F-U+009F) and the characters that reorder text
//      (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) are dropped;
//   3. only what follows the last "/" or "\" is kept: no folders;
//   4. leading dots are dropped: no hidden file, never "." or "..";
//   5. a name longer than MAX_FILE_NAME_BYTES is cut at a character boundary, keeping its
//      extension (the last "." and what follows, up to 16 bytes) when it has one;
//   6. an empty result becomes FALLBACK_DOWNLOAD_NAME.
std::string clean_download_name(std::string_view suggested);

// The name of the file that a download into the file named `final_name` is written to until it
// is complete, in the same folder: "." + final_name + "." + unique + ".part", hidden, and unique
// when `unique` is. `final_name` is shortened at a character boundary as far as needed for the
// whole, and `engine_suffix` more bytes that the engine adds to it while it writes, to stay within
// MAX_FILE_NAME_BYTES.
std::string temporary_download_name(std::string_view final_name, std::string_view unique,
                                    std::size_t engine_suffix = 0);

// The message for a download saved complete as `file_name` in the folder named `folder_name`:
// "Saved {file_name} in {folder_name}".
std::string download_saved_text(std::string_view file_name, std::string_view folder_name);

// The message for a download into `file_name` that failed: "Could not download {file_name}:
// {reason}", where `reason` is the engine's or the system's text.
std::string download_failed_text(std::string_view file_name, std::string_view reason);

}  // namespace corvena::shell
