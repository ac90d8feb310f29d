#pragma once

#include "app/features/webapp/web_app_page.h"
#include "app/state/holder_container.h"

#include <functional>
#include <memory>

namespace norvel {

// Whether the web engine may start in this process. Its renderer needs Chromium's sandbox, which
// refuses to run as root; the program never turns the sandbox off by itself, so as root it
// starts only where the environment did (QTWEBENGINE_DISABLE_SANDBOX=1 or --no-sandbox in
// QTWEBENGINE_CHROMIUM_FLAGS: the test and screenshot scripts).
bool webEngineMayStart();

// The page view of the engine module, loaded (once, never unloaded) from the folder of the
// module this code lives in or its "data" folder; null when the engine may not start, the
// module is missing, or it cannot make a page. UI thread only.
std::unique_ptr<WebAppPage> makeEngineWebAppPage(const WebAppPageSetup& setup);

// How the mini-app screen makes its page view: makeEngineWebAppPage unless overridden (tests
// install a recording page).
using WebAppPageMaker = std::function<std::unique_ptr<WebAppPage>(const WebAppPageSetup& setup)>;
extern const Provider<WebAppPageMaker> webAppPageMakerProvider;

}  // namespace norvel
