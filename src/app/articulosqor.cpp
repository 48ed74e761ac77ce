// Start-up and lifetime: the access form first (it becomes the main form), then the data
// module, then the message loop until the main form is closed.

#include "data/dqor.h"
#include "forms/accesoze.h"
#include "platform/firebird/client.h"
#include "platform/widgets/application.h"
#include "platform/windows/cmdline.h"

int main(int argc, char** argv) {
    // Before anything starts a thread or loads the database client.
    TApplication::HoldStopSignals();
    InitCommandLine(argc, argv);
    // The parameters are taken: a password given on the command line must not stay readable
    // in the process listing.
    BlankParamArgument(3);

    // The positions of the command line are the tool's own: the application object gets the
    // program's name alone, so it neither takes a parameter for one of its options nor keeps
    // a copy of them.
    char* programOnly[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    int programArgc = programOnly[0] ? 1 : 0;
    int code = 0;
    {
        TApplication app(programArgc, programOnly);

        // A failure while a form or the data module is built is fatal; a failure of the access
        // form's creation handler is not (the form catches it and shows the standard box).
        code = app.Run([&app] {
            app.CreateForm(faccesoze);
            app.CreateForm(fdqor, &app);
        });
    }
    // The forms and the data module went with the application, and their connections with them.
    fb::Client::ShutdownAll();
    return code;
}
