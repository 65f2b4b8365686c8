#pragma once

#include "web_view.hpp"

namespace corvena::standin {

// Called after each completed navigation: the first one starts the scenario's steps on `view`,
// one task a step, in order. Each step is logged as {"event":"step","line":N,"text":...} before
// it runs; after the last {"event":"scenario_end"}. The steps stop when the controller closes.
void start_scenario_once(const ComPtr<WebView>& view);

}  // namespace corvena::standin
