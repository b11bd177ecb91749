#pragma once

// A dialog server of the test's own (a KTVQtApplication serving a private
// pipe, facilities registered), clients run as real ktvsend processes while
// the test's event loop serves them, and lookups of the windows they open.

#include "KTVQtApplication.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

struct DialogArguments {
    explicit DialogArguments(const QByteArray& prefix) : storage({QByteArray("ktvmain_dialog_test"), prefix})
    {
        for (QByteArray& a : storage) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        argc = static_cast<int>(storage.size());
    }
    QList<QByteArray> storage;
    std::vector<char*> pointers;
    int argc;
};

// Settings (the do-not-show flag) and the log go to the test's own folders.
class DialogServer {
public:
    explicit DialogServer(const QByteArray& prefix, bool namedPipe = true)
        : mArguments(prefix)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(mConfig.path()));
        qputenv("KTV_LOG_FILE", QFile::encodeName(mConfig.path() + QStringLiteral("/ktv.log")));
        mApplication = std::make_unique<KTVQtApplication>(mArguments.argc, mArguments.pointers.data(), namedPipe);
        mApplication->initialize();
    }
    ~DialogServer()
    {
        // A window goes with its parent window: delete each only once.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets()) windows.append(w);
        for (const QPointer<QWidget>& w : windows) delete w.data();
        mApplication->uninitialize();
        mApplication.reset();
    }
    KTVQtApplication* application() const { return mApplication.get(); }
    QString configFolder() const { return mConfig.path(); }

private:
    QTemporaryDir mConfig;
    DialogArguments mArguments;
    std::unique_ptr<KTVQtApplication> mApplication;
};

// One ktvsend run that the test lets wait while it works the window.
class Client {
public:
    explicit Client(const QStringList& arguments)
    {
        mProcess.start(ktvsendPath(), arguments);
        mProcess.waitForStarted(5000);
    }
    ~Client()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(2000);
        }
    }
    bool running() const { return mProcess.state() != QProcess::NotRunning; }
    // Waits for the answer; the answer's lines, or empty when none came.
    QByteArray answer(int limitMs = 10000)
    {
        spinUntil([&]() { return !running(); }, limitMs);
        if (running()) return QByteArray();
        mOut += mProcess.readAllStandardOutput();
        return mOut;
    }
    int exitCode() const { return mProcess.exitCode(); }

private:
    QProcess mProcess;
    QByteArray mOut;
};

inline QList<QWidget*> visibleWindows()
{
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow()) windows.append(w);
    return windows;
}

// The visible top-level window with that title, waited for.
inline QWidget* waitForWindow(const QString& title, int limitMs = 10000)
{
    QWidget* found = nullptr;
    spinUntil([&]() {
        for (QWidget* w : visibleWindows())
            if (w->windowTitle() == title) found = w;
        return found != nullptr;
    }, limitMs);
    return found;
}

inline void spinFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    spinUntil([&]() { return clock.elapsed() >= ms; }, ms + 1000);
}

// Steps run from a timer, one after the other, each until it reports done.
// A handler that waits in an event loop of its own (a relay, an in-process
// send) keeps the test's code below it on the stack; the steps still run,
// as timer events reach every loop.
class Script {
public:
    Script& then(std::function<bool()> step)
    {
        mSteps.append(std::move(step));
        return *this;
    }
    // Starts the steps; they go on while any event loop runs.
    void start()
    {
        QObject::connect(&mTicker, &QTimer::timeout, [this]() {
            while (mIndex < mSteps.size() && mSteps[mIndex]()) ++mIndex;
            if (done()) mTicker.stop();
        });
        mTicker.start(20);
    }
    bool run(int limitMs = 20000)
    {
        start();
        return spinUntil([this]() { return done(); }, limitMs);
    }
    bool done() const { return mIndex >= mSteps.size(); }
    int reached() const { return mIndex; }

private:
    QTimer mTicker;
    QList<std::function<bool()>> mSteps;
    int mIndex = 0;
};

// The visible window with that title now, or null.
inline QWidget* windowTitled(const QString& title)
{
    for (QWidget* w : visibleWindows())
        if (w->windowTitle() == title) return w;
    return nullptr;
}
