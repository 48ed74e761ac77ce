// Start-up and lifetime: the access form first (it becomes the main form), then the data
// module, then the message loop until the main form is closed.

#include "data/dqor.h"
#include "forms/accesoze.h"
#include "platform/application.h"
#include "platform/cmdline.h"

int main(int argc, char** argv) {
    InitCommandLine(argc, argv);
    // The parameters are taken: a password given on the command line must not stay readable
    // in the process listing (nor in the application's own copy of the arguments).
    BlankParamArgument(3);
    TApplication app(argc, argv);

    // A failure while a form or the data module is built is fatal; a failure of the access
    // form's creation handler is not (the form catches it and shows the standard box).
    QString stage;
    try {
        stage = QStringLiteral("faccesoze");
        auto* form = new Tfaccesoze();
        app.MainForm = form;
        stage = QStringLiteral("fdqor");
        new Tfdqor(&app);
    } catch (Exception& e) {
        if (stage == QLatin1String("faccesoze")) faccesoze = nullptr; else fdqor = nullptr;
        TApplication::ShowFatal(e.ClassName(), e.Message());
        return 1;
    } catch (const std::exception& e) {
        TApplication::ShowFatal(QStringLiteral("Exception"), QString::fromLocal8Bit(e.what()));
        return 1;
    }

    faccesoze->show();
    const int code = app.exec();

    // The last created first: the data module (its connections close), then the access form
    // with everything it owns.
    delete fdqor;
    delete faccesoze;
    return code;
}
