#include "main/app.hpp"

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.hpp"
#include "main/embedded_files.hpp"
#include "main/initialization_script.hpp"
#include "os/private_files.hpp"
#include "product/app_identity.hpp"
#include "product/product.hpp"
#include "shell/app.hpp"

namespace corvena {
namespace {

std::string_view companion_text() {
    const auto files = embedded::companion_files();
    if (files.empty()) return {};
    const auto bytes = files.front().bytes;
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::expected<void, std::string> setup(shell::App& app) {
    const auto packaged = app.packaged_origin();
    return app.create_window({
        .label = std::string(shell::MAIN_WINDOW_LABEL),
        .url = packaged.root(),
        .title = std::string(PRODUCT.name),
        .inner_size = {1280, 820},
        .min_inner_size = {380, 560},
        .initialization_script =
            initialization_script(PRODUCT.key, companion_text(), packaged.origin()),
    });
}

}  // namespace

int run_app(const shell::CommandHandler& handler) {
    // Cookies, local storage, the cache and the app's own files are the user's alone.
    os::keep_new_files_private();
    std::vector<std::span<const std::byte>> icons;
    for (const auto& icon : embedded::icon_files()) icons.push_back(icon.bytes);
    // The start page's two start-up calls need no round trip: the product record is a build-time
    // constant, and the administrator's addresses are read once, as the app starts. The page can
    // then show its first screen as soon as its script has run.
    const std::string product_record = commands::product().value();
    const std::string managed_addresses = commands::managed_addresses().value();
    const shell::ReadyAnswer ready_answers[] = {{"product", product_record},
                                                {"managed_addresses", managed_addresses}};
    const shell::PackagedConfig config{
        .product_name = PRODUCT.name,
        .brand_color = PRODUCT.color,
        .version = APP_VERSION,
        .identifier = APP_IDENTIFIER,
        .pages = embedded::packaged_pages(),
        .icons = icons,
        .ready_answers = ready_answers,
    };

    shell::AppBuilder builder;
    builder.window_state_keeper().command_handler(handler).setup(setup);
    auto app = builder.build(config);
    if (!app && app.error() == shell::ALREADY_RUNNING) return EXIT_SUCCESS;
    if (!app) {
        std::cerr << "error while running the app: " << app.error() << std::endl;
        return EXIT_FAILURE;
    }
    return app->run();
}

}  // namespace corvena
