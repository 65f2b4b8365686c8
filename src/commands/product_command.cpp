#include "commands/commands.hpp"
#include "core/json_writer.hpp"
#include "product/product.hpp"

namespace corvena::commands {

CommandResult product() {
    return json::ObjectWriter()
        .string_member("key", PRODUCT.key)
        .string_member("name", PRODUCT.name)
        .string_member("internet_default", PRODUCT.internet_default)
        .string_member("internet_example", PRODUCT.internet_example)
        .string_member("lan_example", PRODUCT.lan_example)
        .string_member("color", PRODUCT.color)
        .finish();
}

}  // namespace corvena::commands
