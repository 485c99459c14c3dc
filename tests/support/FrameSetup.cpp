// Linked into the test executables that hold the frame: the web engine's process settings
// before the application exists, and the hooks the frame fills at start.

#include "shell/comBrowser.h"
#include "shell/prgHooks.h"
#include "support/TestEnv.h"

namespace {

const kivra::test::BeforeApplication webEngine([] {
    kivra::prepareWebEngineProcess();
    kivra::installFrameHooks();
});

} // namespace
