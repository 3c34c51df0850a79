// Program entry of the partition recovery tool: the file-system processors join the disk
// engine, the application opens the screen and starts the engine, the recovery wizard
// runs as one modal dialog, and everything is torn down again: the settings are written
// and the engine is reset after the wizard is gone. Every outcome of the wizard ends
// with status 0.
#include <clocale>

#include "engine/computer.h"
#include "engine/engine.h"
#include "recover/recover_app.h"
#include "recover/recover_wizard.h"
#include "recover/script_player.h"
#include "resizer/generic/iface.h"
#include "toolkit/FXGraphicsPort.h"
#include "toolkit/FXToolTip.h"
#include "toolkit/FXTopWindow.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    resizer::LinkFSEngine();
    install_computers();
    engine_init();

    // The screen, keyboard and mouse of the console (or their emulation).
    static FXGraphicsPort port;
    auto* app = new recover_app();
    app->setDisplayPort(&port);
    app->init(argc, argv);
    new FXToolTip(app, 0, 0, 0, 0, 0);
    app->create();

    recover_script* script = recover_script::fromEnvironment(app);
    auto* wizard = new recover_wizard(app);
    if (script)
        script->attach(wizard);
    wizard->execute(PLACEMENT_SCREEN);
    delete wizard;
    delete script;

    app->destroy();
    delete app;
    return 0;
}
