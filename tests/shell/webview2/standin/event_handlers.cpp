/*
 * Numbers event registrations from one process-wide counter, starting at 1.
 */
#include "event_handlers.hpp"

namespace corvena::standin {

INT64 next_token() {
    static INT64 last = 0;
    return ++last;
}

}  // namespace corvena::standin
