// Leaks on purpose from a slot that Qt's event loop calls: LeakSanitizer
// must report it under the project's suppressions, or the project's own
// leaks in slots would go unseen in the sanitizer build.
#include <QCoreApplication>
#include <QTimer>

namespace {
int* volatile gKept = nullptr;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, []() {
        gKept = new int[64];
        gKept = nullptr;
        QCoreApplication::quit();
    });
    return app.exec();
}
