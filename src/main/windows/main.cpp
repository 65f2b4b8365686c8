// Corvena for Windows. The window backend (Microsoft Edge WebView2) is not part of this build yet,
// so the program stops as a failed setup step does: one line on the standard error stream and a
// failure status.
#include <cstdio>
#include <cstdlib>

int main() {
    std::fputs(
        "Failed to setup app: this build has no window backend for Windows (Microsoft Edge "
        "WebView2 is not supported yet)\n",
        stderr);
    return EXIT_FAILURE;
}
