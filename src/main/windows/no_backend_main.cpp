// Corvena for Windows, built without the WebView2 SDK: there is no window backend, so the program
// stops as a failed setup step does: one line on the standard error stream and a failure status.
#include <cstdio>
#include <cstdlib>

int main() {
    std::fputs(
        "Failed to setup app: this build has no window backend (it was built without the "
        "Microsoft Edge WebView2 SDK)\n",
        stderr);
    return EXIT_FAILURE;
}
