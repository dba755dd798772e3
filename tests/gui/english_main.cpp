// The widget walk under English. The process puts itself under the umockdev preload (the card
// window reads the virtual meter), asks for English whatever the caller's desktop says, and loads
// the translation from the build's run folder, since the test binaries live elsewhere.
#include "tests/support/privatedesk.h"
#include "core/language.h"
#include "app/ui/application.h"
#include "vmeter/preload.h"
#include "vmeter/sanitizer_defaults.h"

#include <gtest/gtest.h>

#include <cstdio>

PELZO_ASAN_DEFAULTS
PELZO_LSAN_LIBUSB_SUPPRESSIONS

int main(int argc, char** argv)
{
    pelzo::vmeter::EnsurePreloaded(argv);
    qputenv("LC_ALL", "en_US.UTF-8");
    qunsetenv("LANGUAGE");  // would come before LC_ALL in the desktop's UI languages
    const auto desk = pelzo::test::MakePrivateDesk();
    if (!desk) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    pelzo::PelzoApplication app(argc, argv);
    pelzo::SetUpApplication(app);
    if (pelzo::InstallTranslation(app, QStringLiteral(PELZO_RUNDIR)) != pelzo::UiLanguage::English) {
        std::fprintf(stderr, "no English translation in %s/translations\n", PELZO_RUNDIR);
        return 1;
    }
    return RUN_ALL_TESTS();
}
