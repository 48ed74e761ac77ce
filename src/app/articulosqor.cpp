// Start-up and lifetime: the access form first (it becomes the main form), then the data
// module, then the message loop until the main form is closed.

#include "data/dqor.h"
#include "forms/accesoze.h"
#include "platform/application.h"
#include "platform/cmdline.h"

int main(int argc, char** argv) {
    InitCommandLine(argc, argv);
    // The parameters are taken: a password given on the command line must not stay readable
    // in the process listing. The application object is built afterwards, so its own copy of
    // the arguments never holds it either.
    BlankParamArgument(3);
    TApplication app(argc, argv);

    // A failure while a form or the data module is built is fatal; a failure of the access
    // form's creation handler is not (the form catches it and shows the standard box).
    return app.Run([&app] {
        app.CreateForm(faccesoze);
        app.CreateForm(fdqor, &app);
    });
}
